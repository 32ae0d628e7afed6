#include "platform/datasnap/JsonReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using plat::datasnap::JsonLimits;
using plat::datasnap::readJson;
using Json = nlohmann::ordered_json;

// Keys keep the order sent; a repeated key keeps its first value, whatever
// the values are, at any depth.
TEST(JsonReader, KeysInOrderAndTheFirstOfARepeatedKeyWins) {
  struct Case {
    const char* text;
    const char* expected;  // dump of the value read
  };
  const Case cases[] = {
      {R"({"b":1,"a":2,"c":3})", R"({"b":1,"a":2,"c":3})"},
      {R"({"a":1,"a":2})", R"({"a":1})"},
      {R"({"a":{"x":1},"a":{"y":[1,2,{"a":3}]},"b":true})", R"({"a":{"x":1},"b":true})"},
      {R"({"a":[1,{"k":1,"k":2}],"a":[],"z":null})", R"({"a":[1,{"k":1}],"z":null})"},
      {R"([{"a":1},{"a":2,"a":3}])", R"([{"a":1},{"a":2}])"},
      {R"("texto")", R"("texto")"},
      {R"(-1.5e3)", R"(-1500.0)"},
      {R"({"n":18446744073709551615,"m":-9223372036854775808})",
       R"({"n":18446744073709551615,"m":-9223372036854775808})"},
      {R"({})", R"({})"},
  };
  for (const auto& c : cases) {
    const auto value = readJson(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->dump(), c.expected) << c.text;
  }
}

TEST(JsonReader, NotJsonOrPastALimitIsNothing) {
  JsonLimits small;
  small.maxDepth = 3;
  small.maxValues = 6;
  struct Case {
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {"", false},
      {"{", false},
      {R"({"a":1,})", false},
      {"[1] [2]", false},
      {"[[[1]]]", true},
      {"[[[[1]]]]", false},                 // four deep
      {R"({"a":{"b":[1]}})", true},         // 3 deep, 5 values
      {"[1,2,3,4,5]", true},                // 6 values
      {"[1,2,3,4,5,6]", false},             // 7
      {R"({"a":1,"b":2,"c":3})", false},    // keys count: 7
      {R"({"a":[[[[1]]]],"a":1})", false},  // a dropped value still counts
  };
  for (const auto& c : cases) EXPECT_EQ(readJson(c.text, small).has_value(), c.read) << c.text;
  // The reason, for an answer that tells the caller what is wrong.
  const std::pair<const char*, plat::datasnap::JsonFailure> motivos[] = {
      {"[1]", plat::datasnap::JsonFailure::None},
      {"{", plat::datasnap::JsonFailure::NotJson},
      {"[1,2,3,4,5,6]", plat::datasnap::JsonFailure::TooManyValues},
      {"[[[[1]]]]", plat::datasnap::JsonFailure::TooDeep},
      {R"({"a":[[[[1]]]],"a":1})", plat::datasnap::JsonFailure::TooDeep},
  };
  for (const auto& [texto, motivo] : motivos) {
    auto failure = plat::datasnap::JsonFailure::NotJson;
    readJson(texto, small, &failure);
    EXPECT_EQ(failure, motivo) << texto;
  }
}

// Many keys are read whole, in order (the old reader took seconds here).
TEST(JsonReader, AHundredThousandKeys) {
  std::string text = "{";
  for (int i = 0; i < 100000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += ",\"k7\":-1}";
  const auto value = readJson(text);
  ASSERT_TRUE(value);
  ASSERT_EQ(value->size(), 100000u);
  int expected = 0;
  for (const auto& [key, item] : value->items()) {
    ASSERT_EQ(key, "k" + std::to_string(expected));
    ASSERT_EQ(item, expected);
    ++expected;
  }
}
