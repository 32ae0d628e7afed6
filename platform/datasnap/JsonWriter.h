#pragma once
// Writes the JSON text of the answers: the same bytes as the library's
// dump(-1, ' ', true, replace) — no blanks, every character outside ASCII
// as a \uXXXX escape (the client reads answers without regard to their
// charset), an invalid byte of a text as U+FFFD — in a fraction of its time
// for the texts of plain ASCII that answers are mostly made of.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace plat::datasnap {

// Appends the text of the value to out. Thread-safe.
void appendJson(std::string& out, const nlohmann::ordered_json& value);

}  // namespace plat::datasnap
