#pragma once
// The EFD-Reinf parser's tests share an event log LOGREINF of company folder
// <pasta>/EMP/ (work group folder <pasta>/), open for writing as the send
// cycle's cursor is.

#include <filesystem>
#include <memory>
#include <string>

#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/tasks/government/TDMReinf.h"
#include "webservice/core/tests/LogESocialTeste.h"

namespace reinf_teste {

namespace fs = std::filesystem;
using esocial_teste::Campos;

// Unconfirmed layouts are accepted while it lives unless told otherwise.
class LogReinf {
 public:
  explicit LogReinf(const fs::path& pasta) {
    esocial_teste::carregarEstruturas(pasta);
    fs::create_directories(pasta / "EMP");
    VARIAVEISGLOBAIS::DiretorioPrincipal = pasta.string() + "/";
    VARIAVEISGLOBAIS::DiretorioSecundario = (pasta / "EMP").string() + "/";
    setAceitarEstruturasNaoConfirmadas(true);
    dm = std::make_unique<TDMReinf>();
    ds.SetTabela(&dm->TBLogReinf);
    ds.SetDiretorioTipo(tdsSecundario);
    ds.SetValidarCampos(false);
    // As the send cycle's cursor: files closed between operations, so the
    // parser's second cursor can write the same log.
    ds.SetControles(true);
    EXPECT_TRUE(ds.Open(false));
  }
  ~LogReinf() {
    ds.Close();
    setAceitarEstruturasNaoConfirmadas(false);
  }
  // A posted record; its Codigo. The cursor stays on it.
  std::string novo(const Campos& campos) { return esocial_teste::inserir(ds, campos, "Codigo"); }
  QWDataSource& registro(const std::string& codigo) {
    EXPECT_TRUE(ds.BuscaKeyBD("Codigo", codigo, true, false)) << codigo;
    return ds;
  }
  std::unique_ptr<TDMReinf> dm;
  QWDataSource ds{"DSLog"};
};

}  // namespace reinf_teste
