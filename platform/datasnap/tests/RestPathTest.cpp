#include <gtest/gtest.h>

#include "platform/datasnap/LocalRequest.h"
#include "platform/datasnap/RestPath.h"

namespace {

using namespace plat::datasnap;

TEST(RestPath, PercentDecodingIsDoneOnce) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"15%2F03%2F2024", "15/03/2024"},
      {"%22inserirGrupo%22", "\"inserirGrupo\""},
      {"%2541", "%41"},  // decoded once, not twice
      {"a+b", "a+b"},    // "+" is not a space in a path
      {"100%", "100%"},  // lone percent stays
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"Jo%C3%A3o", "João"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(RestPath, TargetIsSplitBeforeDecoding) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitTarget("/datasnap/rest/C/m/15%2F03%2F2024"), (V{"datasnap", "rest", "C", "m", "15%2F03%2F2024"}));
  // Empty segments are kept, so "/a//b/" gives four and later positions don't shift; only the
  // leading slash adds none.
  EXPECT_EQ(splitTarget("/a//b/"), (V{"a", "", "b", ""}));
  EXPECT_EQ(splitTarget("/a/b?x=/y#z"), (V{"a", "b"}));
  EXPECT_EQ(splitTarget("/"), (V{""}));
}

TEST(RestPath, SessionIdIsReadFromAnyPragmaItem) {
  EXPECT_EQ(sessionIdFromPragma({"dssession=ABC.1"}), "ABC.1");
  EXPECT_EQ(sessionIdFromPragma({"no-cache", "dssession=X1,dssessionexpires=1200000"}), "X1");
  // Names match in any case and blanks around name and value are dropped; dssessionexpires must
  // not pass for dssession despite the shared prefix.
  EXPECT_EQ(sessionIdFromPragma({"dssessionexpires=5, DSSession = Y2 "}), "Y2");
  EXPECT_EQ(sessionIdFromPragma({"no-cache"}), "");
  EXPECT_EQ(sessionIdFromPragma({"dssession="}), "");
  EXPECT_EQ(sessionIdFromPragma({}), "");
}

TEST(LocalRequest, OnlyTheLoopbackPeersAreLocal) {
  for (const char* a : {"127.0.0.1", "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"}) EXPECT_TRUE(isLocalAddress(a)) << a;
  for (const char* a : {"127.0.0.2", "192.168.0.10", "::ffff:192.168.0.10", "", "::"})
    EXPECT_FALSE(isLocalAddress(a)) << a;
}

}  // namespace
