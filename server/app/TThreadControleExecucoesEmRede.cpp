/*
 * Keeps a second server from starting on the same local network by exchanging UDP announcements.
 * The constructor binds the port, prepares the announcement once, sends it and only then starts
 * the listener thread. That thread waits on the socket and on a pipe, and hands each datagram to
 * tratarDatagrama. Until iniciar is called, an announcement from another machine marks the start
 * as refused; afterwards it is answered with our own. The main thread and the listener share only
 * atomics, a message under a mutex and members fixed before the thread starts.
 */
#include "server/app/TThreadControleExecucoesEmRede.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/process/ProcessList.h"

namespace {

constexpr const char* kMensagemPortaEmUso =
    "O servidor do VORN já está rodando nesta máquina.\nProvavelmente em outra conta de usuário.";

// What holds the port when it is a program of ours that is no server
// ("nc, pid 812"); empty when a server holds it or nobody visible to us does
// (another account's server).
std::string ocupanteDaPorta(int porta) {
  // Keeps the first program found but goes on looking, because a server among the later holders
  // overrides it: with nc first and DireruziVorn second the result is empty.
  std::string ocupante;
  for (const pid_t pid : plat::findUdpPortHolders(porta)) {
    const std::string programa = std::filesystem::path(plat::processExecutable(pid)).filename().string();
    // A process whose executable cannot be read has no name to show and is passed over.
    if (programa.empty()) continue;
    if (plat::sameText(programa, "DireruziVorn") || plat::sameText(programa, "DireruziVorn.exe")) return {};
    if (ocupante.empty()) ocupante = programa + ", pid " + std::to_string(pid);
  }
  return ocupante;
}

}  // namespace

TThreadControleExecucoesEmRede::TThreadControleExecucoesEmRede(std::string enderecoBroadcast, int porta)
    : fEndereco(std::move(enderecoBroadcast)), fPorta(porta) {
  // A port outside 1-65535 would wrap into another one (90536 is 25000).
  if (fPorta < 1 || fPorta > 65535)
    throw plat::Exception("Porta UDP inválida para o controle de execuções em rede: " + std::to_string(fPorta) + ".");
  const std::string nome = getNomeComputador();
  // Resolved once; ehOutroDireruzi later compares announcements with this stored list, from the
  // listener thread and without a lock.
  fIpsLocais = getIPsLocais(nome);
  fInformacoesLocais = montarInformacoesLocais(nome, fIpsLocais);

  fSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fSocket < 0)
    throw plat::Exception(std::string("Socket Error # ") + std::to_string(errno) + "\n" + std::strerror(errno));
  // Without SO_BROADCAST the system refuses to send to a broadcast address.
  const int um = 1;
  ::setsockopt(fSocket, SOL_SOCKET, SO_BROADCAST, &um, sizeof um);
  // No SO_REUSEADDR: a second bind of the port on this machine must fail.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(fPorta));
  if (::bind(fSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // errno is saved first because close may overwrite it, and the choice of message below depends
    // on it.
    const int erro = errno;
    ::close(fSocket);
    fSocket = -1;
    if (erro == EADDRINUSE) {
      // Only a server holding it means another server runs here; any other
      // program is named, with the port, as the HTTP port check names its own.
      const std::string ocupante = ocupanteDaPorta(fPorta);
      plat::ui::MessageRequest pedido;
      pedido.text = ocupante.empty() ? std::string(kMensagemPortaEmUso)
                                     : "A porta UDP " + std::to_string(fPorta) +
                                           " do controle de execuções em rede já está em uso por outro programa (" +
                                           ocupante + ").";
      pedido.icon = plat::ui::Icon::Error;
      plat::ui::showMessage(pedido);
      plat::ui::requestQuit();
      throw EPortaGuardaEmUso(pedido.text, ocupante);
    }
    throw plat::Exception(std::string("Socket Error # ") + std::to_string(erro) + "\n" + std::strerror(erro));
  }
  if (::pipe2(fParar, O_CLOEXEC) != 0) {
    ::close(fSocket);
    throw plat::Exception("Não foi possível iniciar o controle de execuções em rede.");
  }
  // The destructor does not run for an object whose constructor threw, so the socket and both pipe
  // ends are closed here before the error goes on.
  try {
    enviarBroadcast();
  } catch (...) {
    ::close(fSocket);
    ::close(fParar[0]);
    ::close(fParar[1]);
    throw;
  }
  // Started last, when the members the listener reads are ready. An answer that arrives before
  // this point waits in the receive buffer of the already bound socket.
  fEscuta = std::thread([this] { escutar(); });
}

TThreadControleExecucoesEmRede::~TThreadControleExecucoesEmRede() {
  if (fEscuta.joinable()) {
    // One byte makes the pipe readable and ends the endless poll in escutar. The descriptors are
    // closed only after the join, so the listener never polls a closed one.
    const char c = 0;
    [[maybe_unused]] auto n = ::write(fParar[1], &c, 1);
    fEscuta.join();
  }
  if (fSocket >= 0) ::close(fSocket);
  if (fParar[0] >= 0) ::close(fParar[0]);
  if (fParar[1] >= 0) ::close(fParar[1]);
}

