/*
 * Converts the settings to and from JSON in two stages: the base conversion moves the integers and
 * the text through the property table, then the code here handles the three flags and the list.
 * The table entries for those four carry only a name, so the base has no accessor to work with.
 * One table, built on first use, is shared by all objects.
 */
#include "server/model/TConfiguracao.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TConfiguracao::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::inteiro<&TConfiguracao::fId>("id"), prop::enumeracao("notificar"), prop::enumeracao("utilizarSom"),
              prop::enumeracao("atualizarSistemasQw"), prop::texto<&TConfiguracao::fArquivoSom>("arquivoSom"),
              prop::lista("sistemasNotificacao"),
              prop::inteiro<&TConfiguracao::fTempoVerificacaoNotificacao>("tempoVerificacaoNotificacao")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TConfiguracao::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TConfiguracao::toJSON() const {
  auto json = TClasseBase::toJSON();
  mjson::addBool(*json, "notificar", fNotificar);
  mjson::addBool(*json, "utilizarSom", fUtilizarSom);
  mjson::addBool(*json, "atualizarSistemasQw", fAtualizarSistemasQw);
  auto sistemas = mjson::novoArray();
  for (int i = 0; i < fSistemasNotificacao.count(); ++i) {
    mjson::arrayAdd(*sistemas, fSistemasNotificacao.get(i)->toJSON());
  }
  mjson::addValor(*json, "sistemasNotificacao", std::move(sistemas));
  return json;
}

void TConfiguracao::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "sistemasNotificacao")) {
    const auto& sistemas = mjson::comoArray(*v, "sistemasNotificacao");
    for (std::size_t i = 0; i < mjson::tamanho(sistemas); ++i) {
      // An item is filled before the list takes it, so one that raises is freed and never enters
      // the list. Nothing clears the list first: two items already held and three read give five.
      auto sistema = std::make_unique<TAtributoConfiguracao>();
      sistema->fromJSON(mjson::item(sistemas, i));
      fSistemasNotificacao.add(std::move(sistema));
    }
  }
  // An absent key leaves the flag at its current value.
  if (const auto* v = mjson::par(json, "notificar")) fNotificar = mjson::ehTrue(*v);
  if (const auto* v = mjson::par(json, "utilizarSom")) fUtilizarSom = mjson::ehTrue(*v);
  if (const auto* v = mjson::par(json, "atualizarSistemasQw")) fAtualizarSistemasQw = mjson::ehTrue(*v);
}
