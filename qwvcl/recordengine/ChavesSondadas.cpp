#include "qwvcl/recordengine/ChavesSondadas.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace ChavesSondadas {
namespace {

// The first eleven levels of a binary search probe at most 2,047 records;
// the array shifts under inserts, so a few more than that are allowed.
constexpr std::size_t kChavesPorIndice = 4096;
// Entries replaced (a record another program changed) count too: past this
// the table is dropped and a new one filled.
constexpr std::size_t kEntradasPorTabela = 2 * kChavesPorIndice;
constexpr std::size_t kIndices = 16;

std::size_t vagaDe(int32_t registro, std::size_t mascara) {
  return (static_cast<uint32_t>(registro) * 2654435761u >> 19) & mascara;
}

struct Registro {
  std::mutex trava;
  std::unordered_map<std::string, std::shared_ptr<Tabela>> tabelas;
};

Registro& registro() {
  static Registro r;
  return r;
}

std::string chaveDe(const Indice& indice) {
  return indice.arquivo + '\0' + std::to_string(indice.inode) + '\0' + std::to_string(indice.numero);
}

// The store's table for `indice`, under its lock.
std::shared_ptr<Tabela> obterDoRegistro(const Indice& indice) {
  Registro& r = ChavesSondadas::registro();
  const std::string chave = chaveDe(indice);
  std::lock_guard<std::mutex> trava(r.trava);
  auto i = r.tabelas.find(chave);
  if (i != r.tabelas.end()) {
    if (i->second->serve(indice.arquivo, indice.inode, indice.mtime, indice.tamanho, indice.numero)) return i->second;
    // Written since, or full: what was kept for the file before is no guide now.
    i->second->largar();
    i->second = std::make_shared<Tabela>(indice);
    return i->second;
  }
  if (r.tabelas.size() >= kIndices) {
    for (auto& [nome, tabela] : r.tabelas) tabela->largar();
    r.tabelas.clear();
  }
  return r.tabelas.emplace(chave, std::make_shared<Tabela>(indice)).first->second;
}

}  // namespace

std::string_view Tabela::buscar(int32_t registro) const {
  if (!viva_.load(std::memory_order_relaxed)) return {};
  constexpr std::size_t mascara = kVagas - 1;
  for (std::size_t v = vagaDe(registro, mascara), passos = 0; passos < kVagas; v = (v + 1) & mascara, ++passos) {
    const Entrada* e = vagas_[v].load(std::memory_order_acquire);
    if (!e) return {};
    if (e->registro == registro) return {e->texto, e->tamanho};
  }
  return {};
}

void Tabela::guardar(int32_t registro, const std::string& chave) {
  std::lock_guard<std::mutex> trava(escrita_);
  if (entradas_.size() >= kEntradasPorTabela) {
    largar();
    return;
  }
  constexpr std::size_t mascara = kVagas - 1;
  for (std::size_t v = vagaDe(registro, mascara), passos = 0; passos < kVagas; v = (v + 1) & mascara, ++passos) {
    const Entrada* e = vagas_[v].load(std::memory_order_relaxed);
    if (e && e->registro != registro) continue;
    if (e && std::string_view(e->texto, e->tamanho) == chave) return;
    if (!e && ocupadas_ >= kChavesPorIndice) return;
    // Published whole; a reader still comparing the entry it replaces reads
    // it intact, since entries live as long as the table.
    auto* nova = static_cast<Entrada*>(::operator new(offsetof(Entrada, texto) + chave.size() + 1));
    nova->registro = registro;
    nova->tamanho = static_cast<uint32_t>(chave.size());
    std::memcpy(nova->texto, chave.data(), chave.size());
    nova->texto[chave.size()] = '\0';
    entradas_.emplace_back(nova);
    vagas_[v].store(nova, std::memory_order_release);
    if (!e) ++ocupadas_;
    return;
  }
}

std::shared_ptr<Tabela> obter(const Indice& indice) {
  // A run opens the same few tables again and again in one thread: their
  // tables are found here without the lock. Weak: a thread keeps none alive.
  thread_local std::array<std::weak_ptr<Tabela>, 8> recentes;
  thread_local std::size_t proxima = 0;
  for (const auto& fraca : recentes)
    if (std::shared_ptr<Tabela> t = fraca.lock();
        t && t->serve(indice.arquivo, indice.inode, indice.mtime, indice.tamanho, indice.numero))
      return t;
  std::shared_ptr<Tabela> t = obterDoRegistro(indice);
  recentes[proxima] = t;
  proxima = (proxima + 1) % recentes.size();
  return t;
}

void esquecerTodas() {
  Registro& r = ChavesSondadas::registro();
  std::lock_guard<std::mutex> trava(r.trava);
  for (auto& [nome, tabela] : r.tabelas) tabela->largar();
  r.tabelas.clear();
}

}  // namespace ChavesSondadas
