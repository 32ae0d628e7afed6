/*
 * Hands out the script texts defined in vorn_sql and reads the version stamp from a script's first
 * line.
 */
#include "server/persistence/ScriptsBanco.h"

namespace vorn_sql {
extern const std::string_view estrutura;
extern const std::string_view dados;
}  // namespace vorn_sql

std::string_view scriptEstrutura() { return vorn_sql::estrutura; }

std::string_view scriptDados() { return vorn_sql::dados; }

std::string versaoDoScript(std::string_view script) {
  // Without a newline end is npos and substr takes the whole text; with CRLF endings the '\r' must
  // go or it would end the version.
  const auto end = script.find('\n');
  std::string_view first = script.substr(0, end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  constexpr std::string_view marker = "--versao=";
  const auto pos = first.find(marker);
  if (pos == std::string_view::npos) return {};
  return std::string(first.substr(pos + marker.size()));
}
