/*
 * Converts records in place between the plain layout and the scrambled one, driven by one set of
 * tables. A cursor that starts at the record's lead byte walks the key table and picks, for each
 * body byte, the row that replaces it; both directions repeat the same walk, so a record comes
 * back only under the tables that scrambled it. The second byte carries a check value made from
 * the sum of the plain body bytes, together with the deleted mark. Built-in and loaded tables pass
 * through the same checks in `ler`, and the set in use is published through one atomic pointer,
 * read once per record.
 */
#include "qwvcl/recordengine/Embaralhamento.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"

// The record loops reach any row from the pointer to the first one, as row * 256 + byte.
static_assert(sizeof(TabelasEmbaralhamento::direta) == 257 * 256, "rows must lie back to back");

// Built in from data/embaralhamento.tab by the build.
extern const unsigned char kTabelaEmbaralhamentoEmbutida[];
extern const std::size_t kTabelaEmbaralhamentoEmbutidaTamanho;

namespace {

constexpr uint8_t kMarca = '*';

// 256 values without a repeat must cover 0 to 255, so finding no duplicate is enough.
bool permutacao(const uint8_t* p) {
  bool visto[256] = {};
  for (int i = 0; i < 256; ++i) {
    if (visto[p[i]]) return false;
    visto[p[i]] = true;
  }
  return true;
}

// Installed tables live until the process ends: a record being unscrambled on
// another thread may still hold the previous ones.
struct Instaladas {
  // Guards only the list; the record functions read `emUso` and never wait on it.
  std::mutex mutex;
  std::vector<std::unique_ptr<TabelasEmbaralhamento>> todas;
};
Instaladas& instaladas() {
  static Instaladas i;
  return i;
}
// Null until tables are installed or the built-in ones are chosen, and read as the built-in ones.
std::atomic<const TabelasEmbaralhamento*> emUso{nullptr};

// '*' is drawn again because a scrambled record that began with it would pass for a plain one and
// never be turned back. One generator per thread spares a lock.
uint8_t sorteiaInicio() {
  thread_local std::minstd_rand gerador{std::random_device{}()};
  uint8_t v;
  do {
    v = static_cast<uint8_t>(gerador() & 0xFF);
  } while (v == kMarca);
  return v;
}

// The result lies between 0 and the limit. With a limit of 100, a sum of 250 gives 50, 30 gives 70
// and 100 gives 0.
inline uint32_t valorVerificacao(uint32_t soma, int limite) {
  const auto b = static_cast<uint32_t>(limite);
  return soma > b ? soma % b : b - soma;
}

}  // namespace

std::string TabelasEmbaralhamento::ler(const unsigned char* d, std::size_t tamanho, TabelasEmbaralhamento& saida) {
  // The exact size is checked first; the reads below add up to it (8 + 256 + 25 + 2 + 1 + 256 +
  // 257 * 512 = 132132), so they need no bounds checks.
  if (tamanho != kTamanhoArquivo || std::string(reinterpret_cast<const char*>(d), 8) != "QWEMBTB1")
    return "formato desconhecido";
  // Filled apart from `saida`, so a refused file leaves the caller's tables untouched.
  auto t = std::make_unique<TabelasEmbaralhamento>();
  std::size_t p = 8;
  for (auto& v : t->chave) v = d[p++];
  for (auto& v : t->passos) v = static_cast<int8_t>(d[p++]);
  t->retorno = plat::readLE<uint16_t>(d + p);
  p += 2;
  t->limite = d[p++];
  for (auto& v : t->fim) v = d[p++];
  for (int r = 0; r <= kLinhas; ++r) {
    for (auto& v : t->direta[static_cast<std::size_t>(r)]) v = d[p++];
    for (auto& v : t->inversa[static_cast<std::size_t>(r)]) v = d[p++];
  }

  if (!permutacao(t->fim.data())) return "a regra do byte final n\u00e3o \u00e9 uma permuta\u00e7\u00e3o de 0 a 255";
  for (int r = 0; r <= kLinhas; ++r) {
    const auto& dir = t->direta[static_cast<std::size_t>(r)];
    const auto& inv = t->inversa[static_cast<std::size_t>(r)];
    if (!permutacao(dir.data()))
      return "a linha " + std::to_string(r) + " n\u00e3o \u00e9 uma permuta\u00e7\u00e3o de 0 a 255";
    for (int x = 0; x < 256; ++x)
      if (inv[dir[static_cast<std::size_t>(x)]] != x)
        return "a inversa da linha " + std::to_string(r) + " n\u00e3o desfaz a linha";
  }
  // Tries every cursor position with every step, which is what lets the record loops index `chave`
  // without checking. With a return of 256, position 250 and step 10 lead to 4.
  for (int c = 0; c < 256; ++c)
    for (int s = 0; s < kPassos; ++s) {
      int n = c + t->passos[static_cast<std::size_t>(s)];
      if (n > 255) n -= t->retorno;
      if (n < 0 || n > 255) return "os passos e o retorno levam o cursor para fora de 0 a 255";
    }
  // Plain records use check values 0 to B and deleted ones B + 1 to 2B + 1, and both ranges must
  // fit in one byte.
  if (t->limite < 1 || t->limite + t->limite + 1 >= 256) return "o limite de verifica\u00e7\u00e3o deve ir de 1 a 127";
  saida = *t;
  return {};
}

// Built on the first call, once even when threads race. If the check throws, the next call tries
// again.
const TabelasEmbaralhamento& tabelasEmbaralhamentoPadrao() {
  static const std::unique_ptr<TabelasEmbaralhamento> padrao = [] {
    auto t = std::make_unique<TabelasEmbaralhamento>();
    std::string motivo =
        TabelasEmbaralhamento::ler(kTabelaEmbaralhamentoEmbutida, kTabelaEmbaralhamentoEmbutidaTamanho, *t);
    if (!motivo.empty()) throw plat::Exception("Tabela de embaralhamento embutida inv\u00e1lida: " + motivo);
    return t;
  }();
  return *padrao;
}

