/*
 * Puts the quotes around what plat::appendJsonEscaped appends, even for an empty value.
 */
#include "server/tasks/fiscal/TextoJson.h"

#include "platform/base/JsonText.h"

std::string textoJson(std::string_view valor) {
  std::string r = "\"";
  plat::appendJsonEscaped(r, valor);
  return r + "\"";
}
