#pragma once
// The text itself is refused by the XML readers: malformed, a document type
// declaration, or above a limit of size, elements or attributes. Callers
// that handle many documents tell by it a document that can never be read
// from a failure around it (no memory, no file), which would read the same
// document well another time.
#include "platform/base/Exception.h"

namespace plat::xml {

class ParseError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace plat::xml
