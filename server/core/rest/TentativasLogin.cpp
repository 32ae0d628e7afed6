#include "server/core/rest/TentativasLogin.h"

#include <algorithm>
#include <thread>

namespace {
// Logins are texts from outside: only so much of one is kept as its key.
std::string chaveDe(const std::string& texto) { return texto.substr(0, 128); }
}  // namespace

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

TentativasLogin::Registro* TentativasLogin::achar(Tabela& tabela, const std::string& chave, Clock::time_point agora) {
  auto it = tabela.find(chave);
  if (it == tabela.end()) return nullptr;
  if (agora - it->second.ultima >= regras_.esquecerApos && agora >= it->second.fechadoAte) {
    tabela.erase(it);
    return nullptr;
  }
  return &it->second;
}

TentativasLogin::Registro& TentativasLogin::registrar(Tabela& tabela, const std::string& chave,
                                                      Clock::time_point agora) {
  if (tabela.size() >= regras_.maximoChaves && tabela.find(chave) == tabela.end()) {
    // Forgotten first what is past its quiet period; when the table is still
    // full, the oldest entry gives way.
    std::erase_if(tabela, [&](const auto& item) {
      return agora - item.second.ultima >= regras_.esquecerApos && agora >= item.second.fechadoAte;
    });
    if (tabela.size() >= regras_.maximoChaves) {
      auto velho = std::min_element(tabela.begin(), tabela.end(),
                                    [](const auto& a, const auto& b) { return a.second.ultima < b.second.ultima; });
      tabela.erase(velho);
    }
  }
  return tabela[chave];
}

std::chrono::milliseconds TentativasLogin::atrasoLogin(const std::string& login) {
  std::lock_guard lock(mutex_);
  const Registro* r = achar(logins_, chaveDe(login), agora_());
  return r ? atraso(r->falhas, regras_.maximoLogin) : std::chrono::milliseconds(0);
}

bool TentativasLogin::aguardarVez(const std::string& login, const std::string& endereco) {
  std::chrono::milliseconds espera{0};
  {
    std::lock_guard lock(mutex_);
    const auto agora = agora_();
    if (const Registro* e = achar(enderecos_, chaveDe(endereco), agora); e && agora < e->fechadoAte) return false;
    const Registro* l = achar(logins_, chaveDe(login), agora);
    espera = l ? atraso(l->falhas, regras_.maximoLogin) : std::chrono::milliseconds(0);
    if (espera.count() == 0) return true;
    if (esperando_ >= regras_.maximoEsperando) return true;
    ++esperando_;
  }
  esperar_(espera);
  std::lock_guard lock(mutex_);
  --esperando_;
  return true;
}

void TentativasLogin::falhou(const std::string& login, const std::string& endereco) {
  std::lock_guard lock(mutex_);
  const auto agora = agora_();
  for (auto* tabela : {&logins_, &enderecos_}) {
    const std::string chave = chaveDe(tabela == &logins_ ? login : endereco);
    achar(*tabela, chave, agora);  // a count past its quiet period starts again
    Registro& r = registrar(*tabela, chave, agora);
    ++r.falhas;
    r.ultima = agora;
    if (tabela == &enderecos_) r.fechadoAte = agora + atraso(r.falhas, regras_.maximoEndereco);
  }
}

void TentativasLogin::acertou(const std::string& login) {
  std::lock_guard lock(mutex_);
  logins_.erase(chaveDe(login));
}
