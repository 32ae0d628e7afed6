#pragma once
// The table the record-engine benchmarks share: Nome text 101 (at 2), Codigo
// auto-inc long (103), Data date (107), Valores value x 48 (111), end mark:
// 496 bytes. Indexes Nome (.Q01) and Data (.Q02); key field Codigo.
#include <cstdint>

#include "qwvcl/recordengine/QWTable.h"

struct TabelaBench {
  QWTable t{"TBBench"};
  TabelaBench() {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(101);
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
    t.CamposDef.Add().setNome("Data").setTipo(qwData);
    t.CamposDef.Add().setNome("Valores").setTipo(qwValor).setElementos(48);
    t.setArquivo("BENCH");
    t.setCampoChave("Codigo");
    t.NomeOpcao = "Bench";
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
    t.IndicesDef.Add().setNome("Data").setCampos("Data").setIDIndice(2);
    t.Loaded();
  }
};

// A small linear congruential sequence: the same numbers on every run.
inline uint32_t aleatorioBench(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
