#pragma once
// Character-wise work on the UTF-8 texts held inside the programs. Where the
// desktop programs count characters of a Windows-1252 text, count characters
// here, never bytes.
//
// Decoding is forgiving: a byte that does not start a well-formed sequence
// (overlong forms and surrogates included) is read as its Windows-1252
// character, so text that reached us unconverted still reads as the desktop
// programs meant it.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::utf8 {

// Decodes the character at s[pos] and advances pos past it. pos < s.size().
char32_t next(std::string_view s, std::size_t& pos);

// Calls f(char32_t) for each character of s, in order.
template <typename F>
void forEach(std::string_view s, F&& f) {
  std::size_t pos = 0;
  while (pos < s.size()) f(next(s, pos));
}

// Appends the UTF-8 form of ch (values above U+10FFFF become U+FFFD).
void append(std::string& out, char32_t ch);

std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);

// True when every byte of s belongs to a well-formed sequence.
bool isValid(std::string_view s);

// Number of characters.
std::size_t length(std::string_view s);

// Up to n characters from character pos (0-based); empty when pos is past the end.
std::string substr(std::string_view s, std::size_t pos, std::size_t n = std::string_view::npos);

// Case and accents over the Windows-1252 repertoire; other characters stay.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
std::string foldAccents(std::string_view s);

}  // namespace plat::utf8
