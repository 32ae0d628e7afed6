#include "platform/datasnap/JsonReader.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

namespace plat::datasnap {
namespace {

using Json = nlohmann::ordered_json;

// Builds the value as the parser reports it. Pointers to the open containers
// stay valid: a container only grows while it is the innermost open one.
class Builder : public nlohmann::json_sax<Json> {
 public:
  Builder(Json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t&) override { return false; }  // not in JSON text

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (!count()) return false;
    if (skipping_) return true;
    // A repeated key: its value is read and dropped.
    if (!keys_.back().insert(name).second) {
      skipping_ = true;
      skipDepth_ = 0;
      return true;
    }
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool count() {
    if (++values_ <= limits_.maxValues) return true;
    failure_ = JsonFailure::TooManyValues;
    return false;
  }
  bool deeper(std::size_t depth) {
    if (depth <= limits_.maxDepth) return true;
    failure_ = JsonFailure::TooDeep;
    return false;
  }

 public:
  JsonFailure failure() const { return failure_; }

 private:
  // Puts the value where the text has it: the root, the end of the open
  // array, or under the key just read.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *open_.back();
    if (top.is_array()) {
      auto& items = top.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    // Appended without the search the map's own insert makes: the key is
    // known to be new.
    auto& pairs = static_cast<Json::object_t::Container&>(top.get_ref<Json::object_t&>());
    pairs.emplace_back(std::move(key_), std::move(value));
    return &pairs.back().second;
  }

  bool put(Json&& value) {
    if (!count()) return false;
    if (skipping_) {
      if (skipDepth_ == 0) skipping_ = false;
      return true;
    }
    place(std::move(value));
    return true;
  }

  bool open(Json&& container) {
    if (!count()) return false;
    if (skipping_) {
      ++skipDepth_;
      return deeper(skipDepth_ + open_.size());
    }
    if (!deeper(open_.size() + 1)) return false;
    open_.push_back(place(std::move(container)));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    if (skipping_) {
      if (--skipDepth_ == 0) skipping_ = false;
      return true;
    }
    open_.pop_back();
    keys_.pop_back();
    return true;
  }

  Json& root_;
  const JsonLimits& limits_;
  std::vector<Json*> open_;
  // Keys met in each open container (empty sets for arrays).
  std::vector<std::unordered_set<std::string>> keys_;
  std::string key_;
  std::size_t values_ = 0;
  bool skipping_ = false;
  std::size_t skipDepth_ = 0;
  JsonFailure failure_ = JsonFailure::NotJson;
};

}  // namespace

std::optional<Json> readJson(std::string_view text, const JsonLimits& limits, JsonFailure* failure) {
  Json root;
  Builder builder(root, limits);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
  } catch (const std::exception&) {
    ok = false;
  }
  if (failure) *failure = ok ? JsonFailure::None : builder.failure();
  if (!ok) return std::nullopt;
  return root;
}

}  // namespace plat::datasnap
