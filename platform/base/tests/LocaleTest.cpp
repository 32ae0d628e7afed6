/*
 * Checks that the numeric part of the locale can go back to "C" while the other categories stay
 * Brazilian.
 */
#include "platform/base/Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/base/testing/BrazilianLocale.h"

namespace {

TEST(Locale, RestoringTheNumericPartLeavesTheOthersAsTheEnvironmentChose) {
  // Changes the whole process's locale; its destructor puts everything back, including LC_NUMERIC,
  // even when an assertion leaves the test early.
  plat::test::BrazilianLocale brasil;
  ASSERT_TRUE(brasil.active()) << "pt_BR.UTF-8 is not installed";
  ASSERT_EQ(plat::strprintf("%.1f", 12.5), "12,5") << "the C library follows the locale until restored";
  plat::restoreNumericLocale();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(plat::strprintf("%.1f", 12.5), "12.5");
  for (int categoria : {LC_CTYPE, LC_COLLATE, LC_TIME, LC_MONETARY, LC_MESSAGES})
    EXPECT_EQ(std::strncmp(std::setlocale(categoria, nullptr), "pt_BR", 5), 0) << categoria;
}

}  // namespace
