#pragma once
// Stored passwords: salted PBKDF2-HMAC-SHA256 in a self-describing text,
//   pbkdf2_sha256$<iterations>$<salt, base64>$<derived key, base64>
// so the cost can grow later without breaking stored hashes.

#include <string>
#include <string_view>

namespace plat::password {

constexpr int kIterations = 120000;

// A new hash with a fresh random salt. Throws plat::Exception when the system
// gives no random bytes.
std::string hash(std::string_view password, int iterations = kIterations);

// True when the stored text is a hash of this form and the password matches
// (constant-time comparison). A stored text in any other form never matches.
bool verify(std::string_view password, std::string_view stored);

// Spends what a verification against a new hash costs, and nothing else: a
// login that does not exist then answers no sooner than a wrong password, so
// the time of the answer does not tell which logins exist.
void verifyNobody(std::string_view password);

// Whether the stored text is in the hash form (not a password in clear).
bool isHash(std::string_view stored);

}  // namespace plat::password
