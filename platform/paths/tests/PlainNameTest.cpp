/*
 * Runs one table of names through both checks. Each row gives the two expected answers, and no row
 * expects a name to pass the Windows check after failing the plain one.
 */
#include "platform/paths/PlainName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Caso {
  // A std::string rather than a C string, so that a row can hold a NUL inside the name: "a\0b" is
  // built with its length, 3.
  std::string nome;
  bool simples;  // isPlainName
  bool windows;  // isWindowsFileName
};

TEST(PlainName, OneNameThatStaysInsideItsFolder) {
  const Caso casos[] = {
      {"INICIAL", true, true},
      {"Filial Sul", true, true},
      {"GRUPO.2024", true, true},
      {"...", true, true},
      {".oculto", true, true},
      {"AÇÃO", true, true},
      {"11222333000181", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"../etc", false, false},
      {"a/b", false, false},
      {"/", false, false},
      {"a\\b", false, false},
      {"..\\..\\SISTEMA", false, false},
      {"C:", false, false},
      {"arquivo:fluxo", false, false},
      {std::string("a\0b", 3), false, false},
      {"linha\nnova", false, false},
      {"tab\tulacao", false, false},
      {"fim\r", false, false},
      {"del\x7F", false, false},
      {"c1\xC2\x85", false, false},  // U+0085, next line
      {"c1\xC2\x9F", false, false},
      {"nbsp\xC2\xA0", true, true},  // U+00A0, a no-break space
      {"a*b", true, false},
      {"a?b", true, false},
      {"a\"b", true, false},
      {"a<b", true, false},
      {"a>b", true, false},
      {"a|b", true, false},
  };
  // The name is printed in quotes on failure, so an empty one still shows which row failed.
  for (const auto& c : casos) {
    EXPECT_EQ(plat::isPlainName(c.nome), c.simples) << '"' << c.nome << '"';
    EXPECT_EQ(plat::isWindowsFileName(c.nome), c.windows) << '"' << c.nome << '"';
  }
}

}  // namespace
