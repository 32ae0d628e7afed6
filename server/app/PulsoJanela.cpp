/*
 * Publishes the heartbeat in two steps, so the file being read is never one still being written:
 * the text goes to a first file, which is then renamed over the second. pulsarJanela wraps this
 * for periodic calls and turns exceptions into a log warning.
 */
#include "server/app/PulsoJanela.h"

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"

std::string textoPulso(plat::TDateTime agora) { return plat::floatToStr(agora); }

void gravarPulsoJanela(const std::filesystem::path& pasta, plat::TDateTime agora) {
  const auto gravar = pasta / "UIExecucao_gravar.txt";
  const auto intermediario = pasta / "UIExecucao_intermediario.txt";
  {
    std::ofstream out(gravar, std::ios::binary | std::ios::trunc);
    out << textoPulso(agora) << "\r\n";
    // Closing flushes the buffer, so a full disk shows in the stream state only after this;
    // testing earlier could miss it.
    out.close();
    if (!out) throw plat::Exception("Não foi possível gravar o arquivo " + gravar.string());
  }
  std::error_code ec;
  std::filesystem::remove(intermediario, ec);
  std::filesystem::rename(gravar, intermediario, ec);
}

bool pulsarJanela(const std::filesystem::path& pasta, plat::TDateTime agora, bool& avisado) {
  try {
    gravarPulsoJanela(pasta, agora);
    avisado = false;
    return true;
  } catch (const std::exception& e) {
    // Only the first failure in a row is logged; the next success clears avisado and rearms the
    // warning.
    if (!avisado) plat::ui::log(plat::ui::LogLevel::Warning, std::string("Pulso da janela não gravado: ") + e.what());
    avisado = true;
    return false;
  }
}

void apagarPulsoJanela(const std::filesystem::path& pasta) {
  std::error_code ec;
  std::filesystem::remove(pasta / "UIExecucao_gravar.txt", ec);
  std::filesystem::remove(pasta / "UIExecucao_intermediario.txt", ec);
}
