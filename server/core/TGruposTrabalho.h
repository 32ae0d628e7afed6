#pragma once
// What the work-group dialog (TfrmSelecionaGrupo) knows without a window: the
// work groups under a desktop system's folder (its sub-folders but SISTEMA),
// their order by name or newest first, the operator's order preference and
// the folder INICIAL made when there is no group.
//
// Folders are given and answered in the form the caller uses (Windows form,
// mapped by the process's plat::PathMapper, or local), ending with their
// separator. Main thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TGruposTrabalho {
 public:
  // The parent of a folder, with its separator: "C:\S\EFQW\INICIAL\" gives
  // "C:\S\EFQW\".
  static std::string pastaPai(std::string_view pasta);

  // One entry per group under `pasta`, sorted: the folder's last-write
  // moment as yyyymmddhh:mm:ss, "|", the folder name in upper case. Newer
  // folders sort after older ones.
  static std::vector<std::string> listarPorData(const std::string& pasta);
  // The names of the list box: alphabetical, or newest first.
  static std::vector<std::string> itens(const std::vector<std::string>& porData, bool alfabetica);

  // Creates pasta + "INICIAL" (a failure is not reported) and answers it
  // with its separator.
  static std::string criarInicial(const std::string& pasta);
  // pasta + grupo + the folder's separator. The group may come from a
  // client: one that is not a single plain folder name (plat::isPlainName)
  // throws plat::Exception, so it never reaches a path.
  static std::string caminhoGrupo(const std::string& pasta, std::string_view grupo);

  // The order button is offered only on the maker's own machines, marked by
  // the file "C:\inst_interno.qw".
  static bool ordemPermitida();

  // The operator's order preference, kept in a small settings file of the
  // user ([QW] OrdemAlfabetica): $XDG_CONFIG_HOME/vorn/preferencias.ini, or
  // ~/.config/vorn/preferencias.ini, unless set. Reading answers `atual`
  // when the file or the value is missing or unreadable; writing errors are
  // ignored.
  static void setArquivoPreferencias(std::filesystem::path arquivo);
  static std::filesystem::path arquivoPreferencias();
  static bool lerOrdemAlfabetica(bool atual);
  static void gravarOrdemAlfabetica(bool alfabetica);
};
