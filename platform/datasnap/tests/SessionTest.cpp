#include <gtest/gtest.h>

#include <set>

#include "platform/datasnap/Session.h"

namespace {

using namespace std::chrono;
using plat::datasnap::SessionManager;

struct FakeClock {
  steady_clock::time_point now = steady_clock::time_point{} + hours(1000);
  plat::datasnap::SteadyClock fn() {
    return [this] { return now; };
  }
};

TEST(Session, IdleSessionsExpireAndCallsKeepThemAlive) {
  FakeClock clock;
  SessionManager sessions(minutes(20), clock.fn());
  auto a = sessions.create();
  auto b = sessions.create();
  EXPECT_NE(a->id(), b->id());
  EXPECT_EQ(a->id().size(), 32u);

  clock.now += minutes(19);
  EXPECT_EQ(sessions.find(a->id()), a);  // restarts a's idle time
  clock.now += minutes(19);
  EXPECT_EQ(sessions.find(a->id()), a);
  EXPECT_EQ(sessions.find(b->id()), nullptr);  // 38 minutes idle
  EXPECT_EQ(sessions.find("desconhecida"), nullptr);
  EXPECT_EQ(sessions.size(), 1u);

  clock.now += minutes(20) + milliseconds(1);
  EXPECT_EQ(sessions.size(), 0u);
  EXPECT_EQ(sessions.find(a->id()), nullptr);
}

TEST(Session, EndAllForgetsEverySession) {
  SessionManager sessions;
  auto a = sessions.create();
  sessions.endAll();
  EXPECT_EQ(sessions.find(a->id()), nullptr);
  EXPECT_EQ(sessions.size(), 0u);
}

TEST(Session, LoginIsBoundToItsSessionOnly) {
  SessionManager sessions;
  auto a = sessions.create();
  auto b = sessions.create();
  EXPECT_FALSE(a->authenticated());
  a->setUser({7, "maria"});
  EXPECT_TRUE(a->authenticated());
  EXPECT_EQ(a->user()->id, 7);
  EXPECT_EQ(a->user()->login, "maria");
  EXPECT_FALSE(b->authenticated());
  a->clearUser();
  EXPECT_FALSE(a->authenticated());
}

TEST(Session, IdsDoNotRepeat) {
  SessionManager sessions;
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(sessions.create()->id());
  EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
