#include "server/core/rest/TLogMetodos.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "platform/base/DateTime.h"
#include "platform/datasnap/Registry.h"
#include "server/core/rest/RespostasMetodos.h"
#include "server/persistence/TPersisteLog.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;
using respostas::valor;

void TLogMetodos::registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor&) {
  auto& c = registro.addClass("TLogMetodos");
  c.function("handShake", {}, [](Call&) { return Json{{"resultado", "OK"}}; });
  c.function("getLogPorPeriodo", {{"strDataInicial", P::Text}, {"strDataFinal", P::Text}}, [](Call& call) {
    return valor(TPersisteLog().getLogPorPeriodo(plat::strToDate(call.text(0)), plat::strToDate(call.text(1))));
  });
  c.function("getMensagensDoLog", {{"UltimoLog", P::Integer}},
             [](Call& call) { return valor(TPersisteLog().getMensagensDoLog(call.integer(0))); });
  c.procedure("inserirLogProxyVORN", {{"jsLog", P::JsonObject}}, [](Call& call) {
    // The client's own log lines are a courtesy: one that cannot be stored
    // is dropped without troubling the client.
    try {
      TPersisteLog().inserirLogJSON(call.json(0));
    } catch (const std::exception&) {
    }
  });
}
