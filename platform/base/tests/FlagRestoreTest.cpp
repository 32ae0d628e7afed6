#include "platform/base/FlagRestore.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

TEST(FlagRestore, SetForTheScopeAndRestoredOnEveryWayOut) {
  bool flag = false;
  {
    plat::FlagRestore guarda(flag, true);
    EXPECT_TRUE(flag);
  }
  EXPECT_FALSE(flag);

  EXPECT_THROW(
      {
        plat::FlagRestore guarda(flag, true);
        throw std::runtime_error("falhou");
      },
      std::runtime_error);
  EXPECT_FALSE(flag);

  // A flag already on stays on after a nested level turns it on and off.
  flag = true;
  {
    plat::FlagRestore externo(flag, false);
    {
      plat::FlagRestore interno(flag, true);
      EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
  }
  EXPECT_TRUE(flag);
}

TEST(FlagRestore, AnyAssignableVariable) {
  std::string pasta = "/dados/";
  std::function<int()> evento = [] { return 7; };
  try {
    plat::FlagRestore outraPasta(pasta, "/outra/");
    plat::FlagRestore semEvento(evento, nullptr);
    EXPECT_EQ(pasta, "/outra/");
    EXPECT_FALSE(evento);
    throw 1;
  } catch (int) {
    // Thrown above only to leave the scopes by an exception.
  }
  EXPECT_EQ(pasta, "/dados/");
  ASSERT_TRUE(evento);
  EXPECT_EQ(evento(), 7);
}

}  // namespace
