#pragma once
// The monthly closing table of the documents and events the distribution
// took in: DIST + month + two-digit year + ".QD" in the company folder (the
// engine's secondary folder), one 1239-byte record per row. FORMAT notes are
// in sat/README.md. One object is one definition, built by the download
// object that writes with it and kept on its thread.
#include "qwvcl/recordengine/QWTable.h"

class TDMFecha {
 public:
  TDMFecha();
  TDMFecha(const TDMFecha&) = delete;
  TDMFecha& operator=(const TDMFecha&) = delete;

  QWTable TBDistribuicaoSat{"TBDistribuicaoSat"};
};
