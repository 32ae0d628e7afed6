#pragma once
// Reads the JSON texts of requests (bodies, and arguments given as JSON text)
// in time linear in their size, before any method sees them.
//
// Objects keep their keys in the order sent, as the methods' answers and the
// model expect, and when a key repeats the first pair wins (the model's own
// parser decides the same). The library's ordered parser would search the
// keys already read on every insert: a body of many keys would cost time
// quadratic in their number, on a call that needs no login.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace plat::datasnap {

struct JsonLimits {
  std::size_t maxDepth = 256;         // nesting of objects and arrays
  std::size_t maxValues = 1'000'000;  // keys, values and elements together
};

// Why a text gave no value.
enum class JsonFailure { None, NotJson, TooManyValues, TooDeep };

// The value of the text; nullopt when it is not JSON or passes a limit, with
// the reason in `failure` when given. Thread-safe.
std::optional<nlohmann::ordered_json> readJson(std::string_view text, const JsonLimits& limits = {},
                                               JsonFailure* failure = nullptr);

}  // namespace plat::datasnap
