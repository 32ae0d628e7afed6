#pragma once
// The server's side of the folder agreement with the desktop programs
// (TDiretorioAcessado): before the archive engine copies a work-group folder,
// or restores into one, it takes the folder's exclusive slot while nobody else
// is in it, and keeps the desktop programs out until it lets go.
//
// Slots of a folder, as bytes of its EXCLUSIV.EXC:
//   1 to 1009      presence: listed as "Usuários Acessados:"
//   2001 to 3009   exclusive use, listed as "Usuário Bloqueando: "
//   n + 200        the exclusive slot of this object's user slot n (1201 for
//                  the server's 1001), in neither listed range
// Any held byte from 1 to 3009 but the object's own user slot counts as
// somebody else in the folder.
//
// Folders are Windows-form texts ending in a backslash. An object and the
// folders it holds belong to one thread at a time; destroying it closes every
// folder it holds, which drops their locks.
#include <cstdint>
#include <string>
#include <vector>

#include "server/model/TListaGenerica.h"
#include "server/tasks/maintenance/TDiretorioAcessado.h"

class TControleAcesso {
 public:
  TControleAcesso() = default;
  virtual ~TControleAcesso() = default;
  TControleAcesso(const TControleAcesso&) = delete;
  TControleAcesso& operator=(const TControleAcesso&) = delete;

  // The user slot n and with it the exclusive slot n + 200; before any
  // acquisition.
  void definirUsuario(int32_t usuario);
  // The name written at the exclusive slot's line of USUARIOS.EXC (trimmed;
  // nomeUsuarioPadrao when empty), now in every folder held and later in every
  // folder taken.
  void setNomeUsuario(const std::string& nome);
  virtual std::string nomeUsuarioPadrao() const { return {}; }
  // When set every acquisition succeeds and nothing is locked or written.
  void setSemControle(bool semControle) { fSemControle = semControle; }
  bool getSemControle() const { return fSemControle; }

  // Whether this object holds the folder (the text compared exactly).
  bool possuiAcessoExclusivo(const std::string& pasta) const;
  // Takes the folder's exclusive slot unless somebody else is in it (false)
  // or this object holds it already (true, nothing taken again). Raises the
  // missing-folder message of TDiretorioAcessado, and the table's errors (the
  // slot then let go).
  bool obterAcessoExclusivo(const std::string& pasta);
  // Lets go of a folder this object holds; nothing for another.
  void liberarAcessoExclusivo(const std::string& pasta);
  // Whether any slot from 1 to 3009 but this object's user slot is held.
  bool existeOutroUsuario(TDiretorioAcessado& diretorio) const;
  // Who is in the folder: "Usuário Bloqueando: " + the first held exclusive
  // slot and its name, then "Usuários Acessados:" and each held presence slot
  // ("k - name"); only the parts that apply, possibly nothing.
  std::vector<std::string> listarUsuarios(const std::string& pasta) const;

  int32_t getUsuario() const { return fUsuario; }
  int32_t getUsuarioExclusivo() const { return fUsuarioExclusivo; }
  const std::string& getNomeUsuario() const { return fNomeUsuario; }

 private:
  int32_t fUsuario = 0;
  int32_t fUsuarioExclusivo = 0;
  bool fSemControle = false;
  std::string fNomeUsuario;
  TListaGenerica<TDiretorioAcessado> fDiretoriosExclusivos;
};
