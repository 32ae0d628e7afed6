#pragma once
// The one JSON string escaping of the programs that write JSON text by hand
// (parameter files of helper programs, request bodies in a fixed order).

#include <string>
#include <string_view>

namespace plat {

// Appends `text` to `out` as the inside of a JSON string (no quotes): '"' and
// '\' escaped, backspace, form feed, line feed, carriage return and tab in
// their short forms, other control characters as \u00XX (lower-case hex),
// every other byte as it is, so no text can change the structure around it.
void appendJsonEscaped(std::string& out, std::string_view text);

}  // namespace plat
