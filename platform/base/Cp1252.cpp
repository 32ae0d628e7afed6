/*
 * Converts text between Windows-1252 and UTF-8, and maps single bytes to their other case or base
 * letter, from tables built at compile time. Just bytes 80 to 9F need a table to reach Unicode,
 * because the others equal the code point of the same value; the way back searches that table.
 * Folding is separate from case, so é gives e and É gives E.
 */
#include "platform/base/Cp1252.h"

#include <array>

#include "platform/base/Utf8.h"

namespace plat::cp1252 {

namespace {

constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> fold{};
};

constexpr CaseTables makeTables() {
  CaseTables t;
  for (int i = 0; i < 256; ++i) {
    t.upper[i] = t.lower[i] = t.fold[i] = static_cast<unsigned char>(i);
  }
  // Fills both directions at once. A byte no call names keeps the identity set above.
  auto pair = [&t](int up, int low) {
    t.upper[low] = static_cast<unsigned char>(up);
    t.lower[up] = static_cast<unsigned char>(low);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c - 32, c);
  // These letters lie 32 below their lower case: E7 (ç) pairs with C7 (Ç). F7 and D7 are the
  // division and multiplication signs, so they are skipped. FF stays out of the range because 32
  // below it is DF, ß; its capital is at 9F.
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c != 0xF7) pair(c - 32, c);
  }
  pair(0x8A, 0x9A);  // Š š
  pair(0x8C, 0x9C);  // Œ œ
  pair(0x8E, 0x9E);  // Ž ž
  pair(0x9F, 0xFF);  // Ÿ ÿ

  auto fold = [&t](int from, int to, char base) {
    for (int c = from; c <= to; ++c) t.fold[c] = static_cast<unsigned char>(base);
  };
  fold(0xC0, 0xC5, 'A');
  fold(0xC7, 0xC7, 'C');
  fold(0xC8, 0xCB, 'E');
  fold(0xCC, 0xCF, 'I');
  fold(0xD0, 0xD0, 'D');
  fold(0xD1, 0xD1, 'N');
  fold(0xD2, 0xD6, 'O');
  fold(0xD8, 0xD8, 'O');
  fold(0xD9, 0xDC, 'U');
  fold(0xDD, 0xDD, 'Y');
  fold(0xE0, 0xE5, 'a');
  fold(0xE7, 0xE7, 'c');
  fold(0xE8, 0xEB, 'e');
  fold(0xEC, 0xEF, 'i');
  fold(0xF0, 0xF0, 'd');
  fold(0xF1, 0xF1, 'n');
  fold(0xF2, 0xF6, 'o');
  fold(0xF8, 0xF8, 'o');
  fold(0xF9, 0xFC, 'u');
  fold(0xFD, 0xFD, 'y');
  fold(0xFF, 0xFF, 'y');
  fold(0x8A, 0x8A, 'S');
  fold(0x9A, 0x9A, 's');
  fold(0x8E, 0x8E, 'Z');
  fold(0x9E, 0x9E, 'z');
  fold(0x9F, 0x9F, 'Y');
  return t;
}

constexpr CaseTables kTables = makeTables();

}  // namespace

char32_t toUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

int fromUnicode(char32_t ch) {
  // Code points 80 to 9F go on to the search: U+0081 is in the table and gives 81, U+0080 is not
  // and gives -1.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == ch) return 0x80 + i;
  }
  return -1;
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      utf8::append(out, toUnicode(b));
    }
  }
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  utf8::forEach(utf8, [&out](char32_t ch) {
    int b = fromUnicode(ch);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  });
  return out;
}

unsigned char upper(unsigned char byte) { return kTables.upper[byte]; }
unsigned char lower(unsigned char byte) { return kTables.lower[byte]; }
unsigned char fold(unsigned char byte) { return kTables.fold[byte]; }

}  // namespace plat::cp1252
