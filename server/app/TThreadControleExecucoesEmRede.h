#pragma once
// The one-server-per-network guard. A starting server announces itself with
// a UDP broadcast ({"hostName": …, "ips": […]}); a running server answers
// every announcement of another machine with its own; a starting server that
// hears another machine during its start window refuses to start and names
// it. The port can be bound only once per machine (no address reuse), so a
// second server on the same machine fails at the bind.
//
// The broadcast address and the port are settings (conf.ini [VORN]
// EnderecoBroadcast and PortaBroadcast; 255.255.255.255 and 25000 when
// absent).
//
// The constructor, iniciar, outroDireruziEncontrado and getMensagem run on
// the main thread; announcements are read and answered on the guard's own
// listener thread, which lives as long as the object.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"

// The guard's port is bound on this machine already; its message box has
// been shown. ocupante() names the program holding it ("nc, pid 812") when
// that is no server; empty when a server holds it, or a process we cannot see.
class EPortaGuardaEmUso : public plat::Exception {
 public:
  explicit EPortaGuardaEmUso(const std::string& mensagem, std::string ocupante = {})
      : plat::Exception(mensagem), fOcupante(std::move(ocupante)) {}
  const std::string& ocupante() const { return fOcupante; }

 private:
  std::string fOcupante;
};

class TThreadControleExecucoesEmRede {
 public:
  static constexpr const char* kEnderecoPadrao = "255.255.255.255";
  static constexpr int kPortaPadrao = 25000;

  // Binds the port, sends the first announcement and starts listening.
  // Throws EPortaGuardaEmUso when the port is in use on this machine, after the
  // message box "O servidor do VORN já está rodando nesta máquina.\n
  // Provavelmente em outra conta de usuário." (or, when a program that is no
  // server holds it, one naming the port and the program); plat::Exception
  // when the port is outside 1-65535 or the announcement fails.
  TThreadControleExecucoesEmRede(std::string enderecoBroadcast = kEnderecoPadrao, int porta = kPortaPadrao);
  ~TThreadControleExecucoesEmRede();
  TThreadControleExecucoesEmRede(const TThreadControleExecucoesEmRede&) = delete;
  TThreadControleExecucoesEmRede& operator=(const TThreadControleExecucoesEmRede&) = delete;

  // End of the start window: from now on every other server's announcement
  // is answered (unless another server was heard meanwhile).
  void iniciar();

  bool outroDireruziEncontrado() const { return fOutroDireruziEncontrado.load(); }
  std::string getMensagem() const;

  // The announcement of a machine ("hostName", then "ips"), compact.
  static std::string montarInformacoesLocais(const std::string& nomeComputador, const std::vector<std::string>& ips);
  // The host name; empty when it cannot be read.
  static std::string getNomeComputador();
  // The IPv4 addresses the name resolves to, in the resolver's order.
  static std::vector<std::string> getIPsLocais(const std::string& nomeComputador);
  // The user's text naming the other server of an announcement.
  static std::string montarMensagemOutroDireruzi(const std::string& nome, const std::vector<std::string>& ips);

 private:
  void enviarBroadcast();
  void escutar();
  void tratarDatagrama(const std::string& dados);
  bool ehOutroDireruzi(const std::string& nome, const std::vector<std::string>& ips) const;

  std::string fEndereco;
  int fPorta;
  int fSocket = -1;
  int fParar[2] = {-1, -1};  // wakes the listener at destruction
  std::string fInformacoesLocais;
  std::vector<std::string> fIpsLocais;
  std::atomic<bool> fRespondendo{false};
  std::atomic<bool> fPodeIniciar{true};
  std::atomic<bool> fOutroDireruziEncontrado{false};
  mutable std::mutex fMutexMensagem;
  std::string fMensagemOutroDireruzi;
  std::thread fEscuta;
};
