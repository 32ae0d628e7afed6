/*
 * Checks the Windows-1252 tables and the UTF-8 routines against each other, from single bytes to
 * whole texts, including input that is not valid UTF-8.
 */
#include "platform/base/Cp1252.h"

#include <gtest/gtest.h>

#include "platform/base/Utf8.h"

namespace {

// The 256 bytes give 256 characters, so even bytes without an assigned character survive both
// directions.
TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = plat::cp1252::toUtf8(all);
  EXPECT_TRUE(plat::utf8::isValid(utf8));
  EXPECT_EQ(plat::utf8::length(utf8), 256u);
  EXPECT_EQ(plat::cp1252::fromUtf8(utf8), all);
}

TEST(Cp1252, KnownCharacters) {
  struct Case {
    unsigned char byte;
    // 0x81 and 0x9D have no Windows-1252 character and map to the code point of the same number.
    char32_t ch;
  } cases[] = {{0x80, U'€'}, {0x81, 0x81}, {0x8A, U'Š'}, {0x9D, 0x9D}, {0x9F, U'Ÿ'},
               {0xA0, 0xA0}, {0xC7, U'Ç'}, {0xE3, U'ã'}, {0xFF, U'ÿ'}, {'A', U'A'}};
  for (const auto& c : cases) {
    EXPECT_EQ(plat::cp1252::toUnicode(c.byte), c.ch) << int(c.byte);
    EXPECT_EQ(plat::cp1252::fromUnicode(c.ch), c.byte) << int(c.byte);
  }
  EXPECT_EQ(plat::cp1252::fromUnicode(U'Ł'), -1);
}

TEST(Cp1252, MissingCharactersBecomeQuestionMarks) {
  // The literal is split after \xF3 because the d that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(plat::cp1252::fromUtf8("Łódź €"), "?\xF3"
                                              "d? \x80");
}

TEST(Cp1252, InvalidUtf8ReadsAsWindows1252) {
  // A raw Windows-1252 "ação" that was never converted.
  const std::string raw = "a\xE7\xE3o";
  EXPECT_FALSE(plat::utf8::isValid(raw));
  EXPECT_EQ(plat::utf8::length(raw), 4u);
  // The fallback reads E7 and E3 as ç and ã, so converting back yields the same bytes.
  EXPECT_EQ(plat::cp1252::fromUtf8(raw), raw);
  // Overlong and surrogate forms are not characters either.
  EXPECT_EQ(plat::utf8::length("\xC0\xAF"), 2u);
  EXPECT_EQ(plat::utf8::length("\xED\xA0\x80"), 3u);
  EXPECT_EQ(plat::utf8::length("\xE2\x82"), 2u);  // truncated sequence at the end
}

TEST(Cp1252, CaseAndAccentsOverTheRepertoire) {
  // ÿ (FF) has its capital at 9F, while µ and ß have none in the repertoire and stay.
  EXPECT_EQ(plat::utf8::upper("ação ÿ œ µ ß ł"), "AÇÃO Ÿ Œ µ ß ł");
  EXPECT_EQ(plat::utf8::lower("AÇÃO Š"), "ação š");
  EXPECT_EQ(plat::utf8::foldAccents("Ação Ñandu Ü ŽÿØ"), "Acao Nandu U ZyO");
}

TEST(Utf8, SubstrCountsCharacters) {
  EXPECT_EQ(plat::utf8::substr("ação", 1, 2), "çã");
  EXPECT_EQ(plat::utf8::substr("ação", 3), "o");
  EXPECT_EQ(plat::utf8::substr("ação", 9, 2), "");
  EXPECT_EQ(plat::utf8::encode(plat::utf8::decode("ação 𝄞")), "ação 𝄞");
}

}  // namespace
