#include "platform/base/Strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Strings, IntegerConversionTakesTheWholeText) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"42", 42},          {"  -7", -7},        {"+3", 3},           {"$FF", 255},
      {"0x10", 16},        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},               {"", std::nullopt},  {"-", std::nullopt},
      {"12 ", std::nullopt}, {"10:30:00", std::nullopt}, {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::toInt(c.text), c.value) << c.text;
  EXPECT_EQ(plat::strToIntDef("x", -1), -1);
  EXPECT_EQ(plat::toInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(plat::toInt64("9223372036854775808"), std::nullopt);
}

TEST(Strings, TrimRemovesControlsAndBlanks) {
  EXPECT_EQ(plat::trim("\t a b \r\n"), "a b");
  EXPECT_EQ(plat::trimLeft("  a "), "a ");
  EXPECT_EQ(plat::trimRight("  a "), "  a");
  EXPECT_EQ(plat::trim("   "), "");
}

TEST(Strings, SplitReplaceCompare) {
  EXPECT_EQ(plat::split("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(plat::split("", ';'), (std::vector<std::string>{""}));
  EXPECT_EQ(plat::replaceAll("a\\\\b\\\\", "\\\\", "\\"), "a\\b\\");
  EXPECT_TRUE(plat::sameText("Ação", "AÇÃO"));
  EXPECT_FALSE(plat::sameText("Acao", "Ação"));
  EXPECT_EQ(plat::strprintf("%05d|%s", 42, "x"), "00042|x");
}

}  // namespace
