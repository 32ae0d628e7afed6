#pragma once
// The line the connection layer writes to the program's log when a connection
// cannot be opened: this prefix, then libpq's own words (in the process's
// language). A program that tells a database outage in its own way knows such
// a line by the prefix alone; libpq's words are not for matching.

#include <string_view>

namespace plat::db {

inline constexpr std::string_view kConnectFailureLogPrefix = "Falha ao conectar ao banco de dados: ";

}  // namespace plat::db
