#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"

#include "server/sync/TabelasCadastroEmpresas.h"
#include "server/sync/TabelasSincronizacao.h"

TDMSincronizacaoCadastroEmpresas::TDMSincronizacaoCadastroEmpresas() {
  definirTBEmpresasATQWSincronizacao(TBEmpresasATQW);
  definirTBEmpresasDPQWSincronizacao(TBEmpresasDPQW);
  definirTBEmpresasEFQWSincronizacao(TBEmpresasEFQW);
  definirTBEmpresasSCQWSincronizacao(TBEmpresasSCQW);
  definirTBEmpresasGEQWSincronizacao(TBEmpresasGEQW);
  definirTBClientesGEQW(TBClientesGEQW);
  definirTBEmpRANomDPQW(TBEmpRANomDPQW);
  definirTBEmpRAEndDPQW(TBEmpRAEndDPQW);
  definirTBEmpRAOrg(TBEmpRAOrgDPQW);
  definirTBEmpRANomSCQW(TBEmpRANomSCQW);
  definirTBEmpRAEndSCQW(TBEmpRAEndSCQW);
  definirTBEmpRAOrg(TBEmpRAOrgSCQW);
  definirTBEmpRANomEFQW(TBEmpRANomEFQW);
  definirTBEmpRAEndEFQW(TBEmpRAEndEFQW);
  definirTBEmpRAInscEFQW(TBEmpRAInscEFQW);
  definirTBFiliais(TBFiliais);
  definirTBAltrContrSocNome(TBAltrContrSocNome);
  definirTBEnderecosCtrSoc(TBEnderecosCtrSoc);
  definirTBAltOrgRegGEQW(TBAltOrgRegGEQW);
  definirTBEstados(TBEstados);  // before the municipalities, which look it up
  definirTBMunic(TBMunic, TBEstados);
  definirTBCheck(TBCheck);
}

TDMSincronizacaoCadastroEmpresas::~TDMSincronizacaoCadastroEmpresas() = default;
