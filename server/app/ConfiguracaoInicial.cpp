/*
 * Loads the start-up settings in sequence: the certificate password into the global vg, then the
 * conf.ini values into the launcher, the path mapper and the scrambling tables. Errors in the
 * first two steps are logged and swallowed, while one from loading the tables reaches the caller.
 */
#include "server/app/ConfiguracaoInicial.h"

#include <exception>
#include <string>

#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace fs = std::filesystem;

namespace {

void logarErro(const std::exception& e) { plat::ui::log(plat::ui::LogLevel::Error, e.what()); }

std::string lerSenhaCertificado() {
  try {
    return plat::secrets::get("senha_certificado").value_or("");
  } catch (const std::exception& e) {
    logarErro(e);
    return {};
  }
}

}  // namespace

void carregarConfiguracaoInicial(const fs::path& pastaPrograma) {
  vg.SenhaCertificado = lerSenhaCertificado();

  const plat::IniFile ini(pastaPrograma / "conf.ini");
  std::string tabela;
  // The table name is read before the drive list is parsed, so a drive list that throws still
  // leaves tabela filled for the load below.
  try {
    plat::ProgramLauncher::setWindowsCommandPrefix(ini.readString("VORN", "PrefixoProgramasWindows", ""));
    tabela = plat::trim(ini.readString(kSecaoTabelaEmbaralhamento, kChaveTabelaEmbaralhamento, ""));
    plat::PathMapper::setGlobal(plat::PathMapper::fromSetting(ini.readString("VORN", "Unidades", "")));
  } catch (const std::exception& e) {
    logarErro(e);
  }

  // The tables this reading names, never those of an earlier one: without
  // the setting, or with a file refused, the built-in ones.
  usarTabelasEmbaralhamentoPadrao();
  // Outside the try on purpose of control flow: an exception here ends the start. A value such as
  // "tab.dat" becomes pastaPrograma/tab.dat, and an absolute path is used unchanged.
  if (!tabela.empty()) {
    fs::path arquivo(tabela);
    if (arquivo.is_relative()) arquivo = pastaPrograma / arquivo;
    carregarTabelasEmbaralhamento(arquivo.string());
  }
}
