/*
 * Turns Base64 text into bytes and a gzip stream into its content, as two independent steps for
 * the caller to chain. The form of descompactarGzip that returns a string merely collects the
 * pieces of the streaming form, so both share one limit and the same errors. Bad input ends in an
 * exception, not in a partial return value.
 */
#include "sat/LoteCompactado.h"

#include <zlib.h>

#include <array>

#include "platform/base/Exception.h"

std::string decodificarBase64(std::string_view texto) {
  static constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<int, 256> valor{};
  valor.fill(-1);
  for (std::size_t i = 0; i < alfabeto.size(); ++i)
    valor[static_cast<unsigned char>(alfabeto[i])] = static_cast<int>(i);

  std::string saida;
  saida.reserve(texto.size() / 4 * 3);
  uint32_t grupo = 0;
  int noGrupo = 0;
  int preenchimento = 0;
  for (const char c : texto) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    if (c == '=') {
      // Padding only closes the last group, after at least two symbols.
      if (noGrupo + preenchimento < 2) throw plat::Exception("Base64 inválido: '=' fora do lugar.");
      ++preenchimento;
      // "QUI==" counts 3 + 2 = 5 and is refused.
      if (noGrupo + preenchimento > 4) throw plat::Exception("Base64 inválido: '=' fora do lugar.");
      continue;
    }
    // The cast matters where char is signed: an accented byte would otherwise be a negative index.
    const int v = valor[static_cast<unsigned char>(c)];
    if (v < 0) throw plat::Exception("Base64 inválido: caractere fora do alfabeto.");
    if (preenchimento > 0) throw plat::Exception("Base64 inválido: texto depois do '='.");
    // Each symbol adds 6 bits, so four make three bytes: "TWFu" gives 19, 22, 5, 46 and comes out
    // as "Man".
    grupo = (grupo << 6) | static_cast<uint32_t>(v);
    if (++noGrupo == 4) {
      saida.push_back(static_cast<char>(grupo >> 16));
      saida.push_back(static_cast<char>(grupo >> 8));
      saida.push_back(static_cast<char>(grupo));
      grupo = 0;
      noGrupo = 0;
    }
  }
  // One symbol holds 6 bits, too few for a byte.
  if (noGrupo == 1) throw plat::Exception("Base64 inválido: grupo incompleto.");
  // Padding may be left out altogether, but not in part: "QQ" and "QQ==" are accepted, "QQ=" is
  // not.
  if (preenchimento > 0 && noGrupo + preenchimento != 4) throw plat::Exception("Base64 inválido: grupo incompleto.");
  // Two symbols carry 12 bits, one byte and 4 spare: "QQ" is 16 * 64 + 16 = 1040, and 1040 >> 4 is
  // 65, "A". Three carry 18 bits, two bytes and 2 spare.
  if (noGrupo == 2) {
    saida.push_back(static_cast<char>(grupo >> 4));
  } else if (noGrupo == 3) {
    saida.push_back(static_cast<char>(grupo >> 10));
    saida.push_back(static_cast<char>(grupo >> 2));
  }
  return saida;
}

std::string descompactarGzip(std::string_view compactado, std::size_t limite) {
  std::string saida;
  descompactarGzip(compactado, limite, [&](std::string_view pedaco) { saida.append(pedaco); });
  return saida;
}

void descompactarGzip(std::string_view compactado, std::size_t limite,
                      const std::function<void(std::string_view)>& destino) {
  z_stream z{};
  // 16 + MAX_WBITS: a gzip header and trailer (with its CRC) around deflate.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw plat::Exception("inflateInit2 falhou.");
  // Releases zlib's state on every way out, including an exception thrown by destino.
  struct Fim {
    z_stream& z;
    ~Fim() { inflateEnd(&z); }
  } fim{z};

  std::size_t total = 0;
  std::array<char, 65536> bloco;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compactado.data()));
  z.avail_in = static_cast<uInt>(compactado.size());
  // uInt can be narrower than size_t; a size changed by the cast would mean reading only part of
  // the input.
  if (compactado.size() != z.avail_in) throw plat::Exception("Stream compactado grande demais.");
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(bloco.data());
    z.avail_out = static_cast<uInt>(bloco.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    const std::size_t produzidos = bloco.size() - z.avail_out;
    // total never passes limite, so the subtraction cannot wrap, whereas a sum might. With a limit
    // of 100000, a first block of 65536 leaves 34464, and a second full block is refused before
    // destino sees it.
    if (produzidos > limite - total) {
      throw plat::Exception("Conte\u00fado descompactado acima do limite de " + std::to_string(limite) + " bytes.");
    }
    total += produzidos;
    if (produzidos > 0) destino(std::string_view(bloco.data(), produzidos));
    if (r == Z_STREAM_END) {
      if (z.avail_in == 0) return;
      // Another member follows.
      if (inflateReset(&z) != Z_OK) throw plat::Exception("inflateReset falhou.");
      continue;
    }
    // No input left and nothing produced means that the end of the stream is missing; empty input
    // ends here too.
    if (r == Z_BUF_ERROR && z.avail_in == 0 && produzidos == 0) throw plat::Exception("Stream gzip incompleto.");
    if (r != Z_OK && r != Z_BUF_ERROR) {
      throw plat::Exception(std::string("Stream gzip inv\u00e1lido: ") +
                            (z.msg != nullptr ? z.msg : "erro " + std::to_string(r)));
    }
  }
}
