#pragma once
// Failed logins, counted per login name and per peer address, and the delay
// they earn: a guesser is slowed down more with every failure, and nobody is
// ever locked out for good by what someone else did.
//
// - Per address: after a few free failures, each further failure closes the
//   address for a growing time (doubling, up to a limit); an attempt from a
//   closed address is answered as a wrong password at once, without its
//   password being checked, so it costs no derivation and holds no worker.
//   Only that address suffers.
// - Per login: after a few free failures, each attempt on that login waits a
//   growing delay (doubling, up to a short limit) before its password is
//   checked. The login's own user, at any address, is slowed but always
//   gets in with the right password. At most a few attempts wait at once;
//   the others are checked without waiting, so waits never take more than
//   those few workers from other users' calls.
//
// A success clears the login's count. Counts are forgotten after a
// quiet period; the tables are bounded. Thread-safe.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

// The limits of TentativasLogin.
struct RegrasTentativasLogin {
  int falhasLivres = 3;  // failures before any delay
  std::chrono::milliseconds primeiroAtraso{250};
  std::chrono::milliseconds maximoLogin{2000};
  std::chrono::milliseconds maximoEndereco{60000};
  std::chrono::minutes esquecerApos{15};
  std::size_t maximoEsperando = 4;   // attempts waiting at once
  std::size_t maximoChaves = 10000;  // per table
};

class TentativasLogin {
 public:
  using Clock = std::chrono::steady_clock;
  using Regras = RegrasTentativasLogin;

  // agora and esperar stand in for the clock and the wait in tests.
  explicit TentativasLogin(Regras regras = {}, std::function<Clock::time_point()> agora = Clock::now,
                           std::function<void(std::chrono::milliseconds)> esperar = nullptr);

  // Before the password is checked. False: the address is closed for now,
  // and the attempt is to be answered as a wrong password without checking.
  // True: the attempt may proceed, after this call has waited the login's
  // delay (when a place to wait was free).
  bool aguardarVez(const std::string& login, const std::string& endereco);
  void falhou(const std::string& login, const std::string& endereco);
  // The login's count starts again. The address's does not: a guesser who
  // also knows one password would otherwise clear it between guesses.
  void acertou(const std::string& login);

  // The delay an attempt on this login would wait now (for tests).
  std::chrono::milliseconds atrasoLogin(const std::string& login);

 private:
  struct Registro {
    int falhas = 0;
    Clock::time_point ultima{};
    Clock::time_point fechadoAte{};
  };
  using Tabela = std::unordered_map<std::string, Registro>;

  std::chrono::milliseconds atraso(int falhas, std::chrono::milliseconds maximo) const;
  Registro* achar(Tabela& tabela, const std::string& chave, Clock::time_point agora);
  Registro& registrar(Tabela& tabela, const std::string& chave, Clock::time_point agora);

  Regras regras_;
  std::function<Clock::time_point()> agora_;
  std::function<void(std::chrono::milliseconds)> esperar_;
  std::mutex mutex_;
  Tabela logins_;
  Tabela enderecos_;
  std::size_t esperando_ = 0;
};
