#pragma once
// The user the HTTP benchmarks log in as ("bench", password "bench"), in
// the default group and without notifications.
#include <nlohmann/json.hpp>

#include "server/persistence/TPersisteUsuario.h"

namespace vorn_bench {

// Stores the user in the database "pg_qw" names; answers its id.
inline int inserirUsuarioBench() {
  using Json = nlohmann::ordered_json;
  return TPersisteUsuario().inserirUsuario(
      Json{{"nome", "bench"},
           {"usuario", "bench"},
           {"senha", "bench"},
           {"id", 0},
           {"grupo", {{"id", 10001}, {"descricao", ""}, {"permissoes", Json::array()}}},
           {"configuracao",
            {{"id", 0},
             {"arquivoSom", ""},
             {"tempoVerificacaoNotificacao", 5},
             {"notificar", false},
             {"utilizarSom", false},
             {"atualizarSistemasQw", false},
             {"sistemasNotificacao", Json::array()}}}});
}

}  // namespace vorn_bench
