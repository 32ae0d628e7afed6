/*
 * Checks a file of name=value secrets: how lines are read and rewritten, and which files are
 * refused before use. Each test points the process-wide path at a file in its own temporary
 * folder, then writes that file and calls the store.
 */
#include "platform/base/Secrets.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override { plat::secrets::setPath(file_); }
  // The mode is set after writing because the stream creates a new file with permissions that
  // depend on the umask.
  void write(const std::string& text, mode_t mode) {
    std::ofstream(file_) << text;
    ::chmod(file_.c_str(), mode);
  }
  vorn_test::TempDir dir_{"vorn-secrets"};
  // Must stay below dir_: members are initialised in declaration order and this path is built from
  // it.
  const std::filesystem::path file_ = dir_.path() / "secrets.conf";
};

TEST_F(Secrets, ReadsNamesWithoutCaseAndKeepsValuesWhole) {
  write("# conta do banco\nPG_SENHA=a=b c \n\nvazio=\n", 0600);
  // Only the first = separates name from value, and the trailing space belongs to the value.
  EXPECT_EQ(plat::secrets::get("pg_senha"), "a=b c ");
  EXPECT_EQ(plat::secrets::get("VAZIO"), "");
  // A name that is absent gives nullopt, unlike one present with an empty value.
  EXPECT_EQ(plat::secrets::get("outro"), std::nullopt);
  EXPECT_THROW(plat::secrets::require("outro"), plat::Exception);
}

TEST_F(Secrets, MissingFileHasNoValues) { EXPECT_EQ(plat::secrets::get("x"), std::nullopt); }

TEST_F(Secrets, RefusesAFileOthersCanRead) {
  write("k=v\n", 0644);
  EXPECT_THROW(plat::secrets::get("k"), plat::Exception);
}

// A secrets file that is a FIFO of the service's user blocked the start for
// ever; one of many megabytes was read whole. Both are refused at once.
TEST_F(Secrets, RefusesAFileThatIsNotAFileOrTooLarge) {
  struct Caso {
    const char* nome;
    bool fifo;
    std::size_t bytes;
    std::string erro;
  };
  const Caso casos[] = {
      {"a FIFO", true, 0,
       "O arquivo de segredos " + file_.string() + " n\u00e3o \u00e9 um arquivo comum e n\u00e3o foi lido."},
      {"nine megabytes", false, std::size_t{9} << 20,
       "O arquivo de segredos " + file_.string() +
           " \u00e9 grande demais para ser lido: 9437184 bytes, o limite \u00e9 8388608."},
      {"a large file within the bound", false, std::size_t{8} << 20, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove(file_);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    } else {
      // The prefix is 5 bytes long, so the file has exactly c.bytes: 8 << 20 is 8388608, the limit
      // itself, which is still accepted.
      write("k=v\n#" + std::string(c.bytes - 5, 'x'), 0600);
    }
    plat::secrets::setPath(file_);
    // The read runs in its own thread so that one stuck on the FIFO can be noticed after ten
    // seconds.
    auto leitura = std::async(std::launch::async, []() -> std::string {
      try {
        return plat::secrets::get("k").value_or("nada");
      } catch (const plat::Exception& e) {
        return e.what();
      }
    });
    // The blocked reader must be released, or get() below would wait for it without end.
    if (leitura.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ::close(::open(file_.c_str(), O_WRONLY | O_NONBLOCK));  // lets the blocked reader go
      ADD_FAILURE() << "the read blocked";
    }
    EXPECT_EQ(leitura.get(), c.erro.empty() ? "v" : c.erro);
  }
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
  // b replaces the line of B in its place, with the name as given to put; C is new and goes at the
  // end.
  EXPECT_EQ(vorn_test::readText(file_), "# nota\nA=1\nb=3\nC=4\n");
  // A line break in the value would start another line of the file.
  EXPECT_THROW(plat::secrets::put("x", "a\nb"), plat::Exception);
}

}  // namespace
