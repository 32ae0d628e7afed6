/*
 * Checks how passwords are hashed, recognised and verified. The stored text has four fields
 * separated by $: scheme, iteration count, salt and derived key, the last two in Base64, so
 * verifying needs nothing but that text and the password.
 */
#include "platform/db/PasswordHash.h"

#include <gtest/gtest.h>

namespace pw = plat::password;

TEST(PasswordHash, HashesVerifyAndAreSalted) {
  const auto a = pw::hash("@kx@tm5813", 1000);
  const auto b = pw::hash("@kx@tm5813", 1000);
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a.rfind("pbkdf2_sha256$1000$", 0), 0u) << a;
  EXPECT_EQ(a.find("@kx@tm5813"), std::string::npos);
  EXPECT_TRUE(pw::isHash(a));
  EXPECT_TRUE(pw::verify("@kx@tm5813", a));
  EXPECT_TRUE(pw::verify("@kx@tm5813", b));
  EXPECT_FALSE(pw::verify("@kx@tm5814", a));
  EXPECT_FALSE(pw::verify("", a));
  // An empty password is hashed like any other and matches only itself.
  const auto empty = pw::hash("", 1000);
  EXPECT_TRUE(pw::verify("", empty));
  EXPECT_FALSE(pw::verify("x", empty));
}

// Known answer: PBKDF2-HMAC-SHA256("password", "salt", 1 iteration, 32 bytes)
// = 120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b.
TEST(PasswordHash, KnownAnswer) {
  const std::string stored = "pbkdf2_sha256$1$c2FsdA==$Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs=";
  EXPECT_TRUE(pw::verify("password", stored));
  EXPECT_FALSE(pw::verify("Password", stored));
}

TEST(PasswordHash, ClearTextAndMalformedNeverMatch) {
  for (const char* stored : {"lume846", "", "pbkdf2_sha256$x$c2FsdA==$Eg==", "pbkdf2_sha256$0$c2FsdA==$Eg==",
                             "pbkdf2_sha256$1$$Eg==", "pbkdf2_sha1$1$c2FsdA==$Eg==", "pbkdf2_sha256$1$c2FsdA==$E"}) {
    EXPECT_FALSE(pw::isHash(stored)) << stored;
    // The stored text is also given as the password: a fallback that compared clear text would
    // accept it here.
    EXPECT_FALSE(pw::verify(stored, stored)) << stored;
  }
}
