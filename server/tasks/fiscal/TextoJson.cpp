#include "server/tasks/fiscal/TextoJson.h"

std::string textoJson(std::string_view valor) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r = "\"";
  for (const char c : valor) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          r += "\\u00";
          r += kHex[(c >> 4) & 0xF];
          r += kHex[c & 0xF];
        } else {
          r += c;
        }
    }
  }
  return r + "\"";
}
