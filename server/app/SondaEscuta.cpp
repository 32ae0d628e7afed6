/*
 * Repeats the bind and listen on a throwaway socket and maps the resulting errno to a message for
 * the operator. The probe closes its socket at once, so the answer holds only for that moment.
 */
#include "server/app/SondaEscuta.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The errno of binding `endereco`:`porta` as the HTTP server does (address
// reuse on, so a port left in TIME_WAIT does not count as taken); 0 when it
// binds.
int erroAoEscutar(const std::string& endereco, int porta) {
  addrinfo dicas{};
  dicas.ai_family = AF_UNSPEC;
  dicas.ai_socktype = SOCK_STREAM;
  // With an empty address the host passed is null, and AI_PASSIVE then yields the wildcard
  // addresses.
  dicas.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* lista = nullptr;
  const std::string servico = std::to_string(porta);
  if (::getaddrinfo(endereco.empty() ? nullptr : endereco.c_str(), servico.c_str(), &dicas, &lista) != 0)
    return EADDRNOTAVAIL;
  // Stays as the answer if the list has no entry to try.
  int erro = EADDRNOTAVAIL;
  for (addrinfo* a = lista; a != nullptr; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      erro = errno;
      continue;
    }
    const int um = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    // errno is saved here, before close can overwrite it.
    erro = ::bind(s, a->ai_addr, a->ai_addrlen) == 0 && ::listen(s, 1) == 0 ? 0 : errno;
    ::close(s);
    // One address that binds is enough; if none does, the error of the last one tried is returned.
    if (erro == 0) break;
  }
  ::freeaddrinfo(lista);
  return erro;
}

}  // namespace

std::string motivoEscutaRecusada(const std::string& endereco, int porta, const std::filesystem::path& pastaConf) {
  const int erro = erroAoEscutar(endereco, porta);
  if (erro == 0) return {};
  const std::string conf = " no conf.ini de " + pastaConf.string() + ".";
  switch (erro) {
    case EADDRINUSE:
      return "A porta já está em uso por outro programa: encerre-o ou escolha outra porta em [VORN] Port" + conf;
    case EACCES:
    case EPERM:
      return "O sistema recusou a porta (abaixo de 1024 só o administrador pode usá-la): escolha outra em [VORN] "
             "Port" +
             conf;
    case EADDRNOTAVAIL: return "O endereço não é desta máquina: corrija [VORN] EnderecoEscuta" + conf;
    default:
      return std::string("O sistema recusou o endereço (") + std::strerror(erro) +
             "): verifique [VORN] EnderecoEscuta e Port" + conf;
  }
}
