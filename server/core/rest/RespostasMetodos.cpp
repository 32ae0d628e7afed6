#include "server/core/rest/RespostasMetodos.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace respostas {

using Json = nlohmann::ordered_json;

Json valor(mjson::JsonPtr p) { return p ? Json(std::move(*p)) : Json(nullptr); }

Json resultadoOuErro(const std::function<Json()>& operacao) {
  try {
    return Json{{"resultado", operacao()}};
  } catch (const std::exception& e) {
    return Json{{"erro", e.what()}};
  }
}

}  // namespace respostas
