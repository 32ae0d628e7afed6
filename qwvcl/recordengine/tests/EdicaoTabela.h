#pragma once
// The table the write-path tests and their second-process helper share.
// TBCliente: "*", flag, Nome text 21 (2), Numero long (23), Codigo
// auto-increment long (27), Obs memo (31), Nota memo (35), "*": 40 bytes.
// Index "Nome" (.Q01, unique) and "Numero" (.Q02, unique); key field Codigo.
#include "qwvcl/recordengine/QWTable.h"

namespace edicaoteste {

inline void montarCliente(QWTable& t, bool comMemos = true) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.CamposDef.Add().setNome("Numero").setTipo(qwCodigoLong).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  if (comMemos) {
    t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto).setRequerido(false);
    t.CamposDef.Add().setNome("Nota").setTipo(qwHiperTexto).setRequerido(false);
  }
  t.setArquivo("CLIENTE");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Clientes";
  t.Exclusao = true;
  t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
  t.IndicesDef.Add().setNome("Numero").setCampos("Numero").setIDIndice(2);
  t.Loaded();
}

}  // namespace edicaoteste
