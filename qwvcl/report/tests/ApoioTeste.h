#pragma once
// Small helpers the report tests share.
#include <exception>
#include <functional>
#include <string>

namespace apoioteste {

// The message of what f raised; empty when it raised nothing.
inline std::string erroDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace apoioteste
