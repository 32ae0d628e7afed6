#pragma once
// A systems folder for the import task's tests: the task settings in the
// database name "Q:\SIS", drive Q: maps to a temporary folder holding
// SIS\DADOSGERAIS and the company folder SIS\EFQW\GRUPO\1, and messages go
// to the database.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"

class PastaSistemasDb : public BancoTeste {
 protected:
  PastaSistemasDb() {
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'Q:\\SIS' RETURNING 1");
    if (inteiro("SELECT count(*) FROM tb_configuracao_tarefas") == 0)
      sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'Q:\\SIS') "
          "RETURNING 1");
    plat::PathMapper mapa;
    mapa.mapDrive('Q', raiz.path());
    plat::PathMapper::setGlobal(mapa);
    std::filesystem::create_directories(dadosGerais());
    std::filesystem::create_directories(pastaEmpresa());
  }
  ~PastaSistemasDb() override { plat::PathMapper::setGlobal({}); }

  std::filesystem::path dadosGerais() const { return raiz.path() / "SIS" / "DADOSGERAIS"; }
  std::filesystem::path grupo() const { return raiz.path() / "SIS" / "EFQW" / "GRUPO"; }
  std::filesystem::path pastaEmpresa() const { return grupo() / "1"; }

  // The names in a folder, sorted; none when it does not exist.
  static std::vector<std::string> nomes(const std::filesystem::path& pasta) {
    std::vector<std::string> r;
    std::error_code erro;
    for (const auto& e : std::filesystem::directory_iterator(pasta, erro)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  // The messages posted, as title|text, in order.
  std::vector<std::string> mensagens() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem"))
      r.push_back(l[0].asString() + "|" + l[1].asString());
    return r;
  }

  vorn_test::TempDir raiz;
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  TDMMensagens servico;
};
