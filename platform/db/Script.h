#pragma once
// Splits an SQL script into its statements at the ';' that end them, leaving
// alone ';' inside quoted texts ('...', E'...'), quoted names ("..."),
// dollar-quoted bodies ($$...$$, $tag$...$tag$) and comments (-- and /* */).
// Comment-only pieces are dropped; each statement keeps its text without the
// final ';'.

#include <string>
#include <string_view>
#include <vector>

namespace plat::db {

std::vector<std::string> splitScript(std::string_view script);

}  // namespace plat::db
