#include "server/app/PulsoJanela.h"

#include <cstdio>
#include <fstream>

#include "platform/base/Exception.h"

std::string textoPulso(plat::TDateTime agora) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.15G", static_cast<double>(agora));
  std::string s = texto;
  for (auto& c : s)
    if (c == '.') c = ',';
  return s;
}

void gravarPulsoJanela(const std::filesystem::path& pasta, plat::TDateTime agora) {
  const auto gravar = pasta / "UIExecucao_gravar.txt";
  const auto intermediario = pasta / "UIExecucao_intermediario.txt";
  {
    std::ofstream out(gravar, std::ios::binary | std::ios::trunc);
    out << textoPulso(agora) << "\r\n";
    out.close();
    if (!out) throw plat::Exception("Não foi possível gravar o arquivo " + gravar.string());
  }
  std::error_code ec;
  std::filesystem::remove(intermediario, ec);
  std::filesystem::rename(gravar, intermediario, ec);
}

void apagarPulsoJanela(const std::filesystem::path& pasta) {
  std::error_code ec;
  std::filesystem::remove(pasta / "UIExecucao_gravar.txt", ec);
  std::filesystem::remove(pasta / "UIExecucao_intermediario.txt", ec);
}
