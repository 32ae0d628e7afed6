#pragma once
// Failed logins, counted per login name and per pair of peer address and
// login, and the delay they earn: a guesser is slowed down more with every
// failure, and nobody is ever locked out for good by what someone else did.
//
// - Per address and login: after a few free failures, each further failure
//   closes that login at that address for a growing time (doubling, up to a
//   limit). An attempt on a closed pair is refused at once, without its
//   password being checked, so it costs no derivation and holds no worker;
//   the refusal says how long to wait. Other logins at the same address (a
//   terminal server, the client on the server's own machine) are not
//   touched. Once a pair has failed, the checks under way count as
//   failures to come: past the free ones it has one check at a time, and
//   guessers that send their attempts at once are refused while it runs, so
//   they get no more checks than one guesser taking turns.
// - Per login: after a few free failures, each attempt on that login waits a
//   growing delay (doubling, up to a short limit) before its password is
//   checked. The login's own user, at any other address, is slowed but gets
//   in with the right password. At most a few attempts wait at once; an
//   attempt that would wait when every place is taken is refused without a
//   check, so waits never take more than those few workers from other users'
//   calls and no wait is skipped.
//
// A success clears the login's count and its pair's. Counts are forgotten
// after a quiet period; the tables are bounded. Thread-safe.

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
  std::chrono::milliseconds maximoEndereco{60000};  // closure of an address and login
  std::chrono::minutes esquecerApos{15};
  std::size_t maximoEsperando = 4;   // attempts waiting at once
  std::size_t maximoChaves = 10000;  // per table
};

class TentativasLogin {
 public:
  using Clock = std::chrono::steady_clock;
  using Regras = RegrasTentativasLogin;

  // One attempt's turn. When let through, the caller checks the password and
  // says how it went (falhou or acertou); a turn dropped without either (the
  // check raised) counts as no attempt. Must not outlive its TentativasLogin.
  class Vez {
   public:
    Vez(Vez&& outra) noexcept;
    Vez& operator=(Vez&&) = delete;
    ~Vez();
    // Whether the password may be checked.
    bool liberada() const { return dono_ != nullptr; }
    explicit operator bool() const { return liberada(); }
    // Refused: the seconds until an attempt may be checked again (at least 1).
    std::chrono::seconds espera() const { return espera_; }
    // Refused: the text the client shows.
    std::string recusa() const;
    void falhou();
    void acertou();

   private:
    friend class TentativasLogin;
    Vez(TentativasLogin* dono, std::string login, std::string par, std::chrono::seconds espera);
    TentativasLogin* dono_;
    std::string login_;
    std::string par_;
    std::chrono::seconds espera_;
  };

  // agora and esperar stand in for the clock and the wait in tests.
  explicit TentativasLogin(Regras regras = {}, std::function<Clock::time_point()> agora = Clock::now,
                           std::function<void(std::chrono::milliseconds)> esperar = nullptr);

  // Before the password is checked: waits the login's delay when the turn is
  // let through, answers at once when it is refused.
  Vez aguardarVez(const std::string& login, const std::string& endereco);

  // The delay an attempt on this login would wait now (for tests).
  std::chrono::milliseconds atrasoLogin(const std::string& login);

 private:
  struct Registro {
    int falhas = 0;
    Clock::time_point ultima{};
    Clock::time_point fechadoAte{};
    int emCurso = 0;  // checks let through and not yet ended
  };
  using Tabela = std::unordered_map<std::string, Registro>;

  std::chrono::milliseconds atraso(int falhas, std::chrono::milliseconds maximo) const;
  bool esquecivel(const Registro& r, Clock::time_point agora) const;
  Registro* achar(Tabela& tabela, const std::string& chave, Clock::time_point agora);
  Registro& registrar(Tabela& tabela, const std::string& chave, Clock::time_point agora);
  enum class Fim { Falhou, Acertou, Nenhum };
  void terminar(const std::string& login, const std::string& par, Fim fim);

  Regras regras_;
  std::function<Clock::time_point()> agora_;
  std::function<void(std::chrono::milliseconds)> esperar_;
  std::mutex mutex_;
  Tabela logins_;
  Tabela pares_;
  std::size_t esperando_ = 0;
};
