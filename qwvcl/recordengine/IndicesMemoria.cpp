#include "qwvcl/recordengine/IndicesMemoria.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/files/File.h"
#include "qwvcl/recordengine/QWDefIndices.h"

// The arrays are written and read as they lie in memory: the hosts we build
// for are little-endian, like the files.
static_assert(std::endian::native == std::endian::little);

void IndicesMemoria::limpar() {
  for (auto& lista : listas_) lista.clear();
  mantida_.fill(false);
}

std::size_t IndicesMemoria::capacidade() const {
  std::size_t n = 0;
  for (const auto& l : listas_) n += l.capacity();
  for (const auto& l : reservas_) n += l.capacity();
  return n;
}

void IndicesMemoria::incluir(int i, std::size_t posicao, int32_t registro) {
  auto& l = lista(i);
  l.insert(l.begin() + static_cast<std::ptrdiff_t>(posicao), registro);
  incluida_[static_cast<std::size_t>(i)] = static_cast<int>(posicao);
}

std::optional<std::pair<std::size_t, std::size_t>> IndicesMemoria::retirar(int i, int32_t registro) {
  auto& l = lista(i);
  const auto primeiro = std::find(l.begin(), l.end(), registro);
  // Not listed: the file already says what the array says.
  if (primeiro == l.end()) return std::nullopt;
  const auto desde = static_cast<std::size_t>(primeiro - l.begin());
  const std::size_t antes = l.size();
  // Nearly always listed once: the rest moves down in one block copy. A
  // record listed more than once (a damaged index) loses every entry.
  if (std::find(primeiro + 1, l.end(), registro) == l.end())
    l.erase(primeiro);
  else
    l.erase(std::remove(primeiro, l.end(), registro), l.end());
  retirada_[static_cast<std::size_t>(i)] = antes - l.size() == 1 ? static_cast<int>(desde) : -2;
  return std::make_pair(desde, antes);
}

bool IndicesMemoria::incompletos(const QWDefIndices& defs, int32_t n, const std::vector<int32_t>& excluidos,
                                 bool* foraDosRegistros) const {
  if (foraDosRegistros) *foraDosRegistros = false;
  const int total = std::min(defs.Count(), kMaximo);
  const auto registros = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t vivos = registros - std::min(excluidos.size(), registros);
  std::vector<uint64_t> visto;
  for (int i = 0; i < total; ++i) {
    if (!defs[i].getPermanente()) continue;
    const auto& l = lista(i);
    // Short of live records: a program stopped between a record and its
    // indexes. Longer, or naming a record twice (a file of zeros, one
    // written over itself) or a deleted one in a live one's place: no index
    // of this file. Either way rebuilt.
    if (l.size() != vivos) return true;
    // Every open walks every index here: one bit per record, the deleted
    // ones set beforehand, tested and set by hand, without the proxy of a
    // vector of bools.
    visto.assign((static_cast<std::size_t>(n) + 63) / 64, 0);
    for (const int32_t r : excluidos) {
      const auto u = static_cast<uint32_t>(r);
      if (u < static_cast<uint32_t>(n)) visto[u >> 6] |= uint64_t{1} << (u & 63);
    }
    for (const int32_t r : l) {
      const auto u = static_cast<uint32_t>(r);
      if (u >= static_cast<uint32_t>(n)) {  // negative too
        if (foraDosRegistros) *foraDosRegistros = true;
        continue;
      }
      uint64_t& palavra = visto[u >> 6];
      const uint64_t bit = uint64_t{1} << (u & 63);
      if (palavra & bit) return true;
      palavra |= bit;
    }
  }
  return false;
}

bool IndicesMemoria::apenasAcrescimos(const QWDefIndices& defs, int32_t registros, int32_t n,
                                      const std::vector<int32_t>& excluidos) const {
  if (registros < 0 || n < registros) return false;
  const auto excluidosNovos = std::lower_bound(excluidos.begin(), excluidos.end(), registros);
  const auto acrescidos =
      static_cast<std::size_t>(n - registros) -
      std::min(static_cast<std::size_t>(excluidos.end() - excluidosNovos), static_cast<std::size_t>(n - registros));
  std::vector<uint64_t> visto;
  const int total = std::min(defs.Count(), kMaximo);
  for (int i = 0; i < total; ++i) {
    if (!defs[i].getPermanente()) continue;
    const std::vector<int32_t>& nova = lista(i);
    const bool mantida = mantida_[static_cast<std::size_t>(i)];
    const std::vector<int32_t>& antiga = mantida ? nova : reserva(i);
    if (nova.size() != antiga.size() + acrescidos) return false;
    if (mantida) continue;
    visto.assign((static_cast<std::size_t>(n - registros) + 63) / 64, 0);
    // The entries of the old records keep their order; between them stand
    // the appended ones. Runs of old entries go by in blocks, one compare
    // per block: an insert shifts the rest of the array by one entry, and
    // both sides shift together.
    constexpr std::size_t kBloco = 1024;
    std::size_t p = 0, q = 0;
    while (p < nova.size()) {
      while (p + kBloco <= nova.size() && q + kBloco <= antiga.size() &&
             std::memcmp(nova.data() + p, antiga.data() + q, kBloco * sizeof(int32_t)) == 0) {
        p += kBloco;
        q += kBloco;
      }
      if (p == nova.size()) break;
      if (q < antiga.size() && nova[p] == antiga[q]) {
        ++p;
        ++q;
        continue;
      }
      // Not the next old entry: an appended live record, once.
      const int32_t r = nova[p];
      if (r < registros || r >= n || std::binary_search(excluidosNovos, excluidos.end(), r)) return false;
      const auto u = static_cast<uint32_t>(r - registros);
      uint64_t& palavra = visto[u >> 6];
      const uint64_t bit = uint64_t{1} << (u & 63);
      if (palavra & bit) return false;
      palavra |= bit;
      ++p;
    }
    if (q != antiga.size()) return false;
  }
  return true;
}

bool IndicesMemoria::gravar(plat::File& f, int i, std::size_t desde, std::size_t antes) const {
  const std::vector<int32_t>& l = lista(i);
  const auto* bytes = reinterpret_cast<const uint8_t*>(l.data());
  const auto novo = static_cast<int64_t>(l.size()) * 4;
  const int64_t atual = f.size();
  // Only the entries from `desde` on moved. A file of another size than
  // the array had is not the one it was read from: written whole, and
  // emptied first so that a stop half-way leaves it short.
  const bool mesmoArquivo = atual == static_cast<int64_t>(antes) * 4;
  const int64_t inicio = mesmoArquivo ? static_cast<int64_t>(desde) * 4 : 0;
  // A shorter list is cut to size before its entries are written: a
  // program stopped in between leaves a file short of live records, which
  // the next open rebuilds. A longer one grows only with its last entry,
  // so until that is written the file stays short too.
  bool ok = atual >= 0;
  if (ok && (!mesmoArquivo ? atual > 0 : atual > novo)) ok = f.truncate(mesmoArquivo ? novo : 0);
  if (ok && novo > inicio)
    ok = f.writeAt(bytes + inicio, static_cast<std::size_t>(novo - inicio), inicio) == novo - inicio;
  return ok;
}
