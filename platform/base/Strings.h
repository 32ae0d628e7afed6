#pragma once
// Small text helpers with the semantics the desktop programs' runtime gave, so
// every unit reads and trims numbers and compares names the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Remove characters up to and including the blank (controls and spaces).
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

// Whole-text integer conversion: optional leading blanks, optional sign,
// decimal digits or hexadecimal after "$" or "0x"; nothing may follow.
// Empty when the text is not such a number or leaves the type's range.
std::optional<int32_t> toInt(std::string_view s);
std::optional<int64_t> toInt64(std::string_view s);
int32_t strToIntDef(std::string_view s, int32_t fallback);
// toInt that throws plat::Exception "'<s>' is not a valid integer value",
// the runtime's own refusal, which users see as it stands.
int32_t strToInt(std::string_view s);

// Case-insensitive equality over the Windows-1252 repertoire (UTF-8 texts).
bool sameText(std::string_view a, std::string_view b);

// Every occurrence of `from`, left to right without overlap, becomes `to`;
// an empty `from` changes nothing. Linear in the length of the result.
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

// Removes `part` until none is left, the way erasing the first occurrence
// again and again would: a removal that joins two pieces into a new
// occurrence removes that one too ("NFNFEE" without "NFE" is ""). Linear in
// the text for a short part; an empty part changes nothing.
std::string removeAll(std::string_view s, std::string_view part);

// Split at every separator; "a;;b" gives three parts, "" gives one empty part.
std::vector<std::string> split(std::string_view s, char separator);

// The runtime's general float text with 15 significant digits and the
// decimal comma: trailing zeros dropped, no thousands separator, scientific
// ("1,5E20", "1E-7") only when the integer part would need more than 15
// digits or the value is below 0,00001. NaN and infinities give "NAN", "INF"
// and "-INF".
std::string floatToStr(double value);

// printf into a string. For integers and texts: a floating conversion (%f,
// %g, %e) would follow the process locale, which a Qt program takes from the
// environment; floats go through floatToStr or std::to_chars.
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
