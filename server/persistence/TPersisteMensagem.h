#pragma once
// Data access of user messages: tb_mensagens (one row per message, stored
// once) and tb_mensagens_usuarios (one row per message delivered to a user,
// with that user's seen, notified, summarised and deleted flags).
//
// Delivery is pull-based: storing a message writes no per-user row; each read
// of a user's messages first delivers (entregarMensagensAoUsuario) every
// stored message whose origin or destination system the user's group grants
// with attribute 10001 or 10002. The reads themselves belong to the same
// class and run the delivery first.
//
// One object serves one thread at a time: a remote call's, a task's, or the
// message service's (under its lock). Database errors reach the caller as
// plat::db::DatabaseError; nothing is caught here.

#include <string>
#include <string_view>

#include "server/model/ModeloJson.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteMensagem : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // One row of tb_mensagens; the systems are found by acronym (id 0 for an
  // acronym without a row). The message stays the caller's; its id is not
  // read back.
  void inserirMensagem(const TMensagem& mensagem);
  // A message the client program sent: the JSON text is URL-decoded as a whole
  // (%XX bytes read as UTF-8), parsed and stored. A text that does not decode
  // or parse, or bad date or time texts, raise before anything is stored.
  void inserirMensagemJSON(const nlohmann::ordered_json& json);
  // Creates the user's missing rows (all flags false) in one statement, so
  // two reads of the same user at once never deliver a message twice. A row
  // marked deleted counts: a deleted message is never delivered again.
  void entregarMensagensAoUsuario(int idUsuario);
  // Sets seen, summarised and notified on the user's row of the message;
  // nothing happens when the user has no row for it.
  void marcarMensagemVisualizada(int idMensagem, int idUsuario);
  // Marks the user's row of the message deleted (the message and other users'
  // rows stay).
  void excluirMensagem(int idMensagem, int idUsuario);
  // Marks deleted every undeleted row of the user whose message title holds
  // the filter (any case; "%" and "_" act as wildcards; empty: every title).
  // Undelivered messages are not touched: the next read delivers them.
  void excluirTodasMensagensPorUsuario(int idUsuario, std::string_view titulo);
  // The same for the messages of one date (a text the database reads as a
  // date, day first).
  void excluirMensagensUsuarioFiltroData(int idUsuario, std::string_view data, std::string_view titulo);
  // The same for the messages of one type code.
  void excluirMensagensUsuarioFiltroTipo(int idUsuario, int tipo, std::string_view titulo);
};

// Every "%" followed by two hexadecimal digits becomes that byte; a "%"
// without them raises plat::Exception. "+" stays as it is.
std::string decodificarURL(std::string_view texto);
