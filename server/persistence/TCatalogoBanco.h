#pragma once
// Lists the tables, columns, primary keys, foreign keys and indexes of schema
// "public" of one database, each listing a TTabelaDefinicao with the columns of
// its structure definition file (DEFINICOES.md). Tables and keys come in name
// order, columns in table order, key and index columns in key order.
//
// Column types are reported as the data-type codes of the structure type map;
// a type outside the map gets a code outside it (0 when nothing fits), so
// creating it from the definitions stops with the type message instead of
// building another type. Attribute bits: 1 searchable, 2 accepts null, 8
// large object, 32 auto-incremented (a sequence default or identity).
//
// Runs on the caller's connection (inside its transaction); not thread-safe.

#include <string>

#include "server/persistence/TTabelaDefinicao.h"

namespace plat::db {
class Connection;
}

class TCatalogoBanco {
 public:
  enum class Listagem {
    Tabelas,                  // tableDefs
    Colunas,                  // fieldsDefs
    ChavesEstrangeiras,       // fkDefs
    ColunasChaveEstrangeira,  // fkFieldsDefs
    ChavePrimaria,            // pkDefs
    ColunasChavePrimaria,     // pkFieldsDefs
    Indices,                  // indexDefs
    ColunasIndice,            // indexFieldsDefs
  };

  // `catalogo`: the text written as CATALOG_NAME (the database's name).
  TCatalogoBanco(plat::db::Connection& conexao, std::string catalogo);

  // An empty table with the columns of a listing.
  static TTabelaDefinicao vazia(Listagem listagem);

  TTabelaDefinicao tabelas();
  TTabelaDefinicao colunas(const std::string& tabela);
  TTabelaDefinicao chavesEstrangeiras(const std::string& tabela);
  TTabelaDefinicao colunasChaveEstrangeira(const std::string& tabela, const std::string& chave);
  // At most one row; INDEX_NAME and CONSTRAINT_NAME are the key's name.
  TTabelaDefinicao chavePrimaria(const std::string& tabela);
  TTabelaDefinicao colunasChavePrimaria(const std::string& tabela, const std::string& chave);
  // Every index, the primary key's included. INDEX_TYPE 0 plain, 1 unique,
  // 2 primary key; CONSTRAINT_NAME is set when a constraint owns the index.
  TTabelaDefinicao indices(const std::string& tabela);
  TTabelaDefinicao colunasIndice(const std::string& tabela, const std::string& indice);

  // The type-map code of a PostgreSQL type (pg_type.typname).
  static int codigoTipo(const std::string& tipo);

 private:
  plat::db::Connection& fConexao;
  std::string fCatalogo;
};
