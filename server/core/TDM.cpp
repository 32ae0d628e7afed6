/*
 * Builds the data module by handing its one table to definirTBCertificados.
 */
#include "server/core/TDM.h"

#include "server/core/TBCertificados.h"

TDM::TDM() { definirTBCertificados(TBCertificados); }

TDM::~TDM() = default;
