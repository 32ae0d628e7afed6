#include "server/app/NivelConsole.h"

plat::ui::LogLevel nivelConsole(std::string_view tipo) {
  // The grid colours by the same words (yellow for "Erro", aqua for DEBUG).
  if (tipo.find("DEBUG") != std::string_view::npos) return plat::ui::LogLevel::Debug;
  if (tipo.find("Erro") != std::string_view::npos) return plat::ui::LogLevel::Error;
  if (tipo.find("Aviso") != std::string_view::npos) return plat::ui::LogLevel::Warning;
  return plat::ui::LogLevel::Info;
}
