#pragma once
// VNHIS.QD records built byte by byte, for the tests of the link search and
// of the import over a work group.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"

namespace vinculos_teste {

// One CFOP x history link; empty texts and zeros match any document.
struct Entrada {
  int32_t cfop = 5102;
  int32_t historico = 1;
  uint16_t esquema = 1;
  int32_t cfopEntrada = 0;
  uint8_t formaPagamento = 0;
  std::string uf = "";
  std::string cst = "";
  std::string ncm = "";
  std::string inscricao = "";
  std::string naturezaEntrada = "";
  uint16_t pesoBase = 0;
  uint8_t destinoIcms = 0;
};

// The 201-byte record of an entry, the engine's marks at both ends.
inline std::string registro(const Entrada& e) {
  const auto texto = [](std::string& r, std::size_t pos, const std::string& t) { r.replace(pos, t.size(), t); };
  std::string r(201, '\0');
  r[0] = r[200] = '*';
  plat::writeLE<int32_t>(r.data() + 2, e.cfop);
  plat::writeLE<int32_t>(r.data() + 6, e.historico);
  plat::writeLE<uint16_t>(r.data() + 10, e.esquema);
  plat::writeLE<int32_t>(r.data() + 17, e.cfopEntrada);
  r[21] = static_cast<char>(e.formaPagamento);
  texto(r, 25, e.naturezaEntrada);
  plat::writeLE<uint16_t>(r.data() + 123, e.pesoBase);
  r[126] = static_cast<char>(e.destinoIcms);
  texto(r, 127, e.uf);
  texto(r, 132, e.cst);
  texto(r, 141, e.inscricao);
  texto(r, 162, e.ncm);
  return r;
}

// Writes VNHIS.QD of a folder with the entries; each version of the file
// gets its own modification time (`idade` on a fixed base), set rather
// than waited for.
inline void gravarVinculos(const std::filesystem::path& pasta, const std::vector<Entrada>& entradas,
                           std::chrono::seconds idade = std::chrono::seconds(0)) {
  std::string dados;
  for (const Entrada& e : entradas) dados += registro(e);
  const auto arquivo = pasta / "VNHIS.QD";
  std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << dados;
  std::filesystem::last_write_time(
      arquivo, std::filesystem::file_time_type::clock::time_point(std::chrono::hours(24 * 365 * 50) + idade));
}

}  // namespace vinculos_teste
