#include "qwvcl/recordengine/ChavesSondadas.h"

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace ChavesSondadas {
namespace {

// The first eleven levels of a binary search probe at most 2,047 records;
// the array shifts under inserts, so a few more than that are allowed.
constexpr std::size_t kChavesPorIndice = 4096;
constexpr std::size_t kIndices = 16;

struct Chaves {
  int64_t mtime = 0, tamanho = 0;
  std::unordered_map<int32_t, std::string> porRegistro;
};

using Chave = std::tuple<std::string, uint64_t, int>;

struct Registro {
  std::mutex trava;
  std::map<Chave, Chaves> indices;
};

Registro& registro() {
  static Registro r;
  return r;
}

}  // namespace

bool buscar(const Indice& indice, int32_t registro, std::string& chave) {
  Registro& r = ChavesSondadas::registro();
  std::lock_guard<std::mutex> trava(r.trava);
  auto i = r.indices.find(Chave{indice.arquivo, indice.inode, indice.numero});
  if (i == r.indices.end() || i->second.mtime != indice.mtime || i->second.tamanho != indice.tamanho) return false;
  auto k = i->second.porRegistro.find(registro);
  if (k == i->second.porRegistro.end()) return false;
  chave = k->second;
  return true;
}

void guardar(const Indice& indice, int32_t registro, const std::string& chave) {
  Registro& r = ChavesSondadas::registro();
  std::lock_guard<std::mutex> trava(r.trava);
  const Chave c{indice.arquivo, indice.inode, indice.numero};
  auto i = r.indices.find(c);
  if (i == r.indices.end()) {
    if (r.indices.size() >= kIndices) r.indices.clear();
    i = r.indices.emplace(c, Chaves{}).first;
  }
  Chaves& chaves = i->second;
  // Written since: what was kept for the file before is no guide now.
  if (chaves.mtime != indice.mtime || chaves.tamanho != indice.tamanho) {
    chaves.porRegistro.clear();
    chaves.mtime = indice.mtime;
    chaves.tamanho = indice.tamanho;
  }
  if (chaves.porRegistro.size() >= kChavesPorIndice) chaves.porRegistro.clear();
  chaves.porRegistro[registro] = chave;
}

void esquecerTodas() {
  Registro& r = ChavesSondadas::registro();
  std::lock_guard<std::mutex> trava(r.trava);
  r.indices.clear();
}

}  // namespace ChavesSondadas
