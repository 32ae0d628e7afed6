#pragma once
// The server-method classes of the REST interface, registered on the
// dispatcher's registry before the HTTP server starts. Each class keeps no
// state: every call makes its own data-access objects (and so uses its own
// pooled connections) and answers a new JSON value.
//
// Calls that need a login: every method except TCadastroMetodos.autenticaUsuario,
// TLogMetodos.handShake and TLicencaMetodos.validarVersaoCliente (see
// metodosSemLogin, for the dispatcher's settings). Who may act for whom is
// in AcessoMetodos.h.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"

namespace plat::datasnap {
class Registry;
}
class TentativasLogin;

struct TOpcoesMetodosServidor {
  // The server program's folder (local); empty: the running program's.
  std::filesystem::path pastaPrograma;
  // Maps the program's folder to its Windows form and back, and names the
  // drives; absent: the process-wide mapper as it is at each call.
  std::optional<plat::PathMapper> mapeador;
  // The oldest client version accepted (the server's VERSAO_MIN_CLIENTE).
  std::string versaoMinimaCliente = "2.82";
  // The client log lines that wait for the database (FilaLogProxy, in the
  // file beside the server's log): the pause between tries.
  std::chrono::milliseconds logClientesIntervalo{1000};
  // The failed logins the login counts and slows down (TentativasLogin.h);
  // empty: a new count with the usual limits, for this registration.
  std::shared_ptr<TentativasLogin> tentativasLogin;
};

// Adds TCadastroMetodos, TMensagemMetodos, TLogMetodos, TLicencaMetodos and
// TTarefaMetodos to the registry. Throws plat::Exception when one of them is
// already there.
void registrarClassesMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes = {});

// "Class.method" of the calls a session may make before its login.
std::vector<std::string> metodosSemLogin();

// The opcoes with the program folder filled in.
TOpcoesMetodosServidor completarOpcoes(const TOpcoesMetodosServidor& opcoes);
// The mapper the opcoes name, else the process-wide one.
plat::PathMapper mapeadorDe(const TOpcoesMetodosServidor& opcoes);
