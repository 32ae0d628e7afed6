#pragma once
// The systems folder C:\SIS\ of the send tasks' tests (drive C mapped to a
// folder of the test), the shipped structure files, a certificate store of
// the test's own and the writers of the desktop records the tasks read.
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/tests/CanalWSTeste.h"

namespace canalws {

using Campos = std::vector<std::pair<std::string, QWVariant>>;

class TarefasEnvioTeste : public CanalWSTeste {
 protected:
  TarefasEnvioTeste() {
    plat::PathMapper mapa;
    mapa.mapDrive('C', unidade_.path());
    plat::PathMapper::setGlobal(mapa);
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS') "
        "RETURNING 1");
    carregarEstruturas(nomesEstruturasGoverno(), VORN_ESTRUTURAS_GOVERNO, "");
    plat::secrets::setPath(unidade_.path() / "secrets.conf");
    fs::create_directories(certificados());
  }
  ~TarefasEnvioTeste() override { plat::PathMapper::setGlobal({}); }

  // A local path under drive C ("SIS/DPQW/G").
  fs::path local(const std::string& caminho) const { return unidade_.path() / caminho; }
  // The payroll or fiscal-books program, so the bridge finds the system.
  void sistema(const std::string& sigla) {
    fs::create_directories(local("SIS/" + sigla + "/SISTEMA"));
    std::ofstream(local("SIS/" + sigla + "/SISTEMA/" + sigla + ".EXE")) << "x";
  }
  fs::path certificados() const { return unidade_.path() / "certificados"; }
  // A certificate of the CNPJ, valid from a day ago to a day ahead.
  void certificado(const std::string& cnpj) {
    const std::time_t agora = std::time(nullptr);
    const std::string arquivo = "c" + cnpj + ".pfx";
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(
        certificados() / arquivo,
        {.commonName = "EMPRESA:" + cnpj, .cnpj = cnpj, .inicio = agora - 86400, .fim = agora + 86400}));
    plat::secrets::put(plat::CertStore::passwordSecret(arquivo), "senha-teste");
  }
  // Records written by the engine into the table's files in `pasta` (local),
  // as the desktop program would have written them; writes are accepted
  // meanwhile.
  static void gravar(QWTable& tabela, const fs::path& pasta, const std::vector<Campos>& registros) {
    fs::create_directories(pasta);
    setAceitarEstruturasNaoConfirmadas(true);
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta.string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (const auto& campos : registros) {
      ds.Insert();
      for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
      ds.Post();
    }
    ds.Close();
    setAceitarEstruturasNaoConfirmadas(false);
  }
  // Every received command's company line (the fifth).
  std::vector<std::string> empresasEnviadas() const {
    std::vector<std::string> r;
    for (const auto& c : recebidos_) {
      if (c.rfind("FECHAR", 0) == 0) continue;
      std::vector<std::string> linhas;
      std::string l;
      for (char ch : c) {
        if (ch == '\n') {
          linhas.push_back(l);
          l.clear();
        } else if (ch != '\r') {
          l += ch;
        }
      }
      if (linhas.size() > 4) r.push_back(linhas[4]);
    }
    return r;
  }
  // The work group G of the system (index 2 DPQW, 3 EFQW) at its structure
  // version with these company records, and the company registry rebuilt
  // from it as the daily refresh does (DataBaixa long ago: closed).
  void cadastro(int indice, const std::string& sigla, int32_t versao, const std::vector<Campos>& empresas) {
    uint8_t b[4];
    plat::writeLE(b, versao);
    fs::create_directories(local("SIS/" + sigla + "/G"));
    std::ofstream(local("SIS/" + sigla + "/G/VERSOES.QD"), std::ios::binary).write(reinterpret_cast<char*>(b), 4);
    TTabelasCadastroEmpresas tabelas;
    gravar(tabelas.empresas(indice), local("SIS/" + sigla + "/G"), empresas);
    cadastro_ = std::make_unique<TDMCadastroEmpresasDireruzi>(unidade_.path() / "programa", &relogio_);
    cadastro_->bufferizarCadastros();
  }
  // The run's row of company -1, as the schedule run records it.
  void linhaExecucao() { execucaoAgendada(34, -1); }
  int statusExecucao() {
    const int s = sql("SELECT id_status FROM tb_tarefa_execucao WHERE cod_empresa = -1")[0][0].asInt();
    sql("UPDATE tb_tarefa_execucao SET id_status = 10001 RETURNING 1");
    return s;
  }
  // The peer ends every command at once.
  void responderSempre() {
    roteiro_ = [this, respondidos = 0](std::chrono::milliseconds) mutable -> std::optional<std::string> {
      if (respondidos >= comandos()) return std::nullopt;
      ++respondidos;
      return "WS_TERMINADO_WS\r\n";
    };
  }

  vorn_test::TempDir unidade_{"unidadec"};
  std::unique_ptr<TDMCadastroEmpresasDireruzi> cadastro_;
};

}  // namespace canalws
