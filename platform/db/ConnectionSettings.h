#pragma once
// Where and as whom a connection logs in, and the connection string built from
// it. Every connection carries the process's time zone (so SQL now() and
// plat::now() agree) and reads dates day first (dd/mm/yyyy), the form in which
// the programs send dates as text.

#include <functional>
#include <string>

namespace plat::db {

struct ConnectionSettings {
  std::string host = "127.0.0.1";  // name, address, or a socket folder (starts with '/')
  std::string port = "5432";
  std::string database;
  std::string user;
  std::string password;  // never logged
  std::string applicationName;
  int connectTimeoutSeconds = 10;
  // When set, every connection reports here what it does: connecting,
  // statement texts, transaction boundaries. Parameter values and the
  // password are never passed to it.
  std::function<void(const std::string&)> trace;
};

// libpq "keyword=value" text with every value quoted, including
// connect_timeout, gssencmode=disable, sslmode=disable, client_encoding=UTF8
// and options "-c TimeZone=<zone> -c DateStyle=ISO,DMY". Holds the password:
// never log it.
std::string connectionString(const ConnectionSettings& settings);

// The same without the password, for messages and traces.
std::string describe(const ConnectionSettings& settings);

// The process's time zone name: TZ (a leading ':' removed, a zoneinfo path
// reduced to its name), else the name /etc/localtime points to, else
// /etc/timezone, else "UTC". Texts PostgreSQL could not take as a zone name
// give "UTC" too, with a line in the log.
std::string processTimeZone();

}  // namespace plat::db
