#pragma once
// The one exception type of the system. Its message is the Portuguese text the
// user sees, exactly; a message starting "QWErroFinal" is the record engine's
// unrecoverable error.

#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace plat
