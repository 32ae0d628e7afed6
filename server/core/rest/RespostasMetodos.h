#pragma once
// Helpers shared by the method classes: the answer shapes of the methods that
// change data.

#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "server/model/ModeloJson.h"

namespace respostas {

// The value a data-access call built, or JSON null when it built none.
nlohmann::ordered_json valor(mjson::JsonPtr p);

// {"resultado": <what the operation answers>}, or {"erro": message} when it
// raised anything.
nlohmann::ordered_json resultadoOuErro(const std::function<nlohmann::ordered_json()>& operacao);

}  // namespace respostas
