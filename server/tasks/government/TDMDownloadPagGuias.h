#pragma once
// The data module of the government download tasks: the definitions of the
// desktop tables they open (the DPQW and EFQW company registries as those
// tasks see them, the yearly guide-control files of both systems, CERTWIN and
// the DCTFWeb return table). It holds definitions only and opens nothing; a
// task points its own data sources at these tables after setting the
// engine's main folder to the work group's (and the year, for the guides).
//
// Like its tables, a module belongs to one thread: each run of a task that
// uses it builds its own (building opens no file).

#include "qwvcl/recordengine/QWTable.h"

class TDMDownloadPagGuias {
 public:
  TDMDownloadPagGuias();
  ~TDMDownloadPagGuias();
  TDMDownloadPagGuias(const TDMDownloadPagGuias&) = delete;
  TDMDownloadPagGuias& operator=(const TDMDownloadPagGuias&) = delete;

  QWTable TBEmpresasDPQW{"TBEmpresasDPQW"};
  QWTable TBEmpresasEFQW{"TBEmpresasEFQW"};
  QWTable TBGuiasEFQW{"TBGuiasEFQW"};
  QWTable TBConfCertificadosWindows{"TBConfCertificadosWindows"};
  QWTable TBRetornoGuiasDCTFWeb{"TBRetornoGuiasDCTFWeb"};
  QWTable TBGuiasDPQW{"TBGuiasDPQW"};
};
