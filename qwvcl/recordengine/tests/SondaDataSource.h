#pragma once
// The tests' look inside a data source, through the friend QWDataSource
// declares for them: steps and states no code outside the engine uses.
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWDataSource.h"

struct SondaDataSource {
  static void OpenInterno(QWDataSource& ds) { ds.OpenInterno(); }
  static bool UltimaCargaEstendida(const QWDataSource& ds) { return ds.UltimaCargaEstendida(); }
  static void ajustarMarcadorExclusao(QWDataSource& ds, bool reservar) { ds.ajustarMarcadorExclusao(reservar); }
  static void salvarPosicoesAtivas(const QWDataSource& ds, const std::string& arquivo) {
    ds.salvarPosicoesAtivas(arquivo);
  }
  static bool DadosMapeados(const QWDataSource& ds) { return ds.DadosMapeados(); }
  static const std::vector<int32_t>& RegistrosAtivos(const QWDataSource& ds) { return ds.RegistrosAtivos(); }
};
