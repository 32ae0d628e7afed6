/*
 * Checks how text is split into lines and joined back under several encodings, and how a
 * replacement file is written next to its target. The first test works on byte strings in memory.
 * The second uses a temporary folder and compares the bytes and permission bits of both files.
 */
#include "platform/ini/TextLines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace {

using plat::TextEncoding;

TEST(TextLines, EveryLineEndAndEncoding) {
  TextEncoding found{};
  EXPECT_EQ(plat::decodeLines("a\r\nb\nc\rd", found), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(found, TextEncoding::Cp1252);
  // A line end closes a line and opens no new one: two line ends give "a" and one empty line, not
  // two.
  EXPECT_EQ(plat::decodeLines("a\r\n\r\n", found), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(plat::decodeLines("", found).empty());
  // The length 6 is given because the text holds NUL bytes; without it the string would end after
  // FE FF.
  EXPECT_EQ(plat::decodeLines(std::string("\xFE\xFF\0\xE7\0\r", 6), found), (std::vector<std::string>{"ç"}));
  EXPECT_EQ(found, TextEncoding::Utf16BeBom);
  EXPECT_EQ(plat::encodeLines({"ç"}, TextEncoding::Utf16BeBom), std::string("\xFE\xFF\0\xE7\0\r\0\n", 8));
  EXPECT_EQ(plat::encodeLines({"a", "ç"}, TextEncoding::Cp1252), "a\r\n\xE7\r\n");
}

// The replacement waits beside the file, hidden, with the file's permissions,
// until its caller renames it; the file is untouched meanwhile, and the
// clean-up of dead writers' files leaves a live writer's alone.
TEST(TextLines, ReplacementWaitsBesideTheFile) {
  vorn_test::TempDir pasta{"textlines"};
  const std::filesystem::path arquivo = pasta.path() / "a.xml";
  std::ofstream(arquivo, std::ios::binary) << "antigo";
  ::chmod(arquivo.c_str(), 0640);
  const std::filesystem::path temporario = plat::writeReplacementUnsynced(arquivo, "novo");
  EXPECT_EQ(temporario.parent_path(), pasta.path());
  EXPECT_EQ(temporario.filename().string().rfind(".a.xml.tmp", 0), 0u) << temporario;
  struct stat st {};
  ASSERT_EQ(::stat(temporario.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(plat::readFileBytes(arquivo), "antigo");
  EXPECT_EQ(plat::readFileBytes(temporario), "novo");
  // The writer is this very process, still running, so nothing counts as abandoned.
  EXPECT_EQ(plat::removeAbandonedTemporaries(pasta.path()), 0u);
  EXPECT_TRUE(std::filesystem::exists(temporario));
  EXPECT_THROW(plat::writeReplacementUnsynced(pasta.path() / "nada" / "b.xml", "x"), plat::Exception);
}

}  // namespace
