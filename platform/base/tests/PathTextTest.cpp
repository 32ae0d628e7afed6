/*
 * Checks how paths are cut as plain text, in Linux and Windows form, without needing the folders
 * to exist.
 */
#include "platform/base/PathText.h"

#include <gtest/gtest.h>

namespace {

// The cut falls at the last character found in the separator set, which is dropped with what
// follows. A file in the root and a bare name therefore both give an empty folder.
TEST(PathText, FolderOf) {
  struct Caso {
    const char* caminho;
    const char* separadores;
    const char* pasta;
  } casos[] = {
      {"/dados/001/CLIENTE.Q01", "/", "/dados/001"},
      {"/CLIENTE.QD", "/", ""},
      {"CLIENTE.QD", "/", ""},
      {"", "/", ""},
      {"/dados/", "/", "/dados"},
      // A backslash is part of a Linux name unless the text may be in Windows form.
      {"/dados/C:\\EMP\\X.QD", "/", "/dados"},
      {"/dados/C:\\EMP\\X.QD", "/\\", "/dados/C:\\EMP"},
      {"C:\\DADOS\\001\\X.QD", "/\\", "C:\\DADOS\\001"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(plat::folderOf(c.caminho, c.separadores), c.pasta) << c.caminho << " " << c.separadores;
  EXPECT_EQ(plat::folderOf("a/b\\c"), "a");  // '/' alone by default
}

// Both kinds of separator are removed, but the first character is kept: "//" becomes "/", while
// "C:\" loses its separator.
TEST(PathText, WithoutTrailingSeparators) {
  struct Caso {
    const char* caminho;
    const char* esperado;
  } casos[] = {
      {"/dados/", "/dados"},
      {"/dados//", "/dados"},
      {"/dados/\\", "/dados"},
      {"C:\\DADOS\\", "C:\\DADOS"},
      {"C:\\", "C:"},
      {"/", "/"},
      {"\\", "\\"},
      {"//", "/"},
      {"", ""},
      {"dados", "dados"},
  };
  for (const auto& c : casos) EXPECT_EQ(plat::withoutTrailingSeparators(c.caminho), c.esperado) << c.caminho;
}

}  // namespace
