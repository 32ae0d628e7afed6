#pragma once
// Reads one member of a workbook (a zip file) back, so the tests can look at
// the XML the spreadsheet programs read. Stored and deflated members only;
// enough for what libxlsxwriter writes.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace leituraxlsx {

inline uint32_t le(const std::string& b, std::size_t pos, int bytes) {
  if (pos + static_cast<std::size_t>(bytes) > b.size()) throw std::runtime_error("zip truncado");
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[pos + static_cast<std::size_t>(i)]);
  return v;
}

// The member's bytes; throws when the file or the member is missing.
inline std::string membro(const std::string& arquivo, const std::string& nome) {
  std::ifstream f(arquivo, std::ios::binary);
  const std::string z{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  const std::size_t fim = z.rfind(std::string("PK\x05\x06", 4));
  if (fim == std::string::npos) throw std::runtime_error("sem diretório central: " + arquivo);
  const uint32_t entradas = le(z, fim + 10, 2);
  std::size_t pos = le(z, fim + 16, 4);
  for (uint32_t i = 0; i < entradas; ++i) {
    const uint32_t metodo = le(z, pos + 10, 2);
    const uint32_t comprimido = le(z, pos + 20, 4);
    const uint32_t tamanho = le(z, pos + 24, 4);
    const uint32_t n = le(z, pos + 28, 2), extra = le(z, pos + 30, 2), comentario = le(z, pos + 32, 2);
    const uint32_t local = le(z, pos + 42, 4);
    if (z.compare(pos + 46, n, nome) == 0 && n == nome.size()) {
      const std::size_t dados = local + 30 + le(z, local + 26, 2) + le(z, local + 28, 2);
      if (metodo == 0) return z.substr(dados, comprimido);
      std::string saida(tamanho, '\0');
      z_stream s{};
      inflateInit2(&s, -MAX_WBITS);
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + dados));
      s.avail_in = comprimido;
      s.next_out = reinterpret_cast<Bytef*>(saida.data());
      s.avail_out = tamanho;
      const int r = inflate(&s, Z_FINISH);
      inflateEnd(&s);
      if (r != Z_STREAM_END) throw std::runtime_error("membro danificado: " + nome);
      return saida;
    }
    pos += 46 + n + extra + comentario;
  }
  throw std::runtime_error("membro ausente: " + nome);
}

// The element <c r="ref" ...>...</c> (or <c .../>) of a sheet, empty when absent.
inline std::string celula(const std::string& folha, const std::string& ref) {
  const std::size_t i = folha.find("<c r=\"" + ref + "\"");
  if (i == std::string::npos) return {};
  const std::size_t fecha = folha.find('>', i);
  if (folha[fecha - 1] == '/') return folha.substr(i, fecha + 1 - i);
  return folha.substr(i, folha.find("</c>", i) + 4 - i);
}

// The value of attribute nome in the opening tag at the start of elemento.
inline std::string atributo(const std::string& elemento, const std::string& nome) {
  const std::size_t i = elemento.find(" " + nome + "=\"");
  if (i == std::string::npos || i > elemento.find('>')) return {};
  const std::size_t inicio = i + nome.size() + 3;
  return elemento.substr(inicio, elemento.find('"', inicio) - inicio);
}

// The n-th (from 0) <xf .../> or <xf ...>...</xf> of <cellXfs> in styles.xml.
inline std::string formatoCelula(const std::string& estilos, int n) {
  std::size_t i = estilos.find("<cellXfs");
  for (int k = 0; k <= n; ++k) i = estilos.find("<xf ", i + 1);
  const std::size_t fimTag = estilos.find('>', i);
  if (estilos[fimTag - 1] == '/') return estilos.substr(i, fimTag + 1 - i);
  return estilos.substr(i, estilos.find("</xf>", i) + 5 - i);
}

}  // namespace leituraxlsx
