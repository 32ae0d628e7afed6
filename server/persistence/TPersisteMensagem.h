#pragma once
// Data access of user messages: tb_mensagens (one row per message, stored
// once) and tb_mensagens_usuarios (one row per message delivered to a user,
// with that user's seen, notified, summarised and deleted flags).
//
// Delivery is pull-based: storing a message writes no per-user row; each read
// of a user's messages first delivers (entregarMensagensAoUsuario) every
// stored message whose origin or destination system the user's group grants
// with attribute 10001 or 10002. Every read of a user's messages runs the
// delivery first; the reads mark nothing except the full list, which marks
// what it listed notified and summarised.
//
// A user's messages are the undeleted rows of tb_mensagens_usuarios of that
// user with their messages; each message read carries the user's seen and
// notified flags, its systems named by the systems table, and its CPF/CNPJ
// punctuated.
//
// One object serves one thread at a time: a remote call's, a task's, or the
// message service's (under its lock). Database errors reach the caller as
// plat::db::DatabaseError; nothing is caught here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/model/ModeloJson.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteMensagem : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // One row of tb_mensagens; the systems are found by acronym (id 0 for an
  // acronym without a row). The message stays the caller's; its id is not
  // read back.
  void inserirMensagem(const TMensagem& mensagem);
  // As inserirMensagem, in a transaction of its own (or the caller's), for
  // a write tried again after a failure: `id` is 0 at the first try and then
  // what the last try left in it, the number it gave the row. A try finds the
  // row of an earlier try that was committed though its answer was lost
  // (after that try's transaction is over) and adds nothing; otherwise it
  // stores the message under a new number.
  virtual void inserirMensagemUmaVez(int64_t& id, const TMensagem& mensagem);
  // A message the client program sent: the JSON text is URL-decoded as a whole
  // (%XX bytes read as UTF-8), parsed and stored by inserirMensagemDoCliente.
  // A text that does not decode or parse, or bad date or time texts, raise
  // before anything is stored.
  void inserirMensagemJSON(const nlohmann::ordered_json& json);
  // Stored once whatever becomes of the connection: through
  // inserirMensagemUmaVez, tried again while the database is away (a cut
  // connection, a restart, no connection free; for about 10 s), so a return
  // means the row is there once and a throw that it is not. Only on this
  // object's own pooled connections.
  void inserirMensagemDoCliente(const TMensagem& mensagem);
  // The message of such a JSON text, read as inserirMensagemJSON reads it,
  // for a caller that adjusts it before storing it.
  static std::unique_ptr<TMensagem> lerMensagemJSON(const nlohmann::ordered_json& json);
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

  // The newest 2000 messages of the user, newest first; those listed become
  // notified and summarised (one statement). The caller owns the list.
  std::unique_ptr<TListaGenerica<TMensagem>> getMensagensPorUsuario(int idUsuario);
  // The counters the client program polls, as numbers: "erros",
  // "interrupcoes", "informacoes", "sucessos", "atualizacoes", over the
  // user's messages not yet notified whose (type, destination system) pair
  // the user's settings notify, when the settings notify at all and the
  // group receives the destination system; "resumo", the title of the one
  // message of another type when exactly one is left. Marks nothing. Never
  // raises: a failure answers {"erro": message}.
  mjson::JsonPtr getNotificacao(int idUsuario);
  // {"ultimaMensagem": the newest message not summarised, seen or deleted,
  // then the five counters of those messages as texts}; none when there is
  // no such message. Marks nothing.
  mjson::JsonPtr getResumoMensagensPorUsuario(int idUsuario);
  // One page (five messages, newest first) of the user's messages whose
  // title holds the filter ("#espaco#" stands for a space; empty: every
  // title), counted over the newest 2000 at most. The page number is kept
  // within 1 and the number of pages. Marks nothing.
  mjson::JsonPtr getMensagensPaginadas(int idUsuario, int pagina, std::string_view titulo);
  // The same over the messages of one type code, without the 2000 cap.
  mjson::JsonPtr getMensagensFiltroTipo(int idUsuario, int pagina, int tipo, std::string_view titulo);
  // The same over the messages of one date (a text the database reads as a
  // date, day first; an unreadable date raises), without the 2000 cap.
  mjson::JsonPtr getMensagensFiltroData(int idUsuario, int pagina, std::string_view data, std::string_view titulo);
  // A TNotificacao of kind 10002 over the update messages the user was not
  // notified of yet, for users of the administrators' group (10001) only:
  // one message gives its title's lines, more give "Existem N atualizações
  // disponíveis."; none gives an empty object. Marks nothing.
  mjson::JsonPtr getNotificacaoAtualizacao(int idUsuario);
  // [["10001", "Interrupção"], ...]: code and description of every visible
  // message type. No delivery runs.
  mjson::JsonPtr getTipoMensagens();

 private:
  // The paged reads: `condicao` ("" or a condition on $3 = `valor`) narrows
  // the user's messages further.
  mjson::JsonPtr lerPagina(int idUsuario, int pagina, std::string_view titulo, const std::string& condicao,
                           const plat::db::Param& valor, bool limitarContagem);
  plat::db::Params valoresMensagem(const TMensagem& mensagem);

 protected:
  // Called right before inserirMensagemUmaVez commits (tests cut the
  // connection there).
  virtual void aoConfirmar(plat::db::Connection&) {}
};

// Every "%" followed by two hexadecimal digits becomes that byte; a "%"
// without them raises plat::Exception. "+" stays as it is.
std::string decodificarURL(std::string_view texto);
