#pragma once
// Data access of the users' notification settings: one tb_configuracoes row
// per configuration and the (system, message kind) pairs it notifies, in
// tb_tipo_mensagem_sistema_configuracao. Row 10001 is the built-in
// configuration of the built-in users; its automatic-update flag says whether
// the desktop systems are updated unattended.
//
// One object serves one operation on one thread (see TDataAccessObject); built
// over a caller's connection it joins the caller's transaction. Database
// errors reach the caller as plat::db::DatabaseError.

#include <memory>

#include "server/model/ModeloJson.h"
#include "server/model/TConfiguracao.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteConfiguracao : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // The configuration with its notified pairs (each pair's system named by
  // the systems table). An id without a row answers id 0, false flags, no
  // sound file and interval 0; a null column reads as false, empty or 0. The
  // caller owns the answer.
  std::unique_ptr<TConfiguracao> getConfiguracaoPorId(int idConfiguracao);
  // A new row with notifications on and every other column at its default,
  // without pairs; answers its id.
  int inserirConfiguracaoPadrao();
  // Stores a TConfiguracao JSON object (which stays the caller's): its pairs
  // become exactly the distinct pairs of its list (pairs already stored stay
  // untouched) and its row takes the flags, sound file and interval. All of it
  // in one transaction. Answers true.
  bool alterarConfiguracao(const nlohmann::ordered_json& json);
  // The automatic-update flag of the configuration 10001; false without the
  // row or with a null value.
  bool getAtualizarSistemas();
};
