#pragma once
// Record scrambling. The desktop programs may store records scrambled; every
// record read from a data file passes through DesembaralhaRegistro, which
// leaves a plain record (lead byte '*') unchanged and turns a scrambled one
// back into the plain layout, checking it. EmbaralhaRegistro scrambles a plain
// record; the server programs never call it when they write (their tables
// never set EmbaralhaRegistros).
//
// Both work in place, are table-driven and allocate nothing except in the
// failure messages. The tables are the engine's own (data/embaralhamento.tab,
// built in); an installation may replace them with the desktop programs'
// tables through a table file (carregarTabelasEmbaralhamento), which is
// accepted only when it passes the same check the built-in tables pass.
// Thread-safe; install replacement tables once at start-up, before threads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TabelasEmbaralhamento {
  static constexpr std::size_t kTamanhoArquivo = 132132;
  static constexpr int kPassos = 25;
  static constexpr int kLinhas = 256;

  std::array<uint8_t, 256> chave;                            // cursor position -> row
  std::array<int8_t, kPassos> passos;                        // cursor steps
  int retorno = 256;                                         // what the cursor loses past position 255
  int limite = 0;                                            // check bound B
  std::array<uint8_t, 256> fim;                              // lead value -> end check byte
  std::array<std::array<uint8_t, 256>, kLinhas + 1> direta;  // row 256 is the marker row
  std::array<std::array<uint8_t, 256>, kLinhas + 1> inversa;

  // Reads and checks the file form (FORMAT.md). Empty when accepted, else the
  // reason in Portuguese; `saida` is filled only when accepted.
  static std::string ler(const unsigned char* dados, std::size_t tamanho, TabelasEmbaralhamento& saida);
};

// The setting that names a replacement table file: key TabelaEmbaralhamento of
// section VORN in conf.ini. Empty or absent: the built-in tables. A program
// reads it at start-up, before threads start, and passes a non-empty value to
// carregarTabelasEmbaralhamento; a refusal ends the start-up with its message.
inline constexpr const char* kSecaoTabelaEmbaralhamento = "VORN";
inline constexpr const char* kChaveTabelaEmbaralhamento = "TabelaEmbaralhamento";

// The tables in use: the built-in ones until carregarTabelasEmbaralhamento
// replaces them.
const TabelasEmbaralhamento& tabelasEmbaralhamento();
const TabelasEmbaralhamento& tabelasEmbaralhamentoPadrao();
// Reads, checks and installs a table file. Throws plat::Exception
// "Tabela de embaralhamento inválida em '<arquivo>': <motivo>" when the file
// cannot be read or fails the check; the tables in use then stay as they were
// and the program must not go on.
void carregarTabelasEmbaralhamento(const std::string& arquivo);
// Puts the built-in tables back in use (a new reading of the settings
// starts from them). Before threads start, as the loading.
void usarTabelasEmbaralhamentoPadrao();

// Scrambles a plain record of n bytes in place; any other buffer is left as it
// is. Never fails.
void EmbaralhaRegistro(uint8_t* registro, int n);
// Unscrambles in place; a plain record is left as it is. Throws the fatal
// engine errors "...Código(44)..." (end byte does not match the lead byte; the
// buffer is unchanged) and "...Código(55)" (the check value does not match;
// the buffer must not be used). `contexto` ends the Código(44) message.
void DesembaralhaRegistro(uint8_t* registro, int n, const std::string& contexto);
