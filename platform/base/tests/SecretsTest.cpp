#include "platform/base/Secrets.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override { plat::secrets::setPath(file_); }
  void write(const std::string& text, mode_t mode) {
    std::ofstream(file_) << text;
    ::chmod(file_.c_str(), mode);
  }
  vorn_test::TempDir dir_{"vorn-secrets"};
  const std::filesystem::path file_ = dir_.path() / "secrets.conf";
};

TEST_F(Secrets, ReadsNamesWithoutCaseAndKeepsValuesWhole) {
  write("# conta do banco\nPG_SENHA=a=b c \n\nvazio=\n", 0600);
  EXPECT_EQ(plat::secrets::get("pg_senha"), "a=b c ");
  EXPECT_EQ(plat::secrets::get("VAZIO"), "");
  EXPECT_EQ(plat::secrets::get("outro"), std::nullopt);
  EXPECT_THROW(plat::secrets::require("outro"), plat::Exception);
}

TEST_F(Secrets, MissingFileHasNoValues) { EXPECT_EQ(plat::secrets::get("x"), std::nullopt); }

TEST_F(Secrets, RefusesAFileOthersCanRead) {
  write("k=v\n", 0644);
  EXPECT_THROW(plat::secrets::get("k"), plat::Exception);
}

TEST_F(Secrets, PutKeepsOtherLinesAndCreatesAPrivateFile) {
  plat::secrets::put("novo", "1");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  write("# nota\nA=1\nB=2\n", 0600);
  plat::secrets::put("b", "3");
  plat::secrets::put("C", "4");
  EXPECT_EQ(plat::secrets::get("B"), "3");
  EXPECT_EQ(vorn_test::readText(file_), "# nota\nA=1\nb=3\nC=4\n");
  EXPECT_THROW(plat::secrets::put("x", "a\nb"), plat::Exception);
}

}  // namespace
