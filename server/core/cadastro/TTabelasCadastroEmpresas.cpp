/*
 * Fills in the definitions of the company tables and their look-up tables, then hands out a
 * company table by system index. The constructor does all the linking; afterwards empresas just
 * picks a finished member. The accountants' look-up takes its folder from the calling thread at
 * the time of use, so the main folder must be set by then.
 */
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"

#include "platform/base/Exception.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"

TTabelasCadastroEmpresas::TTabelasCadastroEmpresas() {
  // Look-up targets first: a look-up field is checked against its table's
  // indexes when it is defined.
  definirTBEstados(TBEstados);
  // The order matters along each chain: TBEstados comes before TBMunicEFQW, which comes before
  // TBEmpresasEFQW.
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
  // Field 29 exists once the EFQW table is defined, so this follows it. The handler keeps a
  // pointer to this object, which stays valid because the class cannot be copied or moved.
  TBEmpresasEFQW.CamposDef[29].OnDiretorioLK = [this](std::string& Diretorio, QWDataSource* DS) {
    TBEmpresasEFQWCodigoContabilista29DiretorioLK(Diretorio, DS);
  };
}

TTabelasCadastroEmpresas::~TTabelasCadastroEmpresas() = default;

QWTable& TTabelasCadastroEmpresas::empresas(int indice) {
  switch (indice) {
    case 1: return TBEmpresasATQW;
    case 2: return TBEmpresasDPQW;
    case 3: return TBEmpresasEFQW;
    case 4: return TBEmpresasSCQW;
    case 5: return TBEmpresasGEQW;
    default: throw plat::Exception("Sistema sem cadastro de empresas: " + std::to_string(indice));
  }
}

void TTabelasCadastroEmpresas::TBEmpresasEFQWCodigoContabilista29DiretorioLK(std::string& Diretorio, QWDataSource*) {
  Diretorio = VARIAVEISGLOBAIS::DiretorioPrincipal;
}
