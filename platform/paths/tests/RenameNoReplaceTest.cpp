/*
 * Holds both forms of the rename to the same results: a free target, a taken target and a missing
 * source. Each test gets its own temporary folder and compares the files' presence or text before
 * and after the call.
 */
#include "platform/paths/RenameNoReplace.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

// The parameter picks the form: true calls the link-and-unlink one directly, which would otherwise
// run only on filesystems that refuse the flag.
class RenameNoReplace : public ::testing::TestWithParam<bool> {
 protected:
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return GetParam() ? plat::detail::renameNoReplaceByLink(from, to) : plat::renameNoReplace(from, to);
  }
  void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }
  std::string read(const std::filesystem::path& file) { return vorn_test::readText(file); }
  vorn_test::TempDir tmp_{"vorn-rename"};
  // Must stay declared after tmp_, since members are initialised in that order and this one reads
  // the folder's path.
  const std::filesystem::path dir_ = tmp_.path();
};

TEST_P(RenameNoReplace, MovesWhenTheTargetIsFree) {
  write(dir_ / "EmExecucao_gravar.txt", "novo");
  EXPECT_TRUE(rename(dir_ / "EmExecucao_gravar.txt", dir_ / "EmExecucao_intermediario.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "EmExecucao_gravar.txt"));
  EXPECT_EQ(read(dir_ / "EmExecucao_intermediario.txt"), "novo");
}

TEST_P(RenameNoReplace, LeavesBothFilesWhenTheTargetExists) {
  write(dir_ / "EmExecucao_gravar.txt", "novo");
  write(dir_ / "EmExecucao_intermediario.txt", "publicado");
  EXPECT_FALSE(rename(dir_ / "EmExecucao_gravar.txt", dir_ / "EmExecucao_intermediario.txt"));
  EXPECT_EQ(read(dir_ / "EmExecucao_gravar.txt"), "novo");
  EXPECT_EQ(read(dir_ / "EmExecucao_intermediario.txt"), "publicado");
}

TEST_P(RenameNoReplace, MissingSourceIsAnError) {
  EXPECT_THROW(rename(dir_ / "nada.txt", dir_ / "outro.txt"), plat::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outro.txt"));
}

// Bool() yields false and true, so every TEST_P above runs twice.
INSTANTIATE_TEST_SUITE_P(AtomicAndByLink, RenameNoReplace, ::testing::Bool());

}  // namespace
