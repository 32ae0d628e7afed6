#include "server/core/rest/TentativasLogin.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {
// Logins are texts from outside: only so much of one is kept as its key.
std::string chaveDe(const std::string& texto) { return texto.substr(0, 128); }

// The address first, then the login: no login can make one pair's key look
// like another's, as an address never holds the separator.
std::string chavePar(const std::string& endereco, const std::string& login) {
  return chaveDe(endereco) + '\n' + chaveDe(login);
}

// Whole seconds, rounded up, never below one: "try again in 0 seconds" would
// only be refused again.
std::chrono::seconds segundos(std::chrono::steady_clock::duration tempo) {
  return std::max(std::chrono::ceil<std::chrono::seconds>(tempo), std::chrono::seconds(1));
}
}  // namespace

TentativasLogin::Vez::Vez(TentativasLogin* dono, std::string login, std::string par, std::chrono::seconds espera)
    : dono_(dono), login_(std::move(login)), par_(std::move(par)), espera_(espera) {}

TentativasLogin::Vez::Vez(Vez&& outra) noexcept
    : dono_(std::exchange(outra.dono_, nullptr)),
      login_(std::move(outra.login_)),
      par_(std::move(outra.par_)),
      espera_(outra.espera_) {}

TentativasLogin::Vez::~Vez() {
  if (dono_) dono_->terminar(login_, par_, Fim::Nenhum);
}

std::string TentativasLogin::Vez::recusa() const {
  return "Muitas tentativas de acesso; tente de novo em " + std::to_string(espera_.count()) + " segundos.";
}

void TentativasLogin::Vez::falhou() {
  if (auto* dono = std::exchange(dono_, nullptr)) dono->terminar(login_, par_, Fim::Falhou);
}

void TentativasLogin::Vez::acertou() {
  if (auto* dono = std::exchange(dono_, nullptr)) dono->terminar(login_, par_, Fim::Acertou);
}

TentativasLogin::TentativasLogin(Regras regras, std::function<Clock::time_point()> agora,
                                 std::function<void(std::chrono::milliseconds)> esperar)
    : regras_(regras), agora_(std::move(agora)), esperar_(std::move(esperar)) {
  if (!esperar_) esperar_ = [](std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); };
}

std::chrono::milliseconds TentativasLogin::atraso(int falhas, std::chrono::milliseconds maximo) const {
  const int alem = falhas - regras_.falhasLivres;
  if (alem <= 0) return std::chrono::milliseconds(0);
  auto tempo = regras_.primeiroAtraso;
  for (int i = 1; i < alem && tempo < maximo; ++i) tempo *= 2;
  return std::min(tempo, maximo);
}

// A turn under way keeps its entry: it comes back to it when it ends.
bool TentativasLogin::esquecivel(const Registro& r, Clock::time_point agora) const {
  return r.emCurso == 0 && agora - r.ultima >= regras_.esquecerApos && agora >= r.fechadoAte;
}

TentativasLogin::Registro* TentativasLogin::achar(Tabela& tabela, const std::string& chave, Clock::time_point agora) {
  auto it = tabela.find(chave);
  if (it == tabela.end()) return nullptr;
  if (esquecivel(it->second, agora)) {
    tabela.erase(it);
    return nullptr;
  }
  return &it->second;
}

TentativasLogin::Registro& TentativasLogin::registrar(Tabela& tabela, const std::string& chave,
                                                      Clock::time_point agora) {
  if (tabela.size() >= regras_.maximoChaves && tabela.find(chave) == tabela.end()) {
    // Forgotten first what is past its quiet period; when the table is still
    // full, the oldest entry without a turn under way gives way.
    std::erase_if(tabela, [&](const auto& item) { return esquecivel(item.second, agora); });
    if (tabela.size() >= regras_.maximoChaves) {
      auto velho = tabela.end();
      for (auto it = tabela.begin(); it != tabela.end(); ++it) {
        if (it->second.emCurso == 0 && (velho == tabela.end() || it->second.ultima < velho->second.ultima)) velho = it;
      }
      if (velho != tabela.end()) tabela.erase(velho);
    }
  }
  return tabela[chave];
}

std::chrono::milliseconds TentativasLogin::atrasoLogin(const std::string& login) {
  std::lock_guard lock(mutex_);
  const Registro* r = achar(logins_, chaveDe(login), agora_());
  return r ? atraso(r->falhas, regras_.maximoLogin) : std::chrono::milliseconds(0);
}

TentativasLogin::Vez TentativasLogin::aguardarVez(const std::string& login, const std::string& endereco) {
  std::string chaveLogin = chaveDe(login);
  std::string par = chavePar(endereco, login);
  std::chrono::milliseconds espera{0};
  {
    std::lock_guard lock(mutex_);
    const auto agora = agora_();
    const Registro* p = achar(pares_, par, agora);
    if (p && agora < p->fechadoAte) return Vez(nullptr, {}, {}, segundos(p->fechadoAte - agora));
    // Once a pair has failed, attempts that arrive together must not each
    // get the check that one guesser taking turns would get once: beyond the
    // free failures, counted with the checks under way, the pair waits for
    // the one it has. Before any failure nothing is held back (one user may
    // open several sessions at once).
    if (p && p->falhas > 0 && p->emCurso > 0 && p->falhas + p->emCurso > regras_.falhasLivres) {
      return Vez(nullptr, {}, {}, segundos(atraso(p->falhas + p->emCurso, regras_.maximoEndereco)));
    }
    const Registro* l = achar(logins_, chaveLogin, agora);
    espera = l ? atraso(l->falhas, regras_.maximoLogin) : std::chrono::milliseconds(0);
    // Checking without the wait would hand the guessers the checks the wait
    // is there to hold back.
    if (espera.count() > 0 && esperando_ >= regras_.maximoEsperando) return Vez(nullptr, {}, {}, segundos(espera));
    Registro& r = registrar(pares_, par, agora);
    ++r.emCurso;
    r.ultima = agora;
    if (espera.count() > 0) ++esperando_;
  }
  // From here the turn is the caller's: nothing below can fail.
  Vez vez(this, std::move(chaveLogin), std::move(par), std::chrono::seconds(0));
  if (espera.count() > 0) {
    esperar_(espera);
    std::lock_guard lock(mutex_);
    --esperando_;
  }
  return vez;
}

void TentativasLogin::terminar(const std::string& login, const std::string& par, Fim fim) {
  std::lock_guard lock(mutex_);
  const auto agora = agora_();
  if (auto it = pares_.find(par); it != pares_.end() && it->second.emCurso > 0) --it->second.emCurso;
  if (fim == Fim::Nenhum) return;
  if (fim == Fim::Acertou) {
    logins_.erase(login);
    if (auto it = pares_.find(par); it != pares_.end()) {
      if (it->second.emCurso == 0) {
        pares_.erase(it);
      } else {
        it->second.falhas = 0;
        it->second.fechadoAte = {};
      }
    }
    return;
  }
  achar(logins_, login, agora);  // a count past its quiet period starts again
  Registro& l = registrar(logins_, login, agora);
  ++l.falhas;
  l.ultima = agora;
  achar(pares_, par, agora);
  Registro& p = registrar(pares_, par, agora);
  ++p.falhas;
  p.ultima = agora;
  const auto fechado = atraso(p.falhas, regras_.maximoEndereco);
  if (fechado.count() > 0) p.fechadoAte = agora + fechado;
}
