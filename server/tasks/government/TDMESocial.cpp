/*
 * Defines the eSocial tables and composes the folders where the event log and the start table lie.
 */
#include "server/tasks/government/TDMESocial.h"

#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/tasks/government/TBConfCertificadosWindows.h"
#include "server/tasks/government/TabelasDownloadPagGuias.h"

TDMESocial::TDMESocial() {
  definirPelaEstrutura(TBInieSoc, "INIESOC");
  definirPelaEstrutura(TBPaineleSocial, "PNESOC");
  definirPelaEstrutura(TBeSocLog, "ESOCLOG");
  definirTBEmpresasDPQWGuias(TBEmpresasDP);
  definirTBConfCertificadosWindows(TBConfCertificadosWindows);
}

TDMESocial::~TDMESocial() = default;

// The parts are joined as they stand, so the environment folder must bring its own final
// backslash; before setDiretorio it is empty.
std::string TDMESocial::getDiretorioEsocLog() const { return VARIAVEISGLOBAIS::DiretorioSecundario + pastaDoAmbiente; }

std::string TDMESocial::getDiretorioIniEsoc() const { return VARIAVEISGLOBAIS::DiretorioPrincipal + pastaDoAmbiente; }