const TabelasEmbaralhamento& tabelasEmbaralhamento() {
  const TabelasEmbaralhamento* t = emUso.load(std::memory_order_acquire);
  return t != nullptr ? *t : tabelasEmbaralhamentoPadrao();
}

void carregarTabelasEmbaralhamento(const std::string& arquivo) {
  const std::string prefixo = "Tabela de embaralhamento inv\u00e1lida em '" + arquivo + "': ";
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw plat::Exception(prefixo + "arquivo n\u00e3o encontrado ou sem acesso");
  std::vector<unsigned char> dados((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto t = std::make_unique<TabelasEmbaralhamento>();
  std::string motivo = TabelasEmbaralhamento::ler(dados.data(), dados.size(), *t);
  if (!motivo.empty()) throw plat::Exception(prefixo + motivo);
  auto& i = instaladas();
  std::lock_guard lock(i.mutex);
  // The list owns the tables before the pointer is published. Its growth moves only the owning
  // pointers, so addresses already handed out stay valid.
  i.todas.push_back(std::move(t));
  emUso.store(i.todas.back().get(), std::memory_order_release);
}

void usarTabelasEmbaralhamentoPadrao() { emUso.store(&tabelasEmbaralhamentoPadrao(), std::memory_order_release); }

void EmbaralhaRegistro(uint8_t* r, int n) {
  // Besides the size, this asks for the whole plain frame: '*' at both ends and a deleted mark of
  // 0 or 1. A record already scrambled fails it and is not scrambled twice.
  if (n < 4 || r[0] != kMarca || (r[1] != 0 && r[1] != 1) || r[n - 1] != kMarca) return;
  const TabelasEmbaralhamento& t = tabelasEmbaralhamento();
  const bool excluido = r[1] == 1;
  const uint8_t inicio = sorteiaInicio();
  r[0] = inicio;
  r[n - 1] = t.fim[inicio];
  // Plain pointers: this runs for every byte of every record read.
  const int8_t* passos = t.passos.data();
  const uint8_t* chave = t.chave.data();
  const int retorno = t.retorno;
  const uint8_t* direta = t.direta[0].data();  // the rows lie one after another
  int c = inicio, s = 0;
  uint32_t soma = 0;
  for (int j = 2; j <= n - 2; ++j) {
    if (s == TabelasEmbaralhamento::kPassos) s = 0;
    // The cursor moves before each byte, but the step changes only when the cursor passes 255, not
    // at every byte.
    c += passos[s];
    if (c > 255) {
      c -= retorno;
      ++s;
    }
    // Summed before the byte is replaced, since the check value covers the plain bytes.
    soma += r[j];
    // A key equal to '*' selects the extra row 256 instead of row 42.
    const uint8_t k = chave[c];
    r[j] = direta[(k == kMarca ? TabelasEmbaralhamento::kLinhas : k) * 256 + r[j]];
  }
  const uint32_t v = valorVerificacao(soma, t.limite);
  // With a limit of 100 and a check value of 50, the byte is 50 for a live record and 151 for a
  // deleted one.
  r[1] = static_cast<uint8_t>(excluido ? v + static_cast<uint32_t>(t.limite) + 1 : v);
}

void DesembaralhaRegistro(uint8_t* r, int n, const std::string& contexto) {
  if (n < 4 || r[0] == kMarca) return;
  const TabelasEmbaralhamento& t = tabelasEmbaralhamento();
  const uint8_t inicio = r[0];
  // Tested before anything is written, so the buffer is still intact when this throws.
  if (r[n - 1] != t.fim[inicio])
    throw plat::Exception("QWErroFinalATEN\u00c7\u00c3O: Houve um problema de convers\u00e3o de dados interno. "
                          "C\u00f3digo(44).\r\n" +
                          std::to_string(r[n - 1]) + "<>" + std::to_string(t.fim[inicio]) +
                          " :::" + "Tamanho: " + std::to_string(n) + " :: " + contexto);
  r[0] = kMarca;
  r[n - 1] = kMarca;
  const int8_t* passos = t.passos.data();
  const uint8_t* chave = t.chave.data();
  const int retorno = t.retorno;
  const uint8_t* inversa = t.inversa[0].data();
  int c = inicio, s = 0;
  uint32_t soma = 0;
  // Must step exactly as the loop in EmbaralhaRegistro; one difference in the cursor garbles the
  // rest of the record.
  for (int j = 2; j <= n - 2; ++j) {
    if (s == TabelasEmbaralhamento::kPassos) s = 0;
    c += passos[s];
    if (c > 255) {
      c -= retorno;
      ++s;
    }
    const uint8_t k = chave[c];
    r[j] = inversa[(k == kMarca ? TabelasEmbaralhamento::kLinhas : k) * 256 + r[j]];
    soma += r[j];
  }
  // Undoes the shift of deleted records: with a limit of 100, 151 means deleted with check value
  // 50. By now the body is already rewritten, so a mismatch below leaves a half-converted buffer.
  const bool excluido = r[1] > t.limite;
  if (excluido) r[1] = static_cast<uint8_t>(r[1] - t.limite - 1);
  if (valorVerificacao(soma, t.limite) != r[1])
    throw plat::Exception("QWErroFinalATEN\u00c7\u00c3O: Erro de acesso a dados, possivelmente por interfer\u00eancia "
                          "externa aos sistemas QW. C\u00f3digo(55)");
  r[1] = excluido ? 1 : 0;
}
