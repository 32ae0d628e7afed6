/*
 * Loads the government tables' structure files at program start, from the "estruturas" folder and
 * an optional substitute folder named in conf.ini.
 */
#include "server/tasks/government/EstruturasGoverno.h"

#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"
#include "qwvcl/recordengine/QWEstruturas.h"

namespace fs = std::filesystem;

const std::vector<std::string>& nomesEstruturasGoverno() {
  static const std::vector<std::string> nomes{"ESOCLOG", "LOGREINF", "PNESOC", "PNLREINF", "INIESOC"};
  return nomes;
}

void carregarEstruturasGoverno(const fs::path& pastaPrograma) {
  const plat::IniFile ini(pastaPrograma / "conf.ini");
  const std::string substituta = plat::trim(ini.readString("VORN", "PastaEstruturas", ""));
  // Stays empty when the setting is blank, and is then passed on as an empty text, meaning no
  // substitute folder.
  fs::path pasta;
  if (!substituta.empty()) {
    pasta = substituta;
    if (pasta.is_relative()) pasta = pastaPrograma / pasta;
  }
  setAceitarEstruturasNaoConfirmadas(ini.readBool("VORN", "AceitarEstruturasNaoConfirmadas", false));
  carregarEstruturas(nomesEstruturasGoverno(), (pastaPrograma / "estruturas").string(), pasta.string());
}
