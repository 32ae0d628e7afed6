#pragma once
// Helpers of the structure and migration tests: the shipped definition files,
// and a text of a database's whole catalogue to compare two structures.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/persistence/TBancoDados.h"
#include "server/persistence/TCatalogoBanco.h"
#include "server/persistence/TEstruturaBanco.h"

namespace apoio {

inline std::filesystem::path pastaDefinicoesDoRepositorio() { return VORN_PASTA_DEFINICOES; }

inline void copiarDefinicoes(const std::filesystem::path& destino) {
  for (const char* nome : TEstruturaBanco::kArquivos) {
    std::filesystem::copy_file(pastaDefinicoesDoRepositorio() / nome, destino / nome,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

inline void gravarArquivo(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  out << texto;
}

// Every listing of every table as text (the catalogue's name left out), so
// two databases with the same structure give the same text.
inline std::string catalogo(plat::db::Connection& conexao) {
  TCatalogoBanco cat(conexao, "");
  std::string out;
  auto escrever = [&out](const TTabelaDefinicao& t) {
    for (std::size_t i = 0; i < t.tamanho(); ++i) {
      for (const auto& c : t.campos()) {
        if (c.nome == "RECNO") continue;
        out += c.nome + "=" + (t.nulo(i, c.nome) ? std::string("<nulo>") : t.texto(i, c.nome)) + " ";
      }
      out += "\n";
    }
  };
  const auto tabelas = cat.tabelas();
  escrever(tabelas);
  for (std::size_t i = 0; i < tabelas.tamanho(); ++i) {
    const auto t = tabelas.texto(i, "TABLE_NAME");
    escrever(cat.colunas(t));
    const auto fks = cat.chavesEstrangeiras(t);
    escrever(fks);
    for (std::size_t k = 0; k < fks.tamanho(); ++k) escrever(cat.colunasChaveEstrangeira(t, fks.texto(k, "FKEY_NAME")));
    const auto pk = cat.chavePrimaria(t);
    escrever(pk);
    for (std::size_t k = 0; k < pk.tamanho(); ++k) escrever(cat.colunasChavePrimaria(t, pk.texto(k, "INDEX_NAME")));
    const auto indices = cat.indices(t);
    escrever(indices);
    for (std::size_t k = 0; k < indices.tamanho(); ++k) escrever(cat.colunasIndice(t, indices.texto(k, "INDEX_NAME")));
  }
  return out;
}

// The lines of one text that the other lacks, both ways, for a failure's
// message.
inline std::string diferencas(const std::string& a, const std::string& b) {
  auto linhas = [](const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const auto la = linhas(a), lb = linhas(b);
  std::string out;
  for (const auto& l : la) {
    if (std::find(lb.begin(), lb.end(), l) == lb.end()) out += "- " + l + "\n";
  }
  for (const auto& l : lb) {
    if (std::find(la.begin(), la.end(), l) == la.end()) out += "+ " + l + "\n";
  }
  return out;
}

// Settings of the server that reach a test's database.
inline TBancoDados bancoDe(const plat::db::ConnectionSettings& s) {
  TBancoDados b;
  b.setDireruzi(s.host);
  b.setPorta(s.port);
  b.setUsuario(s.user);
  b.setSenha(s.password);
  b.setBanco(s.database);
  return b;
}

// pg_dump's text of a database (the arguments add --data-only, -t ...).
inline std::string pgDump(const plat::db::ConnectionSettings& s, const std::vector<std::string>& argumentos) {
  vorn_test::TempDir pasta("pasta");
  const auto saida = pasta / "dump.sql";
  std::vector<std::string> args = {
      "/usr/lib/postgresql/15/bin/pg_dump", "-h", s.host, "-p", s.port, "-U", s.user, "-d", s.database, "-f", saida};
  args.insert(args.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string senha = "PGPASSWORD=" + s.password;
  char* envp[] = {senha.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp) != 0) return "<pg_dump não iniciou>";
  int estado = 0;
  waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return "<pg_dump falhou>";
  // Newer pg_dump versions fence the dump with a random key: left out.
  std::istringstream in(vorn_test::readText(saida));
  std::string out, linha;
  while (std::getline(in, linha)) {
    if (linha.rfind("\\restrict ", 0) == 0 || linha.rfind("\\unrestrict ", 0) == 0) continue;
    out += linha + "\n";
  }
  return out;
}

}  // namespace apoio
