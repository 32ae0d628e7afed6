/*
 * Checks appendJson against nlohmann's own dump, byte for byte, over scalars, escapes, malformed
 * UTF-8 and nested values. Each value is written both ways and the two strings are compared.
 */
#include "platform/datasnap/JsonWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string byLibrary(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// The leading "x" shows that the writer appends: clearing or overwriting the buffer would change
// what is left after the first character is cut.
std::string written(const Json& value) {
  std::string out = "x";
  plat::datasnap::appendJson(out, value);
  return out.substr(1);
}

}  // namespace

TEST(JsonWriter, WritesTheLibrarysBytes) {
  // The text with a NUL passes its length, 13, since a plain literal would end at the NUL.
  const Json values[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<int64_t>::min(),
      std::numeric_limits<uint64_t>::max(),
      0.1,
      -2.5e-300,
      1e21,
      3.0,
      "",
      "texto simples",
      "aspas \" e barra \\ e / e fim",
      "Correção/Depreciação",
      "controle \x01\x1f\n\r\t\b\f fim",
      "del \x7f",
      "inválido \xff\xc3 e \xe2\x82 fim",
      "emoji \xf0\x9f\x98\x80",
      "euro \xe2\x82\xac, U+FFFF \xef\xbf\xbf, U+10FFFF \xf4\x8f\xbf\xbf, U+0080 \xc2\x80",
      "longa demais \xc0\xaf",
      "metade de par \xed\xa0\x80",
      "acima \xf4\x90\x80\x80",
      "cortada \xe2\x82",
      "\xe9 solta",
      "\x80",
      "fim \xf0\x9f\x98",
      std::string("nulo \0 dentro", 13),
      Json::array(),
      Json::object(),
      Json::array({1, "a", nullptr, Json::object({{"k", "v"}})}),
      Json::object({{"z", 1}, {"a", Json::array({true, 2.5})}, {"chave ç \"", "valor"}, {"", ""}}),
      Json::binary({1, 2, 3}),
  };
  for (const auto& value : values) EXPECT_EQ(written(value), byLibrary(value)) << byLibrary(value);
}
