#include "server/sync/MetodosCadastroEmpresas.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/datasnap/Registry.h"
#include "platform/paths/PathMapper.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"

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

// The record engine names its files by their local path; the client knows
// them in the Windows form of the desktop programs. Every quoted local path of
// the message is given in that form (or by its file name alone when no drive
// holds it), the rest of the message as the engine wrote it.
std::string comCaminhosDoCliente(const std::string& mensagem) {
  const plat::PathMapper mapeador = plat::PathMapper::global();
  std::string r;
  std::size_t i = 0;
  while (i < mensagem.size()) {
    const std::size_t abre = mensagem.find('\'', i);
    const std::size_t fecha = abre == std::string::npos ? abre : mensagem.find('\'', abre + 1);
    if (fecha == std::string::npos) break;
    const std::string trecho = mensagem.substr(abre + 1, fecha - abre - 1);
    r.append(mensagem, i, abre + 1 - i);
    if (!trecho.empty() && trecho[0] == '/') {
      try {
        r += mapeador.toWindows(trecho);
      } catch (const plat::Exception&) {
        r += std::filesystem::path(trecho).filename().string();
      }
    } else {
      r += trecho;
    }
    r += '\'';
    i = fecha + 1;
  }
  r.append(mensagem, std::min(i, mensagem.size()), std::string::npos);
  return r;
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
        try {
          return Json(*modulo(cadastro)->retornarEmpresasDoGrupo(sistema, grupo, *tipoTarefa));
        } catch (const plat::Exception& e) {
          throw plat::Exception(comCaminhosDoCliente(e.what()));
        }
      });
  registro.extendClass("TTarefaMetodos")
      .function("getBases", {{"jsSistema", P::JsonObject}}, [cadastro](plat::datasnap::Call& call) {
        Json bases = Json::array();
        for (const auto& grupo : modulo(cadastro)->getGruposDoSistema(texto(call.json(0), "sigla")))
          bases.push_back(grupo);
        return bases;
      });
}
