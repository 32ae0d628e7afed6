#pragma once
// The systems folder C:\SIS\ of the send tasks' tests (drive C mapped to a
// folder of the test), the shipped structure files, a certificate store of
// the test's own and the writers of the desktop records the tasks read.
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/QWVariant.h"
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
  // The peer ends every command at once.
  void responderSempre() {
    roteiro_ = [this, respondidos = 0](std::chrono::milliseconds) mutable -> std::optional<std::string> {
      if (respondidos >= comandos()) return std::nullopt;
      ++respondidos;
      return "WS_TERMINADO_WS\r\n";
    };
  }

  vorn_test::TempDir unidade_{"unidadec"};
};

}  // namespace canalws
