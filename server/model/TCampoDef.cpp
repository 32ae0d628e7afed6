/*
 * Converts a form field's definition to and from JSON. The base mapping moves the texts and
 * numbers and requires their keys when reading; the type, the required flag and the options are
 * handled here and may be absent, which keeps their current values. The same object can be read
 * again, as happens when TCampoFormulario reads a stored definition over the one it holds.
 */
#include "server/model/TCampoDef.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TCampoDef::listaPropriedades() {
  static const TListaPropriedades lista = juntar(
      {prop::enumeracao("tipo"), prop::texto<&TCampoDef::fNome>("nome"), prop::texto<&TCampoDef::fTitulo>("titulo"),
       prop::enumeracao("requerido"), prop::inteiro<&TCampoDef::fTamanho>("tamanho"),
       prop::inteiro<&TCampoDef::fTamanhoEntrada>("tamanhoEntrada"), prop::inteiro<&TCampoDef::fMaxVal>("MaxVal"),
       prop::inteiro<&TCampoDef::fMinVal>("minVal"), prop::lista("opcoes"), prop::texto<&TCampoDef::fTabela>("tabela"),
       prop::texto<&TCampoDef::fEstrutura>("estrutura")},
      TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TCampoDef::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TCampoDef::toJSON() const {
  auto json = TClasseBase::toJSON();
  mjson::addInteiro(*json, "tipo", fTipo);
  mjson::addBool(*json, "requerido", fRequerido);
  auto opcoes = mjson::novoArray();
  for (int i = 0; i < fOpcoes.count(); ++i) mjson::arrayAdd(*opcoes, fOpcoes.get(i)->toJSON());
  mjson::addValor(*json, "opcoes", std::move(opcoes));
  return json;
}

void TCampoDef::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* tipo = mjson::par(json, "tipo")) fTipo = static_cast<tipoCampo>(mjson::inteiroOuZero(*tipo));
  if (const auto* requerido = mjson::par(json, "requerido")) fRequerido = mjson::ehTrue(*requerido);
  if (const auto* valor = mjson::par(json, "opcoes")) {
    const auto& opcoes = mjson::comoArray(*valor, "opcoes");
    // Emptied after the array check, so a non-array value raises its error with the options
    // intact. Without the clearing, reading a definition of three options twice would leave six.
    fOpcoes.clear();
    for (std::size_t i = 0; i < mjson::tamanho(opcoes); ++i) {
      auto opcao = std::make_unique<TOpcoesCampo>();
      opcao->fromJSON(mjson::item(opcoes, i));
      fOpcoes.add(std::move(opcao));
    }
  }
}
