#pragma once
// Remote methods of the messages the server addressed to each user: the
// lists, pages and counters the client program polls, and marking messages
// seen or deleted. A user's messages are read and changed only by that user
// or an administrator (AcessoMetodos.h); a refusal answers in the method's
// own failure form. A message posted by a caller that may not administer
// comes from the client program (VNCLIENTE), whatever origin it names.

struct TOpcoesMetodosServidor;
namespace plat::datasnap {
class Registry;
}

class TMensagemMetodos {
 public:
  static void registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes);
};
