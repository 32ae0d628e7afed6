#pragma once
// One data folder opened for the folder agreement with the desktop programs:
// its lock file EXCLUSIV.EXC, held open for the slots locked through it, and
// its user table USUARIOS.EXC.
//
// EXCLUSIV.EXC stays empty; slot k is the one-byte lock at offset k (beyond
// the end of the file). USUARIOS.EXC holds 3010 lines, line k naming the
// holder of slot k. Both are shared with the desktop programs, which lock
// bytes of the same file (the record engine's bytes u and 100 + u are
// presence slots of this numbering).
//
// The folder is a Windows-form text, as the engine keeps it; the files are
// reached through the process's path mapper and found without regard to case.
// Destroying the object closes the lock file, which drops every slot taken
// through it. One thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/File.h"

class TDiretorioAcessado {
 public:
  // Raises "Diretório informado não existe.: " + the folder when it does not
  // exist. Creates an empty EXCLUSIV.EXC when there is none and opens it
  // read-write, excluding nobody; a lock file that cannot be opened leaves the
  // object without a handle, and every slot then reads as held.
  explicit TDiretorioAcessado(const std::string& diretorio);
  TDiretorioAcessado(const TDiretorioAcessado&) = delete;
  TDiretorioAcessado& operator=(const TDiretorioAcessado&) = delete;

  // The folder with its trailing backslash.
  const std::string& getDiretorio() const { return fDiretorio; }
  // The lock file's descriptor; -1 when it could not be opened.
  int getHandle() const { return fHandle.fd(); }

  // Slot k, never waiting: bloquear takes it (false when anybody holds it or
  // there is no handle), desbloquear gives back one this object took, and
  // ocupado tells whether any other open (of this process or another) holds
  // it, taking nothing.
  bool bloquear(int32_t slot);
  void desbloquear(int32_t slot);
  bool ocupado(int32_t slot);

  // Writes `nome` at line k (1 to 3009; other slots are ignored) of
  // USUARIOS.EXC, growing the table to 3010 lines and rewriting it whole in
  // its encoding (Windows-1252 unless a byte-order mark says otherwise).
  // Raises plat::Exception when the table cannot be read or written.
  void gravarNomeUsuario(int32_t slot, const std::string& nome);
  // Line k of USUARIOS.EXC; empty outside 1 to 3009 or when there is no such
  // line or file.
  std::string lerNomeUsuario(int32_t slot);

 private:
  void abrirArquivoExclusividade();
  std::string caminhoLocal(const std::string& nomeArquivo) const;

  plat::File fHandle;
  std::vector<std::string> fUsuarios;
  std::string fDiretorio;
};
