/*
 * Builds the libpq connection text from the settings and works out the time zone each session runs
 * in. connectionString quotes the settings' values and asks processTimeZone for the zone, which
 * takes detectZone's candidate and replaces it with UTC when plausibleZone refuses it. The zone is
 * looked up again on every call.
 */
#include "platform/db/ConnectionSettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"

namespace plat::db {

namespace {

// libpq quoting: a value in single quotes, with \ and ' escaped by \.
std::string quote(std::string_view value) {
  // An empty value still gives '', and it's becomes 'it\'s'.
  std::string out = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

// Zone names PostgreSQL takes as they are ("America/Sao_Paulo", "UTC",
// "Etc/GMT+3", POSIX forms like "<-03>3"); anything with blanks or quotes
// would break the options text.
bool plausibleZone(std::string_view zone) {
  // Only length and characters are checked: a made-up name such as "Nowhere/City" passes and is
  // left to the server.
  if (zone.empty() || zone.size() > 64) return false;
  for (char c : zone) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '_' || c == '+' || c == '-' || c == '<' || c == '>' || c == ',' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::string zoneFromPath(const std::string& path) {
  const auto pos = path.find("zoneinfo/");
  if (pos == std::string::npos) return {};
  // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/posix/America/Sao_Paulo" ends as
  // "America/Sao_Paulo".
  std::string name = path.substr(pos + 9);
  // posix/ and right/ are variants of the same names.
  for (const char* prefix : {"posix/", "right/"}) {
    if (name.rfind(prefix, 0) == 0) name = name.substr(std::string_view(prefix).size());
  }
  return name;
}

std::string detectZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string value = tz;
    if (value[0] == ':') value.erase(0, 1);
    // A path without "zoneinfo/" turns empty here and is returned so: the files below are not
    // tried, and processTimeZone falls back to UTC.
    if (!value.empty() && value[0] == '/') value = zoneFromPath(value);
    return value;
  }
  std::error_code ec;
  // With ec, a missing or regular file is no exception, just a move to the next source.
  const auto target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec) {
    auto name = zoneFromPath(target.string());
    if (!name.empty()) return name;
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (in && std::getline(in, line)) {
    line = trim(line);
    if (!line.empty()) return line;
  }
  return "UTC";
}

}  // namespace

std::string processTimeZone() {
  std::string zone = detectZone();
  if (!plausibleZone(zone)) {
    plat::ui::log(plat::ui::LogLevel::Warning,
                  "Fuso horário do processo não reconhecido (" + zone + "); usando UTC nas conexões.");
    zone = "UTC";
  }
  return zone;
}

std::string connectionString(const ConnectionSettings& s) {
  std::string out = "host=" + quote(s.host) + " port=" + quote(s.port);
  // Settings left empty are omitted, which leaves them to libpq's own defaults.
  if (!s.database.empty()) out += " dbname=" + quote(s.database);
  if (!s.user.empty()) out += " user=" + quote(s.user);
  if (!s.password.empty()) out += " password=" + quote(s.password);
  if (!s.applicationName.empty()) out += " application_name=" + quote(s.applicationName);
  out += " connect_timeout=" + quote(std::to_string(s.connectTimeoutSeconds));
  out += " gssencmode=disable sslmode=disable client_encoding=UTF8";
  // Quoted as one value because it holds blanks. With DMY the server reads 03/04/2024 as 3 April.
  out += " options=" + quote("-c TimeZone=" + processTimeZone() + " -c DateStyle=ISO,DMY");
  return out;
}

std::string describe(const ConnectionSettings& s) {
  return "host=" + s.host + " port=" + s.port + " dbname=" + s.database + " user=" + s.user;
}

}  // namespace plat::db
