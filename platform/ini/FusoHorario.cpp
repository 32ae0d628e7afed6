/*
 * Picks the process time zone from the configuration, then from the TZ already set, then from the
 * default, and makes it current for the C library. Names from the configuration must first pass a
 * check against the system's zone files. Problems with the file or the name are logged and do not
 * stop the program.
 */
#include "platform/ini/FusoHorario.h"

#include <stdlib.h>
#include <time.h>

#include <system_error>

#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/ini/IniFile.h"

namespace plat {

namespace {
constexpr const char* kZoneDatabase = "/usr/share/zoneinfo";
}

bool isKnownTimeZone(const std::string& name) {
  // The name is joined to the database path below, and an absolute name would replace that path
  // altogether.
  if (name.empty() || name.size() > 64 || name.front() == '/') return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  if (name.find("..") != std::string::npos) return false;
  std::error_code ec;
  // A folder such as "America" passes the character check but is no zone, hence the test for a
  // regular file.
  return std::filesystem::is_regular_file(std::filesystem::path(kZoneDatabase) / name, ec);
}

std::string applyTimeZoneSetting(const std::filesystem::path& confIni) {
  std::string setting;
  std::error_code ec;
  if (std::filesystem::exists(confIni, ec)) {
    try {
      setting = trim(IniFile(confIni).readString("VORN", "FusoHorario", ""));
    } catch (const std::exception& e) {
      // An unreadable conf.ini is the start-up's to report; the zone falls back.
      ui::log(ui::LogLevel::Warning, e.what());
    }
  }
  if (!setting.empty() && !isKnownTimeZone(setting)) {
    ui::log(ui::LogLevel::Warning, "Fuso horário desconhecido em [VORN] FusoHorario de " + confIni.string() + ": '" +
                                       setting + "'; vale o fuso do ambiente (TZ) ou " + kDefaultTimeZone + ".");
    setting.clear();
  }
  std::string zone = setting;
  if (zone.empty()) {
    const char* tz = ::getenv("TZ");
    // An empty TZ counts as unset. A value found here is taken as it is, without the database
    // check.
    zone = tz != nullptr && *tz != '\0' ? tz : kDefaultTimeZone;
  }
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
  return zone;
}

}  // namespace plat
