/*
 * Fills the six table definitions of the download tasks as the module is built, each through its
 * own definition function, so no table is left undefined.
 */
#include "server/tasks/government/TDMDownloadPagGuias.h"

#include "server/tasks/government/TBConfCertificadosWindows.h"
#include "server/tasks/government/TabelasDownloadPagGuias.h"

TDMDownloadPagGuias::TDMDownloadPagGuias() {
  definirTBEmpresasDPQWGuias(TBEmpresasDPQW);
  definirTBEmpresasEFQWGuias(TBEmpresasEFQW);
  definirTBGuiasEFQW(TBGuiasEFQW);
  definirTBConfCertificadosWindows(TBConfCertificadosWindows);
  definirTBRetornoGuiasDCTFWeb(TBRetornoGuiasDCTFWeb);
  definirTBGuiasDPQW(TBGuiasDPQW);
}

TDMDownloadPagGuias::~TDMDownloadPagGuias() = default;
