/*
 * Converts a task with its system, form fields and company codes to and from JSON, and gives
 * titles to task kinds. The base class handles the simple values through the property table; the
 * nested parts are then handled here by hand. Reading depends on the task's current state: fields
 * already present are refreshed in place, while an empty task gets new ones. The field lookup and
 * the refresh both match on the name in a field's definition.
 */
#include "server/model/TTarefa.h"

#include "platform/base/Exception.h"
#include "server/model/TPropriedades.h"

// The system exists from the start, so getSistema can dereference it without a test. It begins as
// TSistema's default, VORN.
TTarefa::TTarefa() : fSistema(std::make_unique<TSistema>()) {}

const TListaPropriedades& TTarefa::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::inteiro<&TTarefa::fId>("id"), prop::texto<&TTarefa::fDescricao>("descricao"),
              prop::objeto<&TTarefa::fSistema>("sistema"), prop::inteiro<&TTarefa::fTipoTarefa>("tipoTarefa"),
              prop::lista("campos"), prop::texto<&TTarefa::fBase>("base"), prop::objetoExterno("listaCodigosEmpresas")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TTarefa::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TTarefa::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto campos = mjson::novoArray();
  // Each field writes itself, in list order. The array is written even when there are no fields,
  // as an empty one.
  for (int i = 0; i < fCampos.count(); ++i) mjson::arrayAdd(*campos, fCampos.get(i)->toJSON());
  mjson::addValor(*json, "campos", std::move(campos));
  auto codigos = mjson::novoArray();
  for (const std::string& codigo : fListaCodigosEmpresas) mjson::arrayAddTexto(*codigos, codigo);
  mjson::addValor(*json, "listaCodigosEmpresas", std::move(codigos));
  return json;
}

namespace {

// Gives an empty name when the definition or its name is absent, so such an element raises nothing
// here and simply finds no field that has a name.
std::string nomeDoElemento(const nlohmann::ordered_json& elemento) {
  const auto* definicao = mjson::par(elemento, "definicao");
  if (!definicao) return {};
  const auto* nome = mjson::par(*definicao, "nome");
  return nome ? mjson::valorTexto(*nome) : std::string();
}

}  // namespace

void TTarefa::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);

  if (const auto* valor = mjson::par(json, "campos")) {
    const auto& campos = mjson::comoArray(*valor, "campos");
    const std::size_t quantos = mjson::tamanho(campos);
    if (fCampos.count() == 0) {
      for (std::size_t i = 0; i < quantos; ++i) {
        auto campo = std::make_unique<TCampoFormulario>();
        campo->fromJSON(mjson::item(campos, i));
        // Added only after it has been read, so a field whose reading raises never enters the
        // list.
        fCampos.add(std::move(campo));
      }
    } else if (static_cast<std::size_t>(fCampos.count()) == quantos) {
      // The kind's controller already carries its fields with their
      // definitions; the JSON refreshes them by name.
      for (std::size_t i = 0; i < quantos; ++i) {
        const auto& elemento = mjson::item(campos, i);
        const std::string nome = nomeDoElemento(elemento);
        // Searches by name, so the JSON may list the fields in another order. An element whose
        // name matches no field is skipped without an error.
        for (int j = 0; j < fCampos.count(); ++j) {
          TCampoFormulario* campo = fCampos.get(j);
          if (campo && campo->getDefinicao().getNome() == nome) {
            campo->fromJSON(elemento);
            // Only the first field of that name is refreshed, the same one
            // getCampoFormularioPorNome would return.
            break;
          }
        }
      }
    }
  }

  // Reads into the existing object instead of replacing it, so references taken from getSistema
  // stay valid.
  if (const auto* sistema = mjson::par(json, "sistema")) fSistema->fromJSON(mjson::comoObjeto(*sistema, "sistema"));

  if (const auto* valor = mjson::par(json, "listaCodigosEmpresas")) {
    const auto& codigos = mjson::comoArray(*valor, "listaCodigosEmpresas");
    for (std::size_t i = 0; i < mjson::tamanho(codigos); ++i) {
      // Earlier codes stay: a task holding one code that reads an array of two ends with three.
      fListaCodigosEmpresas.push_back(mjson::valorTexto(mjson::item(codigos, i)));
    }
  }
}

// Not every number in the range has a title: 10011, 10016, 10019 and 10030 have no case and raise,
// as does the initial 0. A new kind needs its case here before its title is asked for.
std::string TTarefa::getOperacaoTextual() const {
  switch (fTipoTarefa) {
    case 10001: return "Geração de SPED ICMS/IPI";
    case 10002: return "Certidão de Negativas";
    // The run writes this title into the parameter file of kind 10003.
    case 10003: return "Download de notas SAT-SC";
    case 10004: return "Cópia de Segurança - Backup";
    case 10005: return "Atualizações";
    case 10006: return "Interligação";
    case 10007: return "Comunicação eSocial";
    case 10008: return "Comunicação ReInf";
    case 10009: return "Download Distribuição SAT/SC";
    case 10010: return "Tarefa Externa";
    case 10012: return "Comunicação com Coletor";
    case 10013: return "Sincronização dos Cadastros - Sistemas QW";
    case 10014: return "Download comprovante de arrecadação";
    case 10015: return "Interligação NF-e";
    case 10017: return "Download Documentos Cofre";
    case 10018: return "Preservação dos Logs LGPD";
    case 10020: return "Interligação NFs-e";
    case 10021: return "Download Cte Distribuição SAT/SC";
    case 10022: return "Download Guia FGTS Mensal";
    case 10023: return "Interligação CT-e";
    case 10024: return "Download Guias DCTFWeb - SERPRO";
    case 10025: return "Download XMLs Esocial";
    case 10026: return "Download Econsignado";
    case 10027: return "Interligação NFCom";
    case 10028: return "Download NFC-e Distribuição SAT/SC";
    case 10029: return "Download NFS-e - Portal Nacional";
    case 10031: return "Download Distribuição Nacional";
    default: throw plat::Exception("TipoTarefa inválido '" + std::to_string(fTipoTarefa) + "'.");
  }
}

// A linear scan that returns a reference, so a missing field has to be an exception and callers
// need no null test. Although the method is const, the field it returns can be modified.
TCampoFormulario& TTarefa::getCampoFormularioPorNome(const std::string& nome) const {
  for (int i = 0; i < fCampos.count(); ++i) {
    TCampoFormulario* campo = fCampos.get(i);
    if (campo && campo->getDefinicao().getNome() == nome) return *campo;
  }
  throw plat::Exception("Campo '" + nome + "' não encontrado na lista de Campos da Tarefa.");
}
