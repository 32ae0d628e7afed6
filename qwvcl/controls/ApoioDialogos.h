#pragma once
// Small pieces the library's dialogs share over their engine tables.
#include <string>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

namespace qwvcl {

// A field of a settings table: titled by its name, not required.
inline QWDefineCampos& campoSimples(QWTable& t, const char* nome, QWTiposCampos tipo) {
  return t.CamposDef.Add().setNome(nome).setTipo(tipo).setTitulo(nome).setRequerido(false);
}

}  // namespace qwvcl