void TThreadControleExecucoesEmRede::iniciar() {
  // Switches tratarDatagrama from refusing to answering. Once another server was heard
  // fPodeIniciar stays false, so this instance never answers as if it were running.
  if (fPodeIniciar.load()) fRespondendo.store(true);
}

std::string TThreadControleExecucoesEmRede::getMensagem() const {
  // Returns a copy made under the lock, since the listener may be replacing the text.
  std::lock_guard trava(fMutexMensagem);
  return fMensagemOutroDireruzi;
}

std::string TThreadControleExecucoesEmRede::getNomeComputador() {
  char nome[200] = {};
  // One byte less than the array is offered, so the last zero stays as terminator even if a long
  // name is cut.
  if (::gethostname(nome, sizeof nome - 1) != 0) return {};
  return nome;
}

std::vector<std::string> TThreadControleExecucoesEmRede::getIPsLocais(const std::string& nomeComputador) {
  std::vector<std::string> ips;
  if (nomeComputador.empty()) return ips;
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(nomeComputador.c_str(), nullptr, &dica, &lista) != 0) return ips;
  for (auto* a = lista; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    char texto[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, texto, sizeof texto) != nullptr) ips.emplace_back(texto);
  }
  ::freeaddrinfo(lista);
  return ips;
}

std::string TThreadControleExecucoesEmRede::montarInformacoesLocais(const std::string& nomeComputador,
                                                                    const std::vector<std::string>& ips) {
  nlohmann::ordered_json j;
  j["hostName"] = nomeComputador;
  j["ips"] = nlohmann::ordered_json::array();
  for (const auto& ip : ips) j["ips"].push_back(ip);
  // Invalid UTF-8 in the host name is replaced; the default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string TThreadControleExecucoesEmRede::montarMensagemOutroDireruzi(const std::string& nome,
                                                                        const std::vector<std::string>& ips) {
  std::string texto = "Não é possível rodar mais de um Voduzedo VORN na mesma rede local.\n"
                      "Atualmente o Voduzedo VORN está ativo em:\nNome do computador: " +
                      nome + ".\nEndereço(s) de IP(s):\n";
  for (const auto& ip : ips) texto += ip + "\n";
  return texto;
}

void TThreadControleExecucoesEmRede::enviarBroadcast() {
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(static_cast<uint16_t>(fPorta));
  if (::inet_pton(AF_INET, fEndereco.c_str(), &destino.sin_addr) != 1)
    throw plat::Exception("Endereço de broadcast inválido: " + fEndereco);
  if (::sendto(fSocket, fInformacoesLocais.data(), fInformacoesLocais.size(), 0, reinterpret_cast<sockaddr*>(&destino),
               sizeof destino) < 0) {
    const int erro = errno;
    throw plat::Exception(std::string("Socket Error # ") + std::to_string(erro) + "\n" + std::strerror(erro));
  }
}

void TThreadControleExecucoesEmRede::escutar() {
  // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut.
  std::string buffer(65536, '\0');
  for (;;) {
    pollfd fds[2] = {{fSocket, POLLIN, 0}, {fParar[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the socket, so a stop request wins even while datagrams keep arriving.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // poll may report a datagram that the system then drops; a blocking recv would hang here and
    // the destructor's join with it.
    const ssize_t lidos = ::recv(fSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (lidos < 0) continue;
    try {
      tratarDatagrama(buffer.substr(0, static_cast<std::size_t>(lidos)));
    } catch (const std::exception& e) {
      // An answer that could not be sent: the guard goes on listening.
      plat::ui::MessageRequest pedido;
      pedido.text = e.what();
      pedido.icon = plat::ui::Icon::Error;
      plat::ui::showMessage(pedido);
    }
  }
}

void TThreadControleExecucoesEmRede::tratarDatagrama(const std::string& dados) {
  // With exceptions off, bad JSON gives a discarded value, which is no object, so foreign or empty
  // datagrams are ignored.
  const auto j = nlohmann::json::parse(dados, nullptr, false);
  if (!j.is_object()) return;
  const auto nome = j.find("hostName");
  const auto ipsJson = j.find("ips");
  if (nome == j.end() || ipsJson == j.end() || !nome->is_string() || !ipsJson->is_array()) return;
  std::vector<std::string> ips;
  for (const auto& ip : *ipsJson) {
    // One entry that is no text discards the whole announcement.
    if (!ip.is_string()) return;
    ips.push_back(ip.get<std::string>());
  }
  // Our own broadcast can come back to this socket; it must not count as another server.
  if (!ehOutroDireruzi(nome->get<std::string>(), ips)) return;
  if (fRespondendo.load()) {
    enviarBroadcast();
    return;
  }
  fPodeIniciar.store(false);
  {
    std::lock_guard trava(fMutexMensagem);
    fMensagemOutroDireruzi = montarMensagemOutroDireruzi(nome->get<std::string>(), ips);
  }
  // Set after the text is stored, so whoever sees the flag finds the message already filled.
  fOutroDireruziEncontrado.store(true);
}

bool TThreadControleExecucoesEmRede::ehOutroDireruzi(const std::string& nome,
                                                     const std::vector<std::string>& ips) const {
  if (nome != getNomeComputador()) return true;
  for (const auto& ip : ips) {
    bool local = false;
    for (const auto& meu : fIpsLocais) local = local || meu == ip;
    if (!local) return true;
  }
  return false;
}
