/*
 * Converts a tagged value to text, integer or double by switching on its tag and reading only the
 * member that tag selects. The stored value never changes; each call converts afresh. Comparison
 * does not convert, so an Inteiro 1 and a Real 1 are unequal.
 */
#include "qwvcl/recordengine/QWVariant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/Strings.h"
#include "qwvcl/util/Miscelan.h"

std::string QWVariant::texto() const {
  switch (tipo_) {
    case Vazio: return {};
    case Booleano: return inteiro_ != 0 ? "True" : "False";
    case Inteiro: return std::to_string(inteiro_);
    case Real: {
      // Shortest text that reads back as the same double, with the office's
      // decimal comma.
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, real_);
      std::string t(buf, r.ptr);
      // to_chars may pick the scientific form when it is shorter: 2.5 becomes 2,5 and 1e+30
      // becomes 1E+30.
      for (char& c : t) {
        if (c == '.') c = ',';
        if (c == 'e') c = 'E';
      }
      return t;
    }
    case Texto: return texto_;
  }
  return {};
}

int64_t QWVariant::inteiro() const {
  switch (tipo_) {
    case Booleano:
    case Inteiro: return inteiro_;
    // Truncates toward zero (-2.7 gives -2); the double must lie within int64_t's range.
    case Real: return static_cast<int64_t>(real_);
    case Texto: {
      return plat::toInt64(texto_).value_or(0);
    }
    default: return 0;
  }
}

double QWVariant::real() const {
  switch (tipo_) {
    case Booleano:
    case Inteiro: return static_cast<double>(inteiro_);
    case Real: return real_;
    case Texto: return StrToValor(texto_);
    default: return 0;
  }
}

bool QWVariant::operator==(const QWVariant& o) const {
  if (tipo_ != o.tipo_) return false;
  switch (tipo_) {
    case Vazio: return true;
    case Real: return real_ == o.real_;
    case Texto: return texto_ == o.texto_;
    default: return inteiro_ == o.inteiro_;
  }
}
