#pragma once
// The structure of the server's database as the eight definition files beside
// the program carry it (DEFINICOES.md): writing them from a live database,
// loading them, building a new database from them, and bringing an existing
// one to them (removing what they lack, creating what the database lacks).
//
// Every statement runs on the caller's connection, inside its transaction;
// a failing statement throws plat::db::DatabaseError and the caller's
// transaction is left to roll back. Not thread-safe.
//
// Beyond a plain reading of the definitions: unique indexes are created
// UNIQUE (before that, repeated delivery rows of tb_mensagens_usuarios are
// merged; any other table with repeated rows gets a plain index and a log
// line); primary keys are created before foreign keys; an added NOT NULL
// date, time or timestamp column gets a default PostgreSQL accepts, and an
// added auto-increment column none (its sequence fills the rows).

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/persistence/TTabelaDefinicao.h"

namespace plat::db {
class Connection;
}

class TEstruturaBanco {
 public:
  // The file names, in the order they are loaded.
  static constexpr std::array<const char*, 8> kArquivos = {"tableDefs", "fieldsDefs",   "fkDefs",    "fkFieldsDefs",
                                                           "pkDefs",    "pkFieldsDefs", "indexDefs", "indexFieldsDefs"};

  // Progress of a long pass: steps done of the total.
  using Progresso = std::function<void(std::size_t feito, std::size_t total)>;

  // Reads the eight files from `pasta`. Throws plat::Exception with the
  // reason (a file missing, unreadable or lacking a column).
  void carregarDefinicoes(const std::filesystem::path& pasta);

  // Writes the eight files into `pasta` from the live database, each child
  // file from its parent file as written (a child of an empty parent is not
  // written). `catalogo` is written as CATALOG_NAME.
  static void gerarDefinicoes(plat::db::Connection& conexao, const std::filesystem::path& pasta,
                              const std::string& catalogo);

  // A new database: every table, then primary keys, indexes and foreign keys.
  void criarEstrutura(plat::db::Connection& conexao, const Progresso& progresso = {}) const;
  // Drops the foreign keys, primary keys, indexes, tables and columns that the
  // definitions lack (primary-key indexes are left to their keys).
  void removerObsoletos(plat::db::Connection& conexao) const;
  // Creates the tables, columns, primary keys, indexes and foreign keys the
  // database lacks, and rebuilds keys and indexes whose columns differ.
  // Existing columns are never altered.
  void sincronizarEstrutura(plat::db::Connection& conexao) const;

  // Column type text of a data-type code, its attribute bits (2 accepts null,
  // 32 auto-increment) and text length; with `comPadrao` (a column added to a
  // table that may hold rows) a NOT NULL column also gets its DEFAULT. Throws
  // plat::Exception "TIPO DE DADO NÃO CADASTRADO, IMPOSSÍVEL PROSSEGUIR." for
  // a code outside the map.
  static std::string getTipoCampo(int codigo, int atributos, int tamanho, bool comPadrao);

  const TTabelaDefinicao& definicao(std::string_view arquivo) const;

  // What the passes had to do differently from the definitions (a unique
  // index made plain), for the server's log once the transaction is over;
  // taking them empties the list.
  std::vector<std::string> retirarAvisos() const { return std::exchange(fAvisos, {}); }

 private:
  std::string criarTabela(const std::string& tabela) const;
  std::string definicaoColuna(std::size_t linha, bool comPadrao) const;
  std::string chavePrimaria(std::size_t linhaPk) const;
  std::string chaveEstrangeira(std::size_t linhaFk) const;
  void criarIndice(plat::db::Connection& conexao, std::size_t linhaIndice) const;

  std::array<TTabelaDefinicao, 8> fTabelas;
  mutable std::vector<std::string> fAvisos;
};
