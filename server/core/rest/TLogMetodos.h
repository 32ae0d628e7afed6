#pragma once
// Remote methods of the server's log: the client's first call (handShake),
// the lines of a period, the poll of the newest lines and the lines the
// client sends to be stored.

struct TOpcoesMetodosServidor;
namespace plat::datasnap {
class Registry;
}

class TLogMetodos {
 public:
  static void registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes);
};
