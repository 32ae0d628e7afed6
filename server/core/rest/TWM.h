#pragma once
// The web module: every HTTP request of the server's port comes here. Paths
// under "datasnap" go to the REST dispatcher; "/" answers the server function
// invoker page, and "/ServerFunctionInvoker" too, for a request from the
// server machine itself; files of the known kinds are served from the static
// folder beside the program; anything else is redirected to "/".
//
// Beside the program (pastaPrograma):
// - "Templates/ServerFunctionInvoker.html", the page's template, whose tags
//   "<#name>" are replaced (a built-in page stands in when it is missing);
//   templates are never served as files;
// - "static/", the only folder files are served from: css, js, png, htm/html,
//   jpg/jpeg/jpe and gif, by their extension; no ".." nor hidden names.
//   "static/js/serverfunctions.js", when present, is the JavaScript proxy of
//   the remote methods, written anew from the registry before it is served
//   whenever it is older than the program file.
//
// Thread-safe: one TWM serves every connection thread. Each request runs in
// its own work scope (TEscopoTrabalho), so the folders and company a call
// chooses never reach the next call its connection thread serves.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/http/HttpMessage.h"

namespace plat::datasnap {
class Registry;
class RestDispatcher;
}  // namespace plat::datasnap

struct TOpcoesWM {
  // The program's folder; empty: the running program's.
  std::filesystem::path pastaPrograma;
  // The program file whose date the proxy script follows; empty: the running
  // program.
  std::filesystem::path arquivoPrograma;
};

class TWM {
 public:
  // registro and despachante must outlive the module.
  TWM(const plat::datasnap::Registry& registro, const plat::datasnap::RestDispatcher& despachante,
      TOpcoesWM opcoes = {});

  // Answers any request; never throws.
  void atender(const plat::http::Request& pedido, plat::http::Response& resposta) const;

  // The most body bytes a request may send, from its head: the dispatcher's
  // limit for REST calls; pages and files take no body worth the name. For
  // plat::http::ServerSettings::bodyLimit. Thread-safe.
  std::size_t limiteCorpo(const plat::http::Request& cabecalho) const;

  // True for a request from the server machine itself.
  static bool pedidoLocal(const plat::http::Request& pedido);

  // The invoker page with its tags replaced for this request.
  std::string paginaInvocador(const plat::http::Request& pedido) const;
  // The replacement of one tag (name compared without case).
  static std::string substituirTag(const std::string& tag, const plat::http::Request& pedido);
  // The JavaScript proxy of the registry's classes.
  std::string gerarProxy() const;

 private:
  bool servirArquivo(const plat::http::Request& pedido, plat::http::Response& resposta) const;
  void atualizarProxy(const std::filesystem::path& script) const;

  const plat::datasnap::Registry& registro_;
  const plat::datasnap::RestDispatcher& despachante_;
  TOpcoesWM opcoes_;
  mutable std::mutex proxy_;  // one writer of the proxy script at a time
};
