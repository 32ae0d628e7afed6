#pragma once
// Data access of the integration kinds (tb_tipos_interligacao, codes 10001 to
// 10006), each with the system whose data it passes on.
//
// One object serves one operation on one thread; database errors reach the
// caller as plat::db::DatabaseError.

#include <memory>

#include "server/model/ModeloJson.h"
#include "server/model/TInterligacao.h"
#include "server/model/TListaGenerica.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteTiposInterligacao : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // Every kind in code order, each with its system. The caller gets a list
  // only when it is complete.
  std::unique_ptr<TListaGenerica<TInterligacao>> getTiposInterligacao();
  // The system object of a kind; for a kind without a row, the system of id 0
  // with an empty acronym.
  mjson::JsonPtr getSistemaPorTipoInterligacao(int tipoInterligacao);
};
