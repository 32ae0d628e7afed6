#include "platform/ini/TextLines.h"

#include <gtest/gtest.h>

namespace {

using plat::TextEncoding;

TEST(TextLines, EveryLineEndAndEncoding) {
  TextEncoding found{};
  EXPECT_EQ(plat::decodeLines("a\r\nb\nc\rd", found), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(found, TextEncoding::Cp1252);
  EXPECT_EQ(plat::decodeLines("a\r\n\r\n", found), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(plat::decodeLines("", found).empty());
  EXPECT_EQ(plat::decodeLines(std::string("\xFE\xFF\0\xE7\0\r", 6), found), (std::vector<std::string>{"ç"}));
  EXPECT_EQ(found, TextEncoding::Utf16BeBom);
  EXPECT_EQ(plat::encodeLines({"ç"}, TextEncoding::Utf16BeBom), std::string("\xFE\xFF\0\xE7\0\r\0\n", 8));
  EXPECT_EQ(plat::encodeLines({"a", "ç"}, TextEncoding::Cp1252), "a\r\n\xE7\r\n");
}

}  // namespace
