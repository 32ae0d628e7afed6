/*
 * Pins the exact results of the plat text helpers: parsing integers, trimming, splitting,
 * replacing, comparing and printing a double. The larger tests walk a table of inputs and expected
 * results, and each row streams its input so that a failure names the row. removeAll is also
 * compared with a slow model over generated texts, and the float table runs twice, the second time
 * under a Brazilian locale.
 */
#include "platform/base/Strings.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "platform/base/testing/BrazilianLocale.h"

namespace {

TEST(Strings, IntegerConversionTakesTheWholeText) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"42", 42},
      {"  -7", -7},
      {"+3", 3},
      {"$FF", 255},
      {"0x10", 16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12 ", std::nullopt},
      {"10:30:00", std::nullopt},
      {"1.5", std::nullopt},
  };
  // Leading blanks are accepted but a trailing one is not, so "  -7" gives -7 while "12 " gives no
  // value. The rows on both sides of the 32-bit limits check that overflow gives no value instead
  // of wrapping.
  for (const auto& c : cases) EXPECT_EQ(plat::toInt(c.text), c.value) << c.text;
  EXPECT_EQ(plat::strToIntDef("x", -1), -1);
  EXPECT_EQ(plat::strToInt(" 12"), 12);
  try {
    plat::strToInt("12a");
    // Reached only when strToInt returns normally; without it a missing exception would let the
    // test pass.
    ADD_FAILURE() << "no refusal";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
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
  // In the C++ literals each backslash is doubled: the text holds two pairs of backslashes and
  // each pair shrinks to one.
  EXPECT_EQ(plat::replaceAll("a\\\\b\\\\", "\\\\", "\\"), "a\\b\\");
  // Case is folded for accented UTF-8 letters too, but accents still count, as the next check
  // shows.
  EXPECT_TRUE(plat::sameText("Ação", "AÇÃO"));
  EXPECT_FALSE(plat::sameText("Acao", "Ação"));
  EXPECT_EQ(plat::strprintf("%05d|%s", 42, "x"), "00042|x");
}

// The text is built in one pass; hits that touch, the replacement holding
// the pattern and an empty pattern keep their meaning.
TEST(Strings, ReplaceAllCases) {
  struct Caso {
    std::string texto, de, para, esperado;
  };
  const Caso casos[] = {
      {"||||", "|", "", ""},    {"a|b||c", "|", "", "abc"},       {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"}, {"xax", "a", "aa", "xaax"},       {"abc", "", "z", "abc"},
      {"", "a", "b", ""},       {"1.234.5", ".", ",", "1,234,5"}, {"semacerto", "z", "y", "semacerto"},
  };
  for (const Caso& c : casos) EXPECT_EQ(plat::replaceAll(c.texto, c.de, c.para), c.esperado) << c.texto;
}

// Against erasing the first occurrence again and again, over generated texts
// of a small alphabet where joined occurrences are common.
TEST(Strings, RemoveAllIsRepeatedErasure) {
  const auto repetido = [](std::string s, const std::string& parte) {
    // An empty part would be found at 0 for ever, so the empty pattern is checked directly on
    // removeAll and kept out of the loop below.
    for (std::size_t p; (p = s.find(parte)) != std::string::npos;) s.erase(p, parte.size());
    return s;
  };
  // Erasing the inner NFE joins NF and E into a new NFE, which must go as well.
  EXPECT_EQ(plat::removeAll("NFNFEE", "NFE"), "");
  EXPECT_EQ(plat::removeAll("NFE3512", "NFE"), "3512");
  EXPECT_EQ(plat::removeAll("abc", ""), "abc");
  uint32_t semente = 12345;
  // A fixed seed and wrapping 32-bit arithmetic repeat the same sequence on each run; the result
  // is 0, 1 or 2, taken from the upper bits.
  const auto proximo = [&semente] { return semente = semente * 1103515245u + 12345u, (semente >> 16) % 3; };
  for (const std::string parte : {"ab", "aab", "aba", "a"}) {
    for (int i = 0; i < 400; ++i) {
      std::string s;
      // The length is between 0 and 16, so empty texts and texts shorter than the part occur too.
      const int n = static_cast<int>(proximo() * 7 + proximo());
      for (int k = 0; k < n; ++k) s += static_cast<char>('a' + proximo());
      EXPECT_EQ(plat::removeAll(s, parte), repetido(s, parte)) << s << " / " << parte;
    }
  }
}

}  // namespace

namespace {

TEST(Strings, FloatTextHasFifteenSignificantDigitsAndTheDecimalComma) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {46371.5, "46371,5"},
      {-1.25, "-1,25"},
      {46371.0, "46371"},
      {46371.781238425925, "46371,7812384259"},  // a moment: days and the time of day
      {1.0 / 3.0, "0,333333333333333"},
      {0.00001, "0,00001"},
      {0.000001, "1E-6"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1,5E20"},
      {-2.5e-7, "-2,5E-7"},
      {0.1 + 0.2, "0,3"},
  };
  // The same texts under the office's locale, which a Qt program takes from
  // the environment: the C library's decimal comma must not reach them.
  for (const bool brasileiro : {false, true}) {
    // Filled only in the second pass and destroyed at the end of that pass, so the first pass runs
    // without it.
    std::optional<plat::test::BrazilianLocale> locale;
    if (brasileiro) {
      locale.emplace();
      ASSERT_TRUE(locale->active()) << "pt_BR.UTF-8 is not installed";
    }
    for (const auto& c : cases) EXPECT_EQ(plat::floatToStr(c.value), c.text) << c.value << " pt_BR " << brasileiro;
    EXPECT_EQ(plat::floatToStr(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(plat::floatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  }
}

}  // namespace
