#include "server/core/rest/TLogMetodos.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>

#include "platform/base/DateTime.h"
#include "platform/datasnap/Registry.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/rest/FilaLogProxy.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/RespostasMetodos.h"
#include "server/persistence/TPersisteLog.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;
using respostas::valor;

void TLogMetodos::registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes) {
  auto& c = registro.addClass("TLogMetodos");
  c.function("handShake", {}, [](Call&) { return Json{{"resultado", "OK"}}; });
  c.function("getLogPorPeriodo", {{"strDataInicial", P::Text}, {"strDataFinal", P::Text}}, [](Call& call) {
    exigirVerLog(call);
    return valor(TPersisteLog().getLogPorPeriodo(plat::strToDate(call.text(0)), plat::strToDate(call.text(1))));
  });
  c.function("getMensagensDoLog", {{"UltimoLog", P::Integer}}, [](Call& call) {
    exigirVerLog(call);
    return valor(TPersisteLog().getMensagensDoLog(call.integer(0)));
  });
  // The client's own log lines: one the database can't take now waits for it
  // in a file (FilaLogProxy) and the client is answered as if it were stored;
  // one that cannot wait either is answered with the error; one that is not a
  // log line is dropped without troubling the client.
  FilaLogProxy::Opcoes espera;
  espera.arquivo =
      opcoes.pastaPrograma.empty() ? std::filesystem::path() : opcoes.pastaPrograma / "DireruziVorn.log.pendentes";
  espera.intervalo = opcoes.logClientesIntervalo;
  auto fila = std::make_shared<FilaLogProxy>(
      espera, [] { return TPersisteLog().reservarId(); },
      [](int64_t id, const TLog& linha) { TPersisteLog().inserirComId(id, linha); });
  c.procedure("inserirLogProxyVORN", {{"jsLog", P::JsonObject}}, [fila](Call& call) {
    TLog linha;
    try {
      linha.fromJSON(call.json(0));
    } catch (const std::exception&) {
      return;
    }
    fila->inserir(linha);
  });
}
