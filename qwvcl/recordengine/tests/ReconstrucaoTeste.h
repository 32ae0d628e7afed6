#pragma once
// Whether each index file of TBCliente (EdicaoTabela.h) in the current company
// folder holds what a full rebuild writes.
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"

namespace edicaoteste {

inline void esperarIndicesComoReconstrucao(const std::string& pasta, bool comMemos) {
  const auto q01 = cursorteste::lerBytes(pasta + "CLIENTE.Q01");
  const auto q02 = cursorteste::lerBytes(pasta + "CLIENTE.Q02");
  QWTable outra("TBCliente");
  montarCliente(outra, comMemos);
  QWDataSource r("DSReindexa");
  r.SetTabela(&outra);
  r.Open(false);
  r.ReindexaBD(false, false);
  r.Close();
  EXPECT_EQ(q01, cursorteste::lerBytes(pasta + "CLIENTE.Q01"));
  EXPECT_EQ(q02, cursorteste::lerBytes(pasta + "CLIENTE.Q02"));
}

}  // namespace edicaoteste
