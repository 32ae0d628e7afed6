#pragma once
// Helpers shared by the method classes: the answer shapes of the methods that
// change data.

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "server/model/ModeloJson.h"

namespace respostas {

// The value a data-access call built, or JSON null when it built none.
nlohmann::ordered_json valor(mjson::JsonPtr p);

// {"resultado": <what the operation answers>}, or {"erro": message} when it
// raised anything.
nlohmann::ordered_json resultadoOuErro(const std::function<nlohmann::ordered_json()>& operacao);

// {} when the operation ends, or {"erro": message} when it raised anything.
nlohmann::ordered_json vazioOuErro(const std::function<void()>& operacao);

// The value of a key of a JSON parameter as text, whatever its JSON type; a
// missing key raises (and so fails the call).
std::string textoDaChave(const nlohmann::ordered_json& objeto, const char* chave);

}  // namespace respostas
