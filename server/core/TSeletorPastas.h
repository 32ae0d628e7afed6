#pragma once
// The client program's folder and file pickers on the server's disks. The
// client names paths in the Windows form ("C:\QWSFTW\EFQW"); each drive is a
// folder of this server through plat::PathMapper, and only the configured
// roots may be browsed:
// - conf.ini beside the server, section SELETOR_PASTAS, key Raizes: folders
//   in the Windows form separated by ';';
// - without that key: the systems folder of the task settings and, when set,
//   the folder of the key PastaBackup of the same section.
// A folder inside a root is listed as it is; a folder on the way to a root
// (the drive itself, say) lists only the sub-folders that lead to a root; any
// other folder is refused with plat::Exception. Symbolic links are followed
// before the test, so none leads out of a root.
//
// Sub-folders whose name starts with '.' count as hidden and are never
// listed; files are listed whatever their name. Entries come in name order.
// Stateless apart from its roots; used by one thread.

#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "server/model/ModeloJson.h"

class TSeletorPastas {
 public:
  TSeletorPastas(std::vector<std::string> raizes, plat::PathMapper mapeador);

  // The roots that conf.ini (in `pastaPrograma`) configures, the systems
  // folder `pastaSistemas` (Windows form) by default.
  static std::vector<std::string> raizesConfiguradas(const std::string& pastaPrograma,
                                                     const std::string& pastaSistemas);

  // {"unidades": [{"nome": "C:", "nivel": "0"}...], "pastas": [...]}: the
  // drives that hold a root; the path's components (nivel from "0") and its
  // sub-folders (the path's text removed from their full path, nivel the
  // number of components); "pastas" empty when the folder does not exist.
  mjson::JsonPtr getPastas(const std::string& caminho) const;
  // {"arquivos": [...]}: the names of the files directly in "caminho" (its
  // text removed from their full path) whose extension, dot included, equals
  // a filter of "filtro" without regard to case, once per filter (all files
  // when "filtro" is empty). Empty when the folder does not exist.
  mjson::JsonPtr getArquivos(const mjson::Json& json) const;
  // Whether the path (Windows form) lies inside a root, links resolved: the
  // test of every path the client names for the server to write to.
  bool dentroDasRaizes(const std::string& caminho) const { return acesso(caminho) == Acesso::Dentro; }

 private:
  enum class Acesso { Dentro, Caminho, Fora };
  Acesso acesso(const std::string& caminho) const;

  std::vector<std::string> fRaizes;
  plat::PathMapper fMapeador;
};
