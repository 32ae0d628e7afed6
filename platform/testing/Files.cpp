/*
 * Reads a whole file through plat::readFileBytes, with no result becoming empty text.
 */
#include "platform/testing/Files.h"

#include "platform/ini/TextLines.h"

namespace vorn_test {

std::string readText(const std::filesystem::path& file) { return plat::readFileBytes(file).value_or(std::string()); }

}  // namespace vorn_test
