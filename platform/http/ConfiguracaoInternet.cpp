/*
 * Keeps one process-wide settings value behind a mutex. Start-up reads conf.ini into a separate
 * value and then stores it, and each later reader gets its own copy.
 */
#include "platform/http/ConfiguracaoInternet.h"

#include <mutex>

#include "platform/base/Program.h"
#include "platform/http/HttpClient.h"
#include "platform/ini/IniFile.h"

namespace {

std::mutex guarda;

ConfiguracaoInternet& atual() {
  // Built on first use, so a value stored by configurarInternet replaces this default. Callers
  // hold guarda while they use the reference.
  static ConfiguracaoInternet configuracao = [] {
    ConfiguracaoInternet c;
    c.pastaPrograma = plat::programFolder();
    return c;
  }();
  return configuracao;
}

std::chrono::milliseconds segundos(const plat::IniFile& ini, const char* chave, int padrao) {
  // Zero and negative values fall back as well: -5 with a padrao of 30 gives 30000 ms.
  const int valor = ini.readInteger("INTERNET", chave, padrao);
  return std::chrono::seconds(valor > 0 ? valor : padrao);
}

}  // namespace

ConfiguracaoInternet lerConfiguracaoInternet(const std::filesystem::path& pastaPrograma) {
  const plat::IniFile ini(pastaPrograma / "conf.ini", plat::IniFile::Mode::InMemory);
  ConfiguracaoInternet c;
  c.pastaPrograma = pastaPrograma;
  c.tempoLimiteConexao = segundos(ini, "TempoLimiteConexao", 30);
  c.tempoLimiteSilencio = segundos(ini, "TempoLimiteSilencio", 300);
  const std::filesystem::path pasta = ini.readString("CERTIFICADOS", "PastaConfianca", "");
  if (!pasta.empty()) {
    c.confianca =
        std::make_shared<plat::http::TrustedCertificates>(pasta.is_absolute() ? pasta : pastaPrograma / pasta);
  }
  return c;
}

void configurarInternet(ConfiguracaoInternet configuracao) {
  std::lock_guard trava(guarda);
  atual() = std::move(configuracao);
}

ConfiguracaoInternet configuracaoInternet() {
  std::lock_guard trava(guarda);
  // The copy is made before the lock is released, so a later configurarInternet cannot change it.
  return atual();
}
