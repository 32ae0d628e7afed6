#pragma once
// The company registry's tables: the five systems' company tables of the work
// group folder and the tables they look up (municipalities, states,
// accountants), with an EFQW company's eSocial (INFESOC) and EFD-Reinf
// (CONREINF) tables.
//
// One object is one set of table definitions whose look-ups point at its own
// tables. A table and the data sources bound to it belong to one thread at a
// time, and the engine resolves index fields and look-ups into the
// definitions lazily whenever a data source prepares a table; so an object is
// never shared between threads, even for reading: each run, remote call or
// daily refresh builds its own (building opens no file). The tables are never
// changed after the constructor.
#include <string>

#include "qwvcl/recordengine/QWTable.h"

class QWDataSource;

class TTabelasCadastroEmpresas {
 public:
  TTabelasCadastroEmpresas();
  virtual ~TTabelasCadastroEmpresas();
  TTabelasCadastroEmpresas(const TTabelasCadastroEmpresas&) = delete;
  TTabelasCadastroEmpresas& operator=(const TTabelasCadastroEmpresas&) = delete;

  // The company table of a system index: 1 ATQW, 2 DPQW, 3 EFQW, 4 SCQW,
  // 5 GEQW. Throws plat::Exception for any other index.
  QWTable& empresas(int indice);

  // The accountants of an EFQW company live in its work group folder: the
  // look-up of field 29 (CodigoContabilista) reads them from the calling
  // thread's main folder.
  void TBEmpresasEFQWCodigoContabilista29DiretorioLK(std::string& Diretorio, QWDataSource* DS);

  QWTable TBEmpresasATQW{"TBEmpresasATQW"};
  QWTable TBEmpresasDPQW{"TBEmpresasDPQW"};
  QWTable TBEmpresasEFQW{"TBEmpresasEFQW"};
  QWTable TBEmpresasSCQW{"TBEmpresasSCQW"};
  QWTable TBEmpresasGEQW{"TBEmpresasGEQW"};
  QWTable TBMunicipDPQW{"TBMunicipDPQW"};
  QWTable TBMunicEFQW{"TBMunicEFQW"};
  QWTable TBMunicGEQW{"TBMunicGEQW"};
  QWTable TBEstados{"TBEstados"};
  QWTable TBInfeSoc{"TBInfeSoc"};
  QWTable TBContribuinteReinf{"TBContribuinteReinf"};
  QWTable TBContabEFQW{"TBContabEFQW"};
};
