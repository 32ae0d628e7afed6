#include "server/sync/MetodosCadastroEmpresas.h"

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/datasnap/Registry.h"
#include "server/sync/TDMCadastroEmpresas.h"

namespace {

using Json = nlohmann::ordered_json;
using P = plat::datasnap::ParamType;

std::shared_ptr<TDMCadastroEmpresas> modulo(const std::weak_ptr<TDMCadastroEmpresas>& cadastro) {
  auto dm = cadastro.lock();
  if (!dm) throw plat::Exception("Cadastro de empresas indispon\u00edvel.");
  return dm;
}

// A key's value as text (a number as its digits); a missing key raises.
std::string texto(const Json& objeto, const char* chave) {
  const Json& valor = objeto.at(chave);
  return valor.is_string() ? valor.get<std::string>() : valor.dump();
}

}  // namespace

void registrarMetodosCadastroEmpresas(plat::datasnap::Registry& registro, std::weak_ptr<TDMCadastroEmpresas> cadastro) {
  registro.extendClass("TCadastroMetodos")
      .function("getEmpresasDoGrupo", {{"jsEmpresasGrupo", P::JsonObject}}, [cadastro](plat::datasnap::Call& call) {
        const Json& pedido = call.json(0);
        const std::string sistema = texto(pedido, "sistema");
        const std::string grupo = texto(pedido, "grupo");
        const std::string tipo = texto(pedido, "tipo_tarefa");
        const auto tipoTarefa = plat::toInt(tipo);
        if (!tipoTarefa) throw plat::Exception("'" + tipo + "' n\u00e3o \u00e9 um valor inteiro v\u00e1lido");
        return Json(*modulo(cadastro)->retornarEmpresasDoGrupo(sistema, grupo, *tipoTarefa));
      });
  registro.extendClass("TTarefaMetodos")
      .function("getBases", {{"jsSistema", P::JsonObject}}, [cadastro](plat::datasnap::Call& call) {
        Json bases = Json::array();
        for (const auto& grupo : modulo(cadastro)->getGruposDoSistema(texto(call.json(0), "sigla")))
          bases.push_back(grupo);
        return bases;
      });
}
