#pragma once
// Whole files for tests to check what the code under test wrote.

#include <filesystem>
#include <string>

namespace vorn_test {

// The file's bytes; empty when it does not exist, so a missing file fails the
// comparison that follows instead of the test's set-up.
std::string readText(const std::filesystem::path& file);

}  // namespace vorn_test
