/*
 * Builds repeatable test data from std::mt19937, whose sequence the C++ standard fixes, so one
 * size and seed give the same draws each time. The text and record builders append whole pieces
 * until they reach the size, then cut the surplus. Adding, dropping or reordering a draw changes
 * all the data after it.
 */
#include "platform/dcl/testing/SampleData.h"

#include <array>
#include <cstdio>
#include <random>

namespace plat::dcl::testing {

std::string textSample(std::size_t size, std::uint32_t seed) {
  static constexpr std::array<const char*, 24> kWords = {
      "empresa",      "folha",      "pagamento", "imposto",     "recolhimento", "contribuinte", "nota",   "fiscal",
      "saldo",        "débito",     "crédito",   "competência", "CNPJ",         "salário",      "férias", "rescisão",
      "escrituração", "lançamento", "valor",     "total",       "de",           "da",           "do",     "para"};
  std::mt19937 rng(seed);
  std::string s;
  // The slack holds the last piece's overshoot: a record line is the longest, at 35 bytes.
  s.reserve(size + 64);
  while (s.size() < size) {
    const unsigned kind = rng() % 8;
    if (kind == 0) {
      // A fixed-width record line: code, date, amount.
      // Drawn one by one: the order of function arguments is unspecified.
      auto r = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
      const unsigned code = r(1000000), day = 1 + r(28), month = 1 + r(12), year = r(30);
      const unsigned amount = r(100000), cents = r(100);
      char line[64];
      std::snprintf(line, sizeof line, "%06u|%02u/%02u/20%02u|%12u,%02u\r\n", code, day, month, year, amount, cents);
      s += line;
    } else {
      s += kWords[rng() % kWords.size()];
      s += (rng() % 10 == 0) ? ".\r\n" : " ";
    }
  }
  // The cut can fall inside a word or a record line.
  s.resize(size);
  return s;
}

std::string binarySample(std::size_t size, std::uint32_t seed) {
  static constexpr std::array<const char*, 8> kNames = {"JOSE DA SILVA",   "MARIA SOUZA",  "COMERCIAL LTDA",
                                                        "ANA PEREIRA",     "LOJA CENTRAL", "TRANSPORTES ME",
                                                        "PADARIA NOVA EPP", "JOAO SANTOS"};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size + 128);
  // Appends the low bytes first whatever the host's byte order: le(0x0102, 2) adds 02, then 01.
  auto le = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
  };
  for (std::uint32_t record = 1; s.size() < size; ++record) {
    s += '*';
    le(record, 4);
    le(rng() % 1000, 2);
    le(20240101 + rng() % 1200, 4);
    double amount = static_cast<double>(rng() % 10000000) / 100.0;
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof amount);
    __builtin_memcpy(&bits, &amount, sizeof bits);
    le(bits, 8);
    std::string name = kNames[rng() % kNames.size()];
    // Pads with blanks to a fixed 40 bytes, which keeps each record at 72: 1+4+2+4+8+40+4+9. A
    // size of 200 takes three records, 216 bytes, cut to 200.
    name.resize(40, ' ');
    s += name;
    le(rng(), 4);
    s.append(9, '\0');
  }
  s.resize(size);
  return s;
}

std::string randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  // One draw per byte, of which the low eight bits are kept.
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace plat::dcl::testing
