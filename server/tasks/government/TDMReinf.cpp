/*
 * Defines the two EFD-Reinf tables from their loaded structure files.
 */
#include "server/tasks/government/TDMReinf.h"

#include "qwvcl/recordengine/QWEstruturas.h"

TDMReinf::TDMReinf() {
  definirPelaEstrutura(TBLogReinf, "LOGREINF");
  definirPelaEstrutura(TBPainelReinf, "PNLREINF");
}

TDMReinf::~TDMReinf() = default;
