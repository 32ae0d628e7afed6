#pragma once
// Reading the parts of a REST request: the target's segments, the session id
// of the Pragma header.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat::datasnap {

std::string asciiLower(std::string_view s);
// Equal when the texts differ only in the case of ASCII letters.
bool sameAscii(std::string_view a, std::string_view b);

// Decodes every "%hh" once; a "%" not followed by two hex digits stays as it
// is, and "+" stays "+" (it means a space only in form data).
std::string percentDecode(std::string_view s);

// The raw target's path split at each "/" (before any decoding, so an encoded
// "/" stays inside its segment), query and fragment dropped, the leading "/"
// skipped: "/a//b/" gives "a", "", "b", "". Segments are not decoded.
std::vector<std::string> splitTarget(std::string_view target);

// The id of "dssession=<id>" among the comma-separated items of the Pragma
// values; empty when none carries one.
std::string sessionIdFromPragma(const std::vector<std::string>& pragmaValues);

}  // namespace plat::datasnap
