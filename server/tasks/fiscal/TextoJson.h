#pragma once
// JSON request bodies written by hand, in the order a service expects: a
// value as a JSON string, '"', '\' and control characters escaped and every
// other byte as it is, so that a text taken from desktop data cannot break
// the request.
#include <string>
#include <string_view>

std::string textoJson(std::string_view valor);
