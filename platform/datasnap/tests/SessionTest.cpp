#include <gtest/gtest.h>

#include <set>
#include <vector>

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
  // Logged in: the idle time is the manager's (see below for the others).
  a->setUser({1, "a"});
  b->setUser({2, "b"});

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

// A user deleted or given a new password keeps no session; a call of one
// still under way finds it logged out.
TEST(Session, EndingAUserEndsItsSessionsOnly) {
  SessionManager sessions;
  auto a = sessions.create(), b = sessions.create(), c = sessions.create(), outro = sessions.create();
  for (const auto& s : {a, b, c}) s->setUser({7, "maria"});
  outro->setUser({8, "jose"});
  auto anonima = sessions.create();
  EXPECT_EQ(sessions.endUser(7, c.get()), 2u);  // c made the change and stays
  EXPECT_EQ(sessions.find(a->id()), nullptr);
  EXPECT_EQ(sessions.find(b->id()), nullptr);
  EXPECT_FALSE(a->authenticated());
  EXPECT_EQ(sessions.find(c->id()), c);
  EXPECT_EQ(sessions.find(outro->id()), outro);
  EXPECT_EQ(sessions.find(anonima->id()), anonima);
  EXPECT_EQ(sessions.endUser(7), 1u);
  EXPECT_EQ(sessions.find(c->id()), nullptr);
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

// Whoever reaches the port can make sessions without a login: they live a
// minute, only so many are kept (the least recently used go first), and a
// logged-in session never gives way to them.
TEST(Session, SessionsWithoutALoginAreFewAndShortLived) {
  FakeClock clock;
  SessionManager sessions(minutes(20), clock.fn(), {minutes(1), 3});
  auto maria = sessions.create();
  maria->setUser({7, "maria"});
  std::vector<std::shared_ptr<plat::datasnap::Session>> anonymous;
  for (int i = 0; i < 10; ++i) {
    anonymous.push_back(sessions.create());
    if (i == 7) {
      EXPECT_EQ(sessions.find(anonymous[5]->id()), anonymous[5]);  // used again: not the oldest now
    }
  }
  EXPECT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions.find(maria->id()), maria);
  for (int i : {5, 8, 9}) EXPECT_EQ(sessions.find(anonymous[i]->id()), anonymous[i]) << i;
  for (int i : {0, 4, 6, 7}) EXPECT_EQ(sessions.find(anonymous[i]->id()), nullptr) << i;

  // A session made for one call is kept only when asked, and gets its id then.
  auto call = std::make_shared<plat::datasnap::Session>();
  EXPECT_EQ(call->id(), "");
  call->setUser({8, "jose"});
  sessions.keep(call);
  EXPECT_EQ(call->id().size(), 32u);
  EXPECT_EQ(sessions.idleTimeout(*call), minutes(20));
  EXPECT_EQ(sessions.idleTimeout(*anonymous[9]), minutes(1));

  clock.now += minutes(1) + milliseconds(1);
  EXPECT_EQ(sessions.find(anonymous[9]->id()), nullptr);
  EXPECT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions.find(maria->id()), maria);
  // A logout leaves the session as short-lived as any other without a login.
  call->clearUser();
  clock.now += minutes(1) + milliseconds(1);
  EXPECT_EQ(sessions.find(call->id()), nullptr);
  EXPECT_EQ(sessions.find(maria->id()), maria);
}

TEST(Session, IdsDoNotRepeat) {
  SessionManager sessions;
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(sessions.create()->id());
  EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
