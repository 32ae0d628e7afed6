#pragma once
// What the readers' tests compare: the message a reading refused with.
#include <functional>
#include <string>

#include "platform/base/Exception.h"

namespace xmltest {

// The message of the plat::Exception f raised; "(nada)" when it raised none.
inline std::string erroDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "(nada)";
}

}  // namespace xmltest
