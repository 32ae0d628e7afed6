#include "qwvcl/recordengine/CargasGuardadas.h"

#include <list>
#include <mutex>
#include <utility>

namespace CargasGuardadas {
namespace {

// A million-record table with two indexes keeps about six million entries
// (its arrays, their reserves and the view): 64 MiB hold two of those.
constexpr std::size_t kCargas = 16;
constexpr std::size_t kEntradas = std::size_t{16} << 20;

std::size_t entradas(const CargaGuardada& c) {
  return c.indices.capacidade() + c.excluidos.capacity() + c.vista.capacity();
}

struct Registro {
  std::mutex trava;
  std::list<CargaGuardada> cargas;  // the newest first
  std::size_t entradas = 0;
};

Registro& registro() {
  static Registro r;
  return r;
}

}  // namespace

void guardar(CargaGuardada&& carga) {
  Registro& r = registro();
  // Freed outside the lock: a million-entry array takes a while to give back.
  std::list<CargaGuardada> fora;
  {
    std::lock_guard<std::mutex> trava(r.trava);
    for (auto i = r.cargas.begin(); i != r.cargas.end();) {
      auto proxima = std::next(i);
      if (i->identidade.arquivo == carga.identidade.arquivo) {
        r.entradas -= entradas(*i);
        fora.splice(fora.end(), r.cargas, i);
      }
      i = proxima;
    }
    const std::size_t n = entradas(carga);
    if (n > kEntradas) return;
    r.cargas.push_front(std::move(carga));
    r.entradas += n;
    while (r.cargas.size() > kCargas || r.entradas > kEntradas) {
      r.entradas -= entradas(r.cargas.back());
      fora.splice(fora.end(), r.cargas, std::prev(r.cargas.end()));
    }
  }
}

std::optional<CargaGuardada> retirar(const std::string& arquivo, uint64_t inode, const std::string& assinatura) {
  Registro& r = registro();
  // A load of another file under the name, or another table over it, can
  // serve no open now: it goes (its mapping would keep a replaced file's
  // disk space), freed outside the lock.
  std::list<CargaGuardada> fora;
  std::lock_guard<std::mutex> trava(r.trava);
  for (auto i = r.cargas.begin(); i != r.cargas.end(); ++i) {
    if (i->identidade.arquivo != arquivo) continue;
    r.entradas -= entradas(*i);
    if (i->identidade.inode != inode || i->identidade.assinatura != assinatura) {
      fora.splice(fora.end(), r.cargas, i);
      return std::nullopt;
    }
    std::optional<CargaGuardada> carga(std::move(*i));
    r.cargas.erase(i);
    return carga;
  }
  return std::nullopt;
}

void esquecerTodas() {
  Registro& r = registro();
  std::list<CargaGuardada> fora;
  {
    std::lock_guard<std::mutex> trava(r.trava);
    fora.swap(r.cargas);
    r.entradas = 0;
  }
}

}  // namespace CargasGuardadas
