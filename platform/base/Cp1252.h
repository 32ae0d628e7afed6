#pragma once
// Windows-1252, the code page of the desktop programs' record, INI and exchange
// files. Inside the programs text is UTF-8; convert only at those boundaries.
//
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, undefined in the code page, map to the
// C1 controls of the same value so every byte round-trips. A character with no
// Windows-1252 byte is written as '?'.

#include <string>
#include <string_view>

namespace plat::cp1252 {

// The Unicode character of one Windows-1252 byte.
char32_t toUnicode(unsigned char byte);

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int fromUnicode(char32_t ch);

// Whole texts. toUtf8 never fails; fromUtf8 reads invalid UTF-8 bytes as
// Windows-1252 (text that was never converted survives) and writes '?' for
// characters outside the code page.
std::string toUtf8(std::string_view bytes);
std::string fromUtf8(std::string_view utf8);

// Per-byte tables over the code page: upper and lower case as the Windows
// "Ansi" functions give them (Š/š, Œ/œ, Ž/ž, Ÿ/ÿ and the Latin-1 letters; µ and
// ß have no other case), and the base letter of an accented letter (Ñ gives N,
// Ç gives C); every other byte maps to itself.
unsigned char upper(unsigned char byte);
unsigned char lower(unsigned char byte);
unsigned char fold(unsigned char byte);

}  // namespace plat::cp1252
