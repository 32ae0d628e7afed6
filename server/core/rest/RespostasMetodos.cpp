/*
 * Turns results and exceptions of data-access calls into the JSON shapes the method classes
 * answer.
 */
#include "server/core/rest/RespostasMetodos.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace respostas {

using Json = nlohmann::ordered_json;

Json valor(mjson::JsonPtr p) { return p ? Json(std::move(*p)) : Json(nullptr); }

Json resultadoOuErro(const std::function<Json()>& operacao) {
  try {
    // The operation runs inside the try, so a permission check made in it also becomes an "erro"
    // answer instead of reaching the dispatcher.
    return Json{{"resultado", operacao()}};
  } catch (const std::exception& e) {
    return Json{{"erro", e.what()}};
  }
}

Json vazioOuErro(const std::function<void()>& operacao) {
  try {
    operacao();
    return Json::object();
  } catch (const std::exception& e) {
    return Json{{"erro", e.what()}};
  }
}

std::string textoDaChave(const Json& objeto, const char* chave) {
  return mjson::valorTexto(mjson::parObrigatorio(objeto, chave));
}

}  // namespace respostas
