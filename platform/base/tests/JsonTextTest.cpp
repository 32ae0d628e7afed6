/*
 * Checks that text escaped for a JSON string cannot end it early, and that other bytes stay
 * unchanged.
 */
#include "platform/base/JsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, EscapesWhatCouldBreakAStringAndKeepsTheRest) {
  using namespace std::string_literals;
  // The s suffix keeps the zero byte; a plain literal would stop at it and leave "x".
  struct Caso {
    std::string texto;
    const char* escapado;
  } casos[] = {
      {"", ""},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {"x\0y"s, "x\\u0000y"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\x7f"},
      {"/ação\xff", "/ação\xff"},  // bytes from 0x20 up pass as they are
      {"\", \"admin\": \"1", "\\\", \\\"admin\\\": \\\"1"},
  };
  for (const Caso& c : casos) {
    // The leading bracket proves that the call appends.
    std::string out = "[";
    plat::appendJsonEscaped(out, c.texto);
    EXPECT_EQ(out, std::string("[") + c.escapado) << c.escapado;
  }
}

}  // namespace
