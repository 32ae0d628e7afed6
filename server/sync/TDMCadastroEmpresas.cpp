/*
 * Gives the registry's tables their definitions when the object is built, and points one look-up
 * field of TBEmpresasEFQW at the main folder.
 */
#include "server/sync/TDMCadastroEmpresas.h"

#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/TabelasCadastroEmpresas.h"

TDMCadastroEmpresas::TDMCadastroEmpresas() {
  // Look-up targets first: a look-up field is checked against its table's
  // indexes when it is defined.
  definirTBEstados(TBEstados);
  definirTBMunicipDPQW(TBMunicipDPQW);
  definirTBMunicEFQW(TBMunicEFQW, TBEstados);
  definirTBMunicGEQW(TBMunicGEQW, TBEstados);
  definirTBContabEFQW(TBContabEFQW);
  definirTBInfeSoc(TBInfeSoc);
  definirTBContribuinteReinf(TBContribuinteReinf);
  definirTBEmpresasATQW(TBEmpresasATQW);
  definirTBEmpresasDPQW(TBEmpresasDPQW, TBMunicipDPQW);
  definirTBEmpresasEFQW(TBEmpresasEFQW, TBMunicEFQW, TBContabEFQW);
  definirTBEmpresasSCQW(TBEmpresasSCQW);
  definirTBEmpresasGEQW(TBEmpresasGEQW, TBMunicGEQW);
  // The 29 is a position in CamposDef, so a field added before it would move the handler to
  // another field. The handler holds this object's address, so the object must stay in place while
  // the table is used.
  TBEmpresasEFQW.CamposDef[29].OnDiretorioLK = [this](std::string& Diretorio, QWDataSource* DS) {
    TBEmpresasEFQWCodigoContabilista29DiretorioLK(Diretorio, DS);
  };
}

TDMCadastroEmpresas::~TDMCadastroEmpresas() = default;

void TDMCadastroEmpresas::TBEmpresasEFQWCodigoContabilista29DiretorioLK(std::string& Diretorio,
                                                                        QWDataSource*) {
  Diretorio = VARIAVEISGLOBAIS::DiretorioPrincipal;
}
