/*
 * Converts the archive's header, groups table, identifiers and entry headers between structs and
 * packed bytes, checking them while reading. Each pair of write and read functions repeats the
 * same fixed offsets, so both sides have to change together. The header comes first: its version
 * picks the header and identifier sizes, and its positions and counts steer lerIdentificadores and
 * percorrerEntradas, which receive it as an argument, while lerGrupos reads it again. File
 * contents are fetched through lerEm, and refusals leave through erro as exceptions.
 */
#include "server/tasks/maintenance/FormatoQWB.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Utf8.h"
#include "platform/files/File.h"
#include "platform/ini/TextLines.h"

namespace qwb {

namespace {

// A fixed field of `tamanho` bytes holding a Windows-1252 text and its NUL.
void gravarTexto(char* destino, std::size_t tamanho, std::string_view utf8) {
  // The zero fill supplies the NUL, since at most tamanho - 1 bytes are copied: "ABCDE" in a
  // 5-byte field is kept as "ABCD". The cut counts Windows-1252 bytes, not UTF-8 ones.
  std::memset(destino, 0, tamanho);
  const std::string bytes = plat::cp1252::fromUtf8(utf8);
  std::memcpy(destino, bytes.data(), std::min(bytes.size(), tamanho - 1));
}

// Stops at the first NUL or at the field's end, so a field with no NUL is read whole and not
// beyond.
std::string lerTexto(const char* origem, std::size_t tamanho) {
  std::size_t n = 0;
  while (n < tamanho && origem[n] != '\0') ++n;
  return plat::cp1252::toUtf8(std::string_view(origem, n));
}

[[noreturn]] void erro(const std::string& mensagem) { throw plat::Exception(mensagem); }

// Reads exactly `tamanho` bytes at `posicao`; false when fewer came.
bool lerEm(plat::File& arquivo, std::string& destino, std::size_t tamanho, int64_t posicao) {
  destino.assign(tamanho, '\0');
  std::size_t lidos = 0;
  // A read may bring fewer bytes than asked, so the rest is requested until a zero or negative
  // answer ends the loop.
  while (lidos < tamanho) {
    const int64_t n = arquivo.readAt(destino.data() + lidos, tamanho - lidos, posicao + static_cast<int64_t>(lidos));
    if (n <= 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  // What did arrive is kept even on failure; lerCabecalhoBruto goes by this length.
  destino.resize(lidos);
  return lidos == tamanho;
}

// The header at offset 0 in the length its version asks; false when short.
bool lerCabecalhoBruto(plat::File& arquivo, std::string& bytes) {
  // A short read is not yet a failure: 6 bytes reach the version at offset 4, which then tells
  // whether 77 or 79 are needed. A 77-byte read passes for version 5 and fails for version 6.
  if (!lerEm(arquivo, bytes, TAMANHO_CABECALHO, 0) && bytes.size() < 6) return false;
  const std::size_t tamanho = tamanhoCabecalho(plat::readLE<int16_t>(bytes.data() + 4));
  if (bytes.size() < tamanho) return false;
  // For an old version the last two of the 79 bytes lie after the header. Dropping them matters
  // because validarArquivo and lerGrupos take the header's length from this string's size.
  bytes.resize(tamanho);
  return true;
}

}  // namespace

// Accepts any number: zero and negative versions get the old size and those above 8 the new one.
// The range check is in validarArquivo.
std::size_t tamanhoCabecalho(int16_t versao) { return versao < 6 ? TAMANHO_CABECALHO_ANTIGO : TAMANHO_CABECALHO; }

std::size_t tamanhoIdentificador(int16_t versao) {
  return versao < 8 ? TAMANHO_IDENTIFICADOR_ANTIGO : TAMANHO_IDENTIFICADOR;
}

std::string gravarCabecalho(const TCabecalhoQWB& c) {
  std::string b(tamanhoCabecalho(c.versao), '\0');
  char* p = b.data();
  // Fields lie back to back without padding, so each offset is the previous one plus its width:
  // posicaoGrupos at 15 takes 8 bytes and totalGrupos starts at 23. Positions, counts and sizes
  // are written as given, none is computed here.
  gravarTexto(p + 0, 4, c.marcadorInicial);
  plat::writeLE<int16_t>(p + 4, c.versao);
  gravarTexto(p + 6, 5, c.sigla);
  plat::writeLE<int32_t>(p + 11, c.dataGeracao);
  plat::writeLE<int64_t>(p + 15, c.posicaoGrupos);
  plat::writeLE<int16_t>(p + 23, c.totalGrupos);
  plat::writeLE<int32_t>(p + 25, c.tamanhoGrupos);
  plat::writeLE<int64_t>(p + 29, c.posicaoIdentificadores);
  plat::writeLE<int32_t>(p + 37, c.tamanhoIdentificadores);
  plat::writeLE<int32_t>(p + 41, c.totalIdentificadores);
  plat::writeLE<int64_t>(p + 45, c.posicaoArquivos);
  plat::writeLE<int32_t>(p + 53, c.totalArquivos);
  plat::writeLE<int64_t>(p + 57, c.tamanhoArquivo);
  plat::writeLE<int64_t>(p + 65, c.totalCalculado);
  // Below version 6 the two flag bytes do not exist, so the final marker moves from 75 to 73 and
  // the header ends at 73 + 4 = 77.
  if (b.size() == TAMANHO_CABECALHO) {
    b[73] = static_cast<char>(c.contemMIQW);
    b[74] = static_cast<char>(c.contemCacheNfe);
    gravarTexto(p + 75, 4, c.marcadorFinal);
  } else {
    gravarTexto(p + 73, 4, c.marcadorFinal);
  }
  return b;
}

// Decodes without judging the values; a caller that skips validarArquivo, as lerGrupos does, has
// to check what it uses.
TCabecalhoQWB lerCabecalho(std::string_view b) {
  const char* p = b.data();
  TCabecalhoQWB c;
  c.marcadorInicial = lerTexto(p + 0, 4);
  c.versao = plat::readLE<int16_t>(p + 4);
  c.sigla = lerTexto(p + 6, 5);
  c.dataGeracao = plat::readLE<int32_t>(p + 11);
  c.posicaoGrupos = plat::readLE<int64_t>(p + 15);
  c.totalGrupos = plat::readLE<int16_t>(p + 23);
  c.tamanhoGrupos = plat::readLE<int32_t>(p + 25);
  c.posicaoIdentificadores = plat::readLE<int64_t>(p + 29);
  c.tamanhoIdentificadores = plat::readLE<int32_t>(p + 37);
  c.totalIdentificadores = plat::readLE<int32_t>(p + 41);
  c.posicaoArquivos = plat::readLE<int64_t>(p + 45);
  c.totalArquivos = plat::readLE<int32_t>(p + 53);
  c.tamanhoArquivo = plat::readLE<int64_t>(p + 57);
  c.totalCalculado = plat::readLE<int64_t>(p + 65);
  if (tamanhoCabecalho(c.versao) == TAMANHO_CABECALHO) {
    c.contemMIQW = static_cast<uint8_t>(p[73]);
    c.contemCacheNfe = static_cast<uint8_t>(p[74]);
    c.marcadorFinal = lerTexto(p + 75, 4);
  } else {
    c.contemMIQW = c.contemCacheNfe = 0;
    c.marcadorFinal = lerTexto(p + 73, 4);
  }
  return c;
}

TCabecalhoQWB validarArquivo(plat::File& arquivo, const std::string& siglaAtual) {
  std::string cabecalho;
  if (!lerCabecalhoBruto(arquivo, cabecalho)) erro("Erro lendo Header do arquivo.");
  const int64_t tamanhoArquivo = arquivo.size();
  std::string rodape;
  const auto n = static_cast<int64_t>(cabecalho.size());
  // The footer starts one header length before the end of the file; the size test comes first so
  // that this position cannot be negative.
  if (tamanhoArquivo < n || !lerEm(arquivo, rodape, cabecalho.size(), tamanhoArquivo - n))
    erro("Erro lendo Footer do arquivo.");
  // Once both copies are equal byte for byte, checking the fields of one covers the other.
  if (cabecalho != rodape) erro("Marcadores iniciais e finais estão incorretos.");
  const TCabecalhoQWB c = lerCabecalho(cabecalho);
  if (c.marcadorInicial != "QWB" || c.marcadorFinal != "QWB") erro("Marcador do Header do Arquivo está incorreto.");
  if (c.sigla != siglaAtual) erro("Backup não é do sistema atual.");
  // The length already follows from the version, so a 77-byte header can fail just the lower
  // limit, as version 0 does, and a 79-byte one just the upper, as version 9 does.
  const int16_t maxima = cabecalho.size() == TAMANHO_CABECALHO ? VERSAO_ATUAL : 5;
  if (c.versao < 1 || c.versao > maxima)
    erro("'Arquivo' contém indicador de versão inválido.: " + std::to_string(c.versao));
  // percorrerEntradas derives the end of the entries from this field, so it has to match the real
  // size.
  if (tamanhoArquivo != c.tamanhoArquivo) erro("Tamanho compactado, indicado no Header do arquivo é incorreto.");
  return c;
}

std::string paraUtf16LE(std::string_view utf8) {
  std::string out;
  auto unidade = [&](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  plat::utf8::forEach(utf8, [&](char32_t ch) {
    if (ch >= 0x10000) {
      // Characters from U+10000 up take two units. U+1F600 leaves v = 0xF600: the high ten bits
      // give 0xD83D, the low ten 0xDE00, and the bytes are 3D D8 00 DE.
      const uint32_t v = static_cast<uint32_t>(ch) - 0x10000;
      unidade(0xD800 + (v >> 10));
      unidade(0xDC00 + (v & 0x3FF));
    } else {
      unidade(static_cast<uint32_t>(ch));
    }
  });
  return out;
}

std::string deUtf16LE(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const uint32_t baixo = static_cast<unsigned char>(bytes[i]);
    // An odd last byte gets a zero high byte instead of a read past the end.
    const uint32_t alto = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    uint32_t u = baixo | (alto << 8);
    if (u == 0) break;
    // A pair needs four bytes, hence the test on i + 3 before the second unit is read.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t seguinte = static_cast<unsigned char>(bytes[i + 2]) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
      if (seguinte >= 0xDC00 && seguinte < 0xE000) {
        // The reverse of paraUtf16LE: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The extra step of 2 below skips the second unit, the loop's own step the first.
        u = 0x10000 + ((u - 0xD800) << 10) + (seguinte - 0xDC00);
        i += 2;
      }
    }
    // A joined pair is at least 0x10000 by now and is not affected. After a lone half, the next
    // unit is still read on its own.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;  // a lone half of a pair
    plat::utf8::append(out, static_cast<char32_t>(u));
  }
  return out;
}

// Names "A" and "BC" make 3 + 4 characters with their line ends, so 14 bytes; an empty list gives
// an empty table.
std::string gravarGrupos(const std::vector<std::string>& grupos) {
  std::string texto;
  for (const auto& g : grupos) texto += g + "\r\n";
  return paraUtf16LE(texto);
}

std::vector<std::string> lerGrupos(plat::File& arquivo) {
  std::string bytes;
  if (!lerCabecalhoBruto(arquivo, bytes)) erro("Erro lendo cabeçalho do arquivo.");
  const TCabecalhoQWB c = lerCabecalho(bytes);
  // Must precede the cast to size_t below, which would turn a negative size into a huge one.
  if (c.tamanhoGrupos < 0) erro("Falta de memória para carregar Grupos.");
  // A size beyond the end of the file could only give a short read: refuse it
  // before reserving memory for it.
  const int64_t resta = arquivo.size() - static_cast<int64_t>(bytes.size());
  if (c.tamanhoGrupos > resta) erro("Erro lendo Grupos do arquivo.");
  std::string tabela;
  // The handler takes bad_alloc alone, so the exception erro raises inside the block passes
  // through with its own message.
  try {
    if (!lerEm(arquivo, tabela, static_cast<std::size_t>(c.tamanhoGrupos), static_cast<int64_t>(bytes.size())))
      erro("Erro lendo Grupos do arquivo.");
  } catch (const std::bad_alloc&) {
    erro("Falta de memória para carregar Grupos.");
  }
  std::vector<std::string> grupos = plat::splitLines(deUtf16LE(tabela));
  // A negative totalGrupos converts to a huge size and therefore fails here too.
  if (grupos.size() != static_cast<std::size_t>(c.totalGrupos))
    erro("Diferença no Total de Grupos do arquivo. " + std::to_string(grupos.size()) + "<>" +
         std::to_string(c.totalGrupos));
  return grupos;
}

std::string gravarIdentificador(const TIdentificadorQWB& id, int16_t versao) {
  std::string b(tamanhoIdentificador(versao), '\0');
  plat::writeLE<int16_t>(b.data(), id.codigoGrupo);
  plat::writeLE<int16_t>(b.data() + 2, id.codigoEmpresa);
  // Version 8 stores cnpj and ignores cnpjNumero, older versions the reverse, so the caller fills
  // the one its version uses. Fourteen characters plus the NUL fill the 15-byte field.
  if (b.size() == TAMANHO_IDENTIFICADOR)
    gravarTexto(b.data() + 4, 15, plat::utf8::substr(id.cnpj, 0, 14));
  else
    plat::writeLE<double>(b.data() + 4, id.cnpjNumero);
  return b;
}

void lerIdentificadores(plat::File& arquivo, const TCabecalhoQWB& c, int grupo, std::vector<std::string>& codigos,
                        std::vector<std::string>& cnpjs) {
  codigos.clear();
  cnpjs.clear();
  const std::size_t tamanho = tamanhoIdentificador(c.versao);
  int64_t posicao = c.posicaoIdentificadores;
  std::string registro;
  // Record i lies at posicaoIdentificadores + i * tamanho; tamanhoIdentificadores is not
  // consulted. A zero or negative count reads nothing, which for a given group ends in the error
  // after the loop.
  for (int32_t i = 0; i < c.totalIdentificadores; ++i, posicao += static_cast<int64_t>(tamanho)) {
    if (!lerEm(arquivo, registro, tamanho, posicao)) erro("Erro lendo Identificadores das Empresas.");
    const int16_t codigoGrupo = plat::readLE<int16_t>(registro.data());
    const int16_t codigoEmpresa = plat::readLE<int16_t>(registro.data() + 2);
    // A code equal to the number of groups would point past the table.
    if (codigoGrupo < 0 || codigoGrupo >= c.totalGrupos)
      erro("Código do Grupo inválido nos Identificadores das Empresas.");
    if (codigoEmpresa < 0 || codigoEmpresa > 999) erro("Código da Empresa inválido nos Identificadores das Empresas.");
    std::string cnpj;
    if (tamanho == TAMANHO_IDENTIFICADOR) {
      cnpj = lerTexto(registro.data() + 4, 15);
    } else {
      const double numero = plat::readLE<double>(registro.data() + 4);
      if (numero < 0) erro("CNPJ inválido nos Identificadores das Empresas.");
      char texto[64];
      // Written without decimals or leading zeros: 123.0 becomes "123". A number too long for the
      // buffer gives an empty text.
      const auto r = std::to_chars(texto, texto + sizeof texto, numero, std::chars_format::fixed, 0);
      cnpj.assign(texto, r.ec == std::errc() ? r.ptr : texto);
    }
    if (grupo < 0) continue;
    if (codigoGrupo == grupo) {
      codigos.push_back(std::to_string(codigoEmpresa));
      cnpjs.push_back(cnpj);
    } else if (!codigos.empty()) {
      // Relies on a group's records being contiguous. Records after this point stay unchecked, so
      // a check of the whole block needs grupo -1.
      break;
    }
  }
  if (grupo >= 0 && codigos.empty()) erro("Nenhum Identificador de Empresa encontrado no Grupo informado.");
}

// Writes the fields unchecked. For percorrerEntradas to accept the entry, PosicaoInicial is this
// header's own offset and PosicaoInicialDados is that plus 49 plus tamanhoNome: 1000 and a 20-byte
// name give 1069.
std::string gravarCabecalhoArquivo(const TCabecalhoArquivoQWB& c) {
  std::string b(TAMANHO_CABECALHO_ARQUIVO, '\0');
  char* p = b.data();
  p[0] = '*';
  plat::writeLE<int16_t>(p + 1, c.codigoGrupo);
  plat::writeLE<int16_t>(p + 3, c.codigoEmpresa);
  plat::writeLE<int16_t>(p + 5, c.tamanhoNome);
  plat::writeLE<uint32_t>(p + 7, c.dataHora);
  plat::writeLE<uint32_t>(p + 11, c.atributos);
  p[15] = static_cast<char>(c.compactado);
  plat::writeLE<int64_t>(p + 16, c.PosicaoInicial);
  plat::writeLE<int64_t>(p + 24, c.PosicaoInicialDados);
  plat::writeLE<int64_t>(p + 32, c.TamanhoCompactado);
  plat::writeLE<int64_t>(p + 40, c.TamanhoDescompactado);
  p[48] = '*';
  return b;
}

TCabecalhoArquivoQWB lerCabecalhoArquivo(std::string_view b) {
  const char* p = b.data();
  if (p[0] != '*') erro("Marcador inicial do cabeçalho de arquivo inválido.");
  if (p[48] != '*') erro("Marcador final do cabeçalho de arquivo inválido.");
  TCabecalhoArquivoQWB c;
  c.codigoGrupo = plat::readLE<int16_t>(p + 1);
  c.codigoEmpresa = plat::readLE<int16_t>(p + 3);
  c.tamanhoNome = plat::readLE<int16_t>(p + 5);
  c.dataHora = plat::readLE<uint32_t>(p + 7);
  c.atributos = plat::readLE<uint32_t>(p + 11);
  c.compactado = static_cast<uint8_t>(p[15]);
  c.PosicaoInicial = plat::readLE<int64_t>(p + 16);
  c.PosicaoInicialDados = plat::readLE<int64_t>(p + 24);
  c.TamanhoCompactado = plat::readLE<int64_t>(p + 32);
  c.TamanhoDescompactado = plat::readLE<int64_t>(p + 40);
  // No upper limit against totalGrupos here, because entries outside the work groups carry the
  // codes 32765 to 32767.
  if (c.codigoGrupo < 0) erro("Código de Grupo inválido.");
  if (c.codigoEmpresa < 0 || c.codigoEmpresa > 999) erro("Código de Empresa inválido.");
  if (c.tamanhoNome < 1) erro("Tamanho do Nome inválido.");
  // Offset 0 belongs to the archive's header, so no entry or data can start there.
  if (c.PosicaoInicial < 1) erro("PosicaoInicial inválida.");
  if (c.PosicaoInicialDados < 1) erro("PosicaoInicialDados inválida.");
  if (c.TamanhoCompactado < 0) erro("TamanhoCompactado inválido.");
  if (c.TamanhoDescompactado < 0) erro("TamanhoDescompactado inválido.");
  return c;
}

std::string lerEntrada(plat::File& arquivo, int64_t posicao, TCabecalhoArquivoQWB& cabecalho) {
  std::string bytes;
  if (!lerEm(arquivo, bytes, TAMANHO_CABECALHO_ARQUIVO, posicao)) erro("Erro lendo cabeçalho do arquivo.");
  cabecalho = lerCabecalhoArquivo(bytes);
  std::string nome;
  // lerCabecalhoArquivo has already refused lengths below 1, so the cast cannot wrap. If the name
  // is short, cabecalho has already been overwritten when the exception leaves.
  if (!lerEm(arquivo, nome, static_cast<std::size_t>(cabecalho.tamanhoNome),
             posicao + static_cast<int64_t>(TAMANHO_CABECALHO_ARQUIVO)))
    erro("Erro lendo Nome do Arquivo.");
  return deUtf16LE(nome);
}

void percorrerEntradas(plat::File& arquivo, const TCabecalhoQWB& c, const VisitaEntrada& visitar) {
  constexpr auto tamanhoEntrada = static_cast<int64_t>(TAMANHO_CABECALHO_ARQUIVO);
  // The entries' area: from posicaoArquivos up to the footer. Sizes read from
  // the archive are compared by subtraction inside it, never added past it,
  // so a damaged 64-bit field cannot overflow.
  const auto tamanhoHeader = static_cast<int64_t>(tamanhoCabecalho(c.versao));
  // The footer is a copy of the header and has its length, so the entries end that far before the
  // end of the file.
  const int64_t fim = c.tamanhoArquivo - tamanhoHeader;
  const int64_t fimGrupos = tamanhoHeader + std::max<int32_t>(c.tamanhoGrupos, 0);
  // Clamping the start into the file keeps the sum far from overflow, as the count adds at most
  // about 41 thousand million bytes. Three version 8 records at 200 end at 200 + 3 * 19 = 257.
  const int64_t fimIdentificadores = std::clamp<int64_t>(c.posicaoIdentificadores, 0, std::max<int64_t>(fim, 0)) +
                                     static_cast<int64_t>(std::max<int32_t>(c.totalIdentificadores, 0)) *
                                         static_cast<int64_t>(tamanhoIdentificador(c.versao));
  // An overlap with either table is refused, while a gap before the first entry is accepted.
  if (c.posicaoArquivos < std::max(fimGrupos, fimIdentificadores) || c.posicaoArquivos > fim)
    erro("Posição dos Arquivos inválida.");
  // The test above ensured posicaoArquivos <= fim, so the difference is not negative. An area of
  // 120 bytes holds at most 120 / 50 = 2 entries.
  if (c.totalArquivos < 0 || c.totalArquivos > (fim - c.posicaoArquivos) / (tamanhoEntrada + 1))
    erro("Diferença no Total de Arquivos do arquivo.");
  int64_t posicao = c.posicaoArquivos;
  // Reused for every entry: a visitor that wants to keep the header copies it, because the next
  // round overwrites it.
  TCabecalhoArquivoQWB entrada;
  for (int32_t i = 0; i < c.totalArquivos; ++i) {
    // Checked again for each entry, since data of earlier ones may have used up the area the total
    // was measured against.
    if (fim - posicao < tamanhoEntrada + 1) erro("Diferença no Total de Arquivos do arquivo.");
    const std::string nome = lerEntrada(arquivo, posicao, entrada);
    if (entrada.PosicaoInicial != posicao) erro("PosicaoInicial inválida.");
    // tamanhoNome is at most 32767, so this sum stays small; whether it passes the footer is
    // tested next.
    const int64_t dados = posicao + tamanhoEntrada + entrada.tamanhoNome;
    if (entrada.PosicaoInicialDados != dados || dados > fim) erro("PosicaoInicialDados inválida.");
    if (entrada.TamanhoCompactado > fim - dados) erro("TamanhoCompactado inválido.");
    if (!visitar(posicao, entrada, nome)) return;
    // The compressed size is not negative, so each round advances by at least 50 bytes.
    posicao = dados + entrada.TamanhoCompactado;
  }
  // With no entries this demands that posicaoArquivos itself be the footer's start.
  if (posicao != fim) erro("Diferença no Total de Arquivos do arquivo.");
}

}  // namespace qwb
