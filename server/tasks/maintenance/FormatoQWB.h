#pragma once
// The .QWB archive as bytes (FORMAT.md beside this file): the header and its
// copy at the end, the groups table, the company identifiers and the entry
// header, packed and little-endian, written and read field by field. The
// writer and the reader of the archive engine (TQWBBase) build on these; so do
// the checks of an archive chosen for a restore.
//
// Texts here are UTF-8; the fixed single-byte fields travel as Windows-1252
// and the names as UTF-16LE. Every refusal raises plat::Exception with the
// message the desktop programs show for it. Reads are positioned: the
// handle's position never moves. Nothing here keeps state: any thread may call
// these on its own archive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class File;
}

namespace qwb {

inline constexpr int16_t VERSAO_ATUAL = 8;
inline constexpr std::size_t TAMANHO_CABECALHO = 79;         // versions 6 to 8
inline constexpr std::size_t TAMANHO_CABECALHO_ANTIGO = 77;  // versions 1 to 5
inline constexpr std::size_t TAMANHO_CABECALHO_ARQUIVO = 49;
inline constexpr std::size_t TAMANHO_IDENTIFICADOR = 19;         // version 8
inline constexpr std::size_t TAMANHO_IDENTIFICADOR_ANTIGO = 12;  // versions 1 to 7
// Group codes of entries that belong to no work group.
inline constexpr int16_t GRUPO_DADOS_GERAIS = 32765;
inline constexpr int16_t GRUPO_CACHE_NFE = 32766;
inline constexpr int16_t GRUPO_MIQW = 32767;

// The header's fields. Texts are what the fixed fields hold up to their NUL.
struct TCabecalhoQWB {
  std::string marcadorInicial = "QWB";
  int16_t versao = VERSAO_ATUAL;
  std::string sigla;
  int32_t dataGeracao = 0;  // YYYYMMDD
  int64_t posicaoGrupos = 0;
  int16_t totalGrupos = 0;
  int32_t tamanhoGrupos = 0;
  int64_t posicaoIdentificadores = 0;
  int32_t tamanhoIdentificadores = 0;
  int32_t totalIdentificadores = 0;
  int64_t posicaoArquivos = 0;
  int32_t totalArquivos = 0;
  int64_t tamanhoArquivo = 0;
  int64_t totalCalculado = 0;
  uint8_t contemMIQW = 0;      // not stored in versions 1 to 5
  uint8_t contemCacheNfe = 0;  // not stored in versions 1 to 5
  std::string marcadorFinal = "QWB";
};

// The header's size for a version: 77 bytes below 6, 79 from 6 on.
std::size_t tamanhoCabecalho(int16_t versao);
// The identifier record's size for a version: 19 bytes in 8, 12 below.
std::size_t tamanhoIdentificador(int16_t versao);

// The header's bytes in the form of its version (77 or 79). Texts longer than
// their field are cut so that the NUL always fits.
std::string gravarCabecalho(const TCabecalhoQWB& cabecalho);
// The fields of a header; `bytes` holds at least tamanhoCabecalho of the
// version found at offset 4 (which needs 6 bytes).
TCabecalhoQWB lerCabecalho(std::string_view bytes);

// Validates an archive opened for reading against the system `siglaAtual`
// (upper case) and answers its header: header and footer read and equal,
// markers, system, version and size, in that order, the first failure raising
// its message.
TCabecalhoQWB validarArquivo(plat::File& arquivo, const std::string& siglaAtual);

// Names as UTF-16LE without terminator, and back (the back conversion stops at
// a NUL character; an odd last byte counts as a character of its own).
std::string paraUtf16LE(std::string_view utf8);
std::string deUtf16LE(std::string_view bytes);

// The groups table: each name followed by CR LF, in UTF-16LE. Its size is
// tamanhoGrupos.
std::string gravarGrupos(const std::vector<std::string>& grupos);
// Reads the header again and the groups table right after it, and answers the
// names (the count checked against totalGrupos).
std::vector<std::string> lerGrupos(plat::File& arquivo);

// One identifier record. The CNPJ is text (version 8) or the number older
// versions stored; the reader answers both as text.
struct TIdentificadorQWB {
  int16_t codigoGrupo = 0;
  int16_t codigoEmpresa = 0;
  std::string cnpj;         // version 8: at most 14 characters
  double cnpjNumero = 0.0;  // versions 1 to 7
};
// The record in the form of `versao` (19 bytes for 8, else 12).
std::string gravarIdentificador(const TIdentificadorQWB& identificador, int16_t versao);

// Reads the identifier block described by `cabecalho`, checking each record.
// With `grupo` -1 every record is read and checked and nothing is collected;
// otherwise the records of that group are collected into `codigos` (company
// code as decimal text) and `cnpjs` (the CNPJ as text; older versions' number
// without decimals) and the reading stops at the first record of another
// group after them, raising when the group has none. The lists are emptied
// first.
void lerIdentificadores(plat::File& arquivo, const TCabecalhoQWB& cabecalho, int grupo,
                        std::vector<std::string>& codigos, std::vector<std::string>& cnpjs);

// The 49-byte entry header before each file's name and data.
struct TCabecalhoArquivoQWB {
  int16_t codigoGrupo = 0;
  int16_t codigoEmpresa = 0;
  int16_t tamanhoNome = 0;  // bytes of the UTF-16LE name
  uint32_t dataHora = 0;    // DOS date (high word) and time (low word), local
  uint32_t atributos = 0;   // Windows attribute bits
  uint8_t compactado = 0;   // 1: imploded; 0: stored as is
  int64_t PosicaoInicial = 0;
  int64_t PosicaoInicialDados = 0;
  int64_t TamanhoCompactado = 0;
  int64_t TamanhoDescompactado = 0;
};
std::string gravarCabecalhoArquivo(const TCabecalhoArquivoQWB& cabecalho);
// Checks the 49 bytes (markers and fields, in the order the desktop programs
// check them) and answers the fields; `bytes` holds at least 49.
TCabecalhoArquivoQWB lerCabecalhoArquivo(std::string_view bytes);
// Reads and checks the entry header at `posicao` into `cabecalho` and answers
// the name after it ("Erro lendo cabeçalho do arquivo." or "Erro lendo Nome do
// Arquivo." when short).
std::string lerEntrada(plat::File& arquivo, int64_t posicao, TCabecalhoArquivoQWB& cabecalho);

// Walks the entries of an archive whose header validarArquivo answered, in
// file order, and refuses any that break the layout: the first entry after
// the groups table and the identifier block, each one where the previous
// one's data end, its data right after its name, its data before the footer,
// and the footer right after the last one. A totalArquivos the entries' area
// cannot hold (an entry takes at least 50 bytes) is refused before any entry
// is read, so a damaged count neither loops nor fills memory. `visitar` gets
// each entry's position, header and name once it passed its checks and
// answers false to stop the walk there (the end is then not checked). The
// first failure raises its message.
using VisitaEntrada =
    std::function<bool(int64_t posicao, const TCabecalhoArquivoQWB& cabecalho, const std::string& nome)>;
void percorrerEntradas(plat::File& arquivo, const TCabecalhoQWB& cabecalho, const VisitaEntrada& visitar);

}  // namespace qwb
