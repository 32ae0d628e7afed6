#pragma once
// Data access of the systems of the product family (tb_sistemas), of the
// access attributes (tb_atributos) and of the root folder of the desktop
// systems. A system's name and visibility always come from the model's
// systems table (TSistema::setSigla), whatever the row holds.
//
// One object serves one operation on one thread (see TDataAccessObject);
// database errors reach the caller as plat::db::DatabaseError.

#include <memory>
#include <string>
#include <string_view>

#include "server/model/ModeloJson.h"
#include "server/model/TAtributoSistema.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TSistema.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteSistema : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // The system of that id; with no row: that id, an empty acronym and the
  // server's own name and visibility.
  std::unique_ptr<TSistema> getSistemaPorId(int idSistema);
  // The system of that acronym (any case); with no row: id 0, empty acronym.
  std::unique_ptr<TSistema> getSistemaPorSigla(std::string_view sigla);
  // Every system, by id.
  std::unique_ptr<TListaGenerica<TSistema>> getSistemas();
  // The same as a JSON array of system objects.
  mjson::JsonPtr getSistemasJSON();
  // The (system, attribute) pairs a permission grants, by system id; empty
  // for an unknown permission.
  std::unique_ptr<TListaGenerica<TAtributoSistema>> getSistemasDaPermissao(int idPermissao);
  // [{"id_atributo": n, "descricao": text}] of every attribute but 10001
  // (full access, which is never offered), by id.
  mjson::JsonPtr getAtributos();
  // The systems folder as stored (Windows form, e.g. "C:\QWSFTW\"); no
  // trailing backslash is added. The default folder when none is configured.
  std::string getPastaSistemas();
};
