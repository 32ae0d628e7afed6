/*
 * Gives the report upload its settings, either those set by the program or those read from
 * conf.ini. Set values replace the file as a whole, with no mixing field by field, and one mutex
 * guards them.
 */
#include "qwvcl/report/ConfiguracaoEnvioRelatorio.h"

#include <mutex>

#include "platform/base/Program.h"
#include "platform/ini/IniFile.h"

namespace {

std::mutex mutexConfiguracao;
std::optional<ConfiguracaoEnvioRelatorio>& configuracaoDefinida() {
  static std::optional<ConfiguracaoEnvioRelatorio> c;
  return c;
}

}  // namespace

ConfiguracaoEnvioRelatorio lerConfiguracaoEnvioRelatorio(const std::filesystem::path& confIni) {
  const plat::IniFile ini(confIni);
  // The values fill the struct by position, so their order must follow its field declarations.
  return {ini.readString("RELATORIOS", "HostFtpServicoEnvio", ""), ini.readString("RELATORIOS", "SiteServicoEnvio", ""),
          ini.readString("RELATORIOS", "ProdutoEMail", ""), ini.readString("RELATORIOS", "ProgramaVisualizador", ""),
          ini.readString("RELATORIOS", "EnderecoVisualizador", "")};
}

void configurarEnvioRelatorio(std::optional<ConfiguracaoEnvioRelatorio> configuracao) {
  std::lock_guard<std::mutex> l(mutexConfiguracao);
  // An empty optional drops the set values and brings conf.ini back.
  configuracaoDefinida() = std::move(configuracao);
}

ConfiguracaoEnvioRelatorio configuracaoEnvioRelatorio() {
  {
    std::lock_guard<std::mutex> l(mutexConfiguracao);
    // Copied out while the lock is held; the braces release it before the file is read.
    if (configuracaoDefinida()) return *configuracaoDefinida();
  }
  return lerConfiguracaoEnvioRelatorio(plat::programFolder() / "conf.ini");
}
