#pragma once
// The text itself is refused by the XML readers: malformed, a document type
// declaration, or above a limit of size, elements or attributes. Callers
// that handle many documents tell by it a document that can never be read
// from a failure around it (no memory, no file), which would read the same
// document well another time.
#include <cstddef>
#include <string>

#include "platform/base/Exception.h"

namespace plat::xml {

class ParseError : public Exception {
 public:
  using Exception::Exception;

  // The refusals every reader words alike.
  static ParseError tooLarge(std::size_t maxBytes) {
    return ParseError("Documento XML acima do tamanho permitido (" + std::to_string(maxBytes) + " bytes).");
  }
  static ParseError withDoctype() {
    return ParseError("Documento XML com declaração de tipo (DOCTYPE) não é aceito.");
  }
};

}  // namespace plat::xml
