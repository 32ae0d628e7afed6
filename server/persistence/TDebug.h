#pragma once
// The debug trace of a program: daily text files in the folder "debug" beside
// the executable, written only when that folder exists when the program
// starts. One object per process (the global Debug, owned by TDMRecursosDB).
// Files are named after the program and the moment they were begun
// ("DireruziVorn_15.12.2026_08.05.09.txt"); lines read "hh:nn:ss | text",
// in Windows-1252 with CR LF. Files older than 30 days are deleted at start,
// the age counted from today or from the day of the newest file of an
// earlier run when that is before today (a clock set ahead at the start
// deletes no more than the right clock would).
//
// Nothing here ever throws: a trace that cannot be written is lost, and a line
// is in the file whole or not at all (a write that fails half-way, on a full
// disk, is taken back). gravarLinha may be called from any thread.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

class TDebug {
 public:
  using Relogio = std::function<plat::TDateTime()>;

  // The folder of the running executable and its name.
  TDebug();
  // For a given folder and program name, with a clock (tests move time).
  TDebug(std::filesystem::path pastaExecutavel, std::string nomePrograma, Relogio relogio = plat::now);

  // True when the whole line is in the file.
  bool gravarLinha(std::string_view texto);

  bool habilitado() const { return fHabilitado; }
  std::filesystem::path arquivoAtual() const;

 private:
  void criarArquivo();
  void limparAntigos();

  std::filesystem::path fPasta;
  std::string fNomePrograma;
  Relogio fRelogio;
  std::filesystem::path fArquivo;
  plat::TDateTime fData = 0;
  bool fHabilitado = false;
  mutable std::mutex fSecaoCritica;
};

// The process's debug trace; null before TDMRecursosDB creates it.
extern TDebug* Debug;
