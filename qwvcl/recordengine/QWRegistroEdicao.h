#pragma once
// The multi-user edit registry: QWDB.QDB in the main folder, a Windows-1252
// text file in which every user's program registers the records it is editing,
// so that a second user who tries to edit or delete one is told who holds it.
// Also the per-user list of pending file deletions (__EXIN<user>.QD). Line
// layouts are in FORMAT.md.
//
// These are the data source's registry operations; the cursor passes what it
// knows of itself in a ContextoRegistroEdicao. They read the user and the main
// folder from vg (the calling thread's folder). Every change opens QWDB.QDB
// with all other access denied, so changes by all programs are serialised.
// Thread-safe.
#include <string>
#include <vector>

struct ContextoRegistroEdicao {
  bool atualizaControles = true;  // the data source's control-update switch
  bool Controles = false;         // the data source drives bound controls
  bool usaRegistro = true;        // the data source's registry switch
  std::string classeDono;         // class name of the owner ("TCadPad1" forms only)
  std::string nomeDono;           // component name of the owner
  std::string arquivoDados;       // full name of the data file, as composed
};

class QWRegistroEdicao {
 public:
  // record >= 0: applies (aplicar) or releases this user's entry for the
  // record; -2: removes every entry of this user; -1: nothing. Throws
  // "Usuário '<NOME>' está editando este registro." or "Outro usuário está
  // editando este registro." when another user holds the record (the file is
  // rewritten first), and the texts of a registry file held by others for 15
  // tries 1 second apart.
  static void VerificaAplicaBloqueioRegistroCorrente(const ContextoRegistroEdicao& ds, bool aplicar, int registro);
  // The name field (50 characters, untrimmed) and user number of the entry
  // that registers the record through any form; empty and 0 when none.
  static std::string UsuarioEditReg(const ContextoRegistroEdicao& ds, int registro, int& usuario);

  // The key of a record: the data file's name without the main folder (in the
  // desktop programs' form, with backslashes), the record number and, when
  // `comDono`, ";" and the owner's name. Windows-1252 bytes.
  static std::string chaveRegistro(const ContextoRegistroEdicao& ds, int registro, bool comDono);
  // The first 55 columns of this user's lines: "%05d" and the name in 50
  // columns (the user name, else the computer name), Windows-1252 bytes.
  static std::string cabecalhoUsuario();
};

// The process-wide list of files whose deletion failed; the program tries
// them again when it starts.
class QWExclusoesPendentes {
 public:
  // DiretorioPrincipal + "__EXIN" + NumeroUsuario + ".QD".
  static std::string nomeArquivo();
  // Reads the file (missing: an empty list).
  static void carregar();
  static void adicionar(const std::string& arquivo);
  // Deletes every listed file; keeps those that are still present.
  static void excluirPendentes();
  static std::vector<std::string> lista();
  static void limpar();
  // Writes the list to the file, 10 tries 500 ms apart; after the last the
  // failure is shown as a notice and the program goes on.
  static void GravaTSDel();
};
