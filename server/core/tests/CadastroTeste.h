#pragma once
// Fixture of the company registry's database tests: a database of the test's
// own whose systems folder is C:\S\ (drive C mapped to a folder of the test),
// the program's folder beside it, the message service, and helpers that write
// the desktop programs' files through the record engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/testing/BancoTeste.h"

class CadastroTeste : public BancoTeste {
 protected:
  using Campos = std::vector<std::pair<std::string, QWVariant>>;

  CadastroTeste() {
    TContextoTarefa::atual().limpar();
    std::filesystem::create_directories(programa());
    std::filesystem::create_directories(local("S"));
    plat::PathMapper mapa;
    mapa.mapDrive('C', raiz_ / "C");
    plat::PathMapper::setGlobal(mapa);
    recursos_ = std::make_unique<TDMRecursosDB>(programa());
    DMRecursosDB = recursos_.get();
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\S' RETURNING 1");
    if (inteiro("SELECT count(*) FROM tb_configuracao_tarefas") == 0)
      sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\S') "
          "RETURNING 1");
  }
  ~CadastroTeste() override {
    DMRecursosDB = nullptr;
    recursos_.reset();
    plat::PathMapper::setGlobal({});
  }

  std::filesystem::path programa() const { return raiz_ / "programa"; }
  // A path under drive C, given without the drive ("S\\DPQW\\G1").
  std::filesystem::path local(const std::string& windows) const {
    std::string r = windows;
    for (char& c : r)
      if (c == '\\') c = '/';
    return raiz_ / "C" / r;
  }
  static void escrever(const std::filesystem::path& arquivo, const std::string& bytes) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string ler(const std::filesystem::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // A version file holding `versao` in its first four bytes.
  void versao(const std::string& pasta, int32_t versao) {
    uint8_t b[4];
    plat::writeLE(b, versao);
    escrever(local(pasta) / "VERSOES.QD", std::string(reinterpret_cast<char*>(b), 4));
  }
  // Appends one record to the table in the folder `pasta` (Windows form
  // under drive C, without the drive), written by the engine as the desktop
  // program writes it.
  void gravar(QWTable& tabela, const std::string& pasta, const Campos& campos) {
    std::filesystem::create_directories(local(pasta));
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    VARIAVEISGLOBAIS::DiretorioPrincipal = local(pasta).string() + "/";
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsPrincipal);
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
    ds.Post();
    ds.Close();
  }
  // One company record of system `indice` in the folder.
  void empresa(int indice, const std::string& pasta, const Campos& campos) {
    TTabelasCadastroEmpresas tabelas;
    gravar(tabelas.empresas(indice), pasta, campos);
  }
  // A DPQW municipality of the group (its IBGE code and state).
  void municipioDPQW(const std::string& pasta, int codigoIbge, const std::string& estado) {
    VARIAVEISGLOBAIS::ContextoPastas guarda;
    VARIAVEISGLOBAIS::DiretorioPrincipal = local(pasta).string() + "/";
    TTabelasCadastroEmpresas tabelas;
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tabelas.TBMunicipDPQW);
    ds.SetDiretorioTipo(tdsPrincipal);
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    ds.SV("CodigoIBGE", codigoIbge);
    ds.SV("Nome", "Cidade " + estado);
    ds.SV("Estado", estado);
    ds.Post();
    ds.Close();
  }
  // A valid group of system `sigla` ("DPQW\\G1" under C:\S\) with the current
  // version and these companies.
  void grupo(int indice, const std::string& pasta, int32_t versaoAtual, const std::vector<Campos>& empresas) {
    std::filesystem::create_directories(local("S\\" + pasta));
    versao("S\\" + pasta, versaoAtual);
    for (const auto& c : empresas) empresa(indice, "S\\" + pasta, c);
  }
  std::vector<std::string> logs() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log ORDER BY id_log")) r.push_back(l[0].asString());
    return r;
  }
  std::vector<std::string> mensagens() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT tipo_mensagem, titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem"))
      r.push_back(l[0].asString() + "|" + l[1].asString() + "|" + l[2].asString());
    return r;
  }

  vorn_test::TempDir tmp_{"cadastro"};
  const std::filesystem::path raiz_ = tmp_.path();
  std::unique_ptr<TDMRecursosDB> recursos_;
  TDMMensagens servico_;
};
