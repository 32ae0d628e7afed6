/*
 * Maps a page of messages to and from JSON. The table gives the base class the paging object and
 * the two sizes to write; the messages are written and read here, one TMensagem per array item.
 */
#include "server/model/TMensagensPaginadas.h"

#include "server/model/TPropriedades.h"

TMensagensPaginadas::TMensagensPaginadas() : fInfoPaginacao(std::make_unique<TPaginacao>()) {}

const TListaPropriedades& TMensagensPaginadas::listaPropriedades() {
  // somenteLeitura drops the write functions of the two sizes, and the class has no setters for
  // them, so they keep their initial 5.
  static const TListaPropriedades lista = juntar(
      {prop::objeto<&TMensagensPaginadas::fInfoPaginacao>("infoPaginacao"), prop::lista("mensagens"),
       prop::somenteLeitura(prop::inteiro<&TMensagensPaginadas::fLimiteMensagensPorPagina>("limiteMensagensPorPagina")),
       prop::somenteLeitura(prop::inteiro<&TMensagensPaginadas::fQuantidadeElementos>("quantidadeElementos"))},
      TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TMensagensPaginadas::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TMensagensPaginadas::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto mensagens = mjson::novoArray();
  for (int i = 0; i < fMensagens.count(); ++i) mjson::arrayAdd(*mensagens, fMensagens.get(i)->toJSON());
  mjson::addValor(*json, "mensagens", std::move(mensagens));
  return json;
}

void TMensagensPaginadas::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "mensagens")) {
    // Taken before the clear, so an error raised here leaves the current messages in place.
    const auto& mensagens = mjson::comoArray(*v, "mensagens");
    fMensagens.clear();
    for (std::size_t i = 0; i < mjson::tamanho(mensagens); ++i) {
      auto mensagem = std::make_unique<TMensagem>();
      mensagem->fromJSON(mjson::item(mensagens, i));
      fMensagens.add(std::move(mensagem));
    }
  }
  // Read after the messages: if one of them raises, the paging object has not yet been touched by
  // this step.
  if (const auto* v = mjson::par(json, "infoPaginacao")) {
    fInfoPaginacao->fromJSON(mjson::comoObjeto(*v, "infoPaginacao"));
  }
}
