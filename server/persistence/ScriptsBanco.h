#pragma once
// The schema scripts built into the program: the structure of a new database
// and the migration script that installs the insert triggers, the defaults and
// the system rows, and stamps the version.

#include <string>
#include <string_view>

// The reference structure: CREATE statements of every table, key and
// reference. The definition files are written from a database built with it;
// a new database is built from the definition files.
std::string_view scriptEstrutura();

// The migration script; its first line is "--versao=" and the version.
std::string_view scriptDados();

// The text after "--versao=" on the first line of a script; empty when the
// first line has no version.
std::string versaoDoScript(std::string_view script);
