#pragma once
// The synchronisation data module's tables: the five systems' company tables
// and GEQW's clients (CLI), the dated history of a company's registry, the
// branches, GEQW's client history, states, municipalities and the eSocial
// file check. The gathering of candidates comes with the synchronisation.
//
// One object is one set of table definitions, never changed after the
// constructor. A table and its data sources belong to one thread at a time and
// the engine fills in look-ups and index fields lazily, so an object is never
// shared between threads: each run builds its own (building opens no file).
#include "qwvcl/recordengine/QWTable.h"

class TDMSincronizacaoCadastroEmpresas {
 public:
  TDMSincronizacaoCadastroEmpresas();
  virtual ~TDMSincronizacaoCadastroEmpresas();
  TDMSincronizacaoCadastroEmpresas(const TDMSincronizacaoCadastroEmpresas&) = delete;
  TDMSincronizacaoCadastroEmpresas& operator=(const TDMSincronizacaoCadastroEmpresas&) = delete;

  QWTable TBEmpresasATQW{"TBEmpresasATQW"};
  QWTable TBEmpresasDPQW{"TBEmpresasDPQW"};
  QWTable TBEmpresasEFQW{"TBEmpresasEFQW"};
  QWTable TBEmpresasSCQW{"TBEmpresasSCQW"};
  QWTable TBEmpresasGEQW{"TBEmpresasGEQW"};
  QWTable TBClientesGEQW{"TBClientesGEQW"};
  QWTable TBEmpRANomDPQW{"TBEmpRANomDPQW"};
  QWTable TBEmpRAEndDPQW{"TBEmpRAEndDPQW"};
  QWTable TBEmpRAOrgDPQW{"TBEmpRAOrgDPQW"};
  QWTable TBEmpRANomSCQW{"TBEmpRANomSCQW"};
  QWTable TBEmpRAEndSCQW{"TBEmpRAEndSCQW"};
  QWTable TBEmpRAOrgSCQW{"TBEmpRAOrgSCQW"};
  QWTable TBEmpRANomEFQW{"TBEmpRANomEFQW"};
  QWTable TBEmpRAEndEFQW{"TBEmpRAEndEFQW"};
  QWTable TBEmpRAInscEFQW{"TBEmpRAInscEFQW"};
  QWTable TBFiliais{"TBFiliais"};
  QWTable TBAltrContrSocNome{"TBAltrContrSocNome"};
  QWTable TBEnderecosCtrSoc{"TBEnderecosCtrSoc"};
  QWTable TBAltOrgRegGEQW{"TBAltOrgRegGEQW"};
  QWTable TBEstados{"TBEstados"};
  QWTable TBMunic{"TBMunic"};
  QWTable TBCheck{"TBCheck"};
};
