/*
 * Finds and replaces headers by scanning a plain list of pairs, so order and repeated names are
 * kept until setHeader collapses them.
 */
#include "platform/http/HttpMessage.h"

#include <algorithm>

namespace plat::http {

bool sameHeaderName(std::string_view a, std::string_view b) {
  // Sizes go first: std::equal takes its length from a and would read past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           // Folds A to Z only, whatever the locale: 'H' (72) matches 'h' (104), other bytes must
           // be equal.
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

namespace {

std::string first(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (sameHeaderName(key, name)) return value;
  }
  // Looks the same to the caller as a header present with an empty value.
  return {};
}

}  // namespace

std::string Request::header(std::string_view name) const { return first(headers, name); }

std::vector<std::string> Request::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (sameHeaderName(key, name)) values.push_back(value);
  }
  return values;
}

void Response::setHeader(std::string_view name, std::string value) {
  // The replaced header loses its old place and goes to the end of the list.
  std::erase_if(headers, [&](const auto& h) { return sameHeaderName(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const { return first(headers, name); }

}  // namespace plat::http
