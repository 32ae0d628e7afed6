#pragma once
// One page of a user's messages with its paging information.

#include <memory>

#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TMensagem.h"
#include "server/model/TPaginacao.h"

class TMensagensPaginadas : public TClasseBase {
 public:
  TMensagensPaginadas();

  // infoPaginacao, limiteMensagensPorPagina, quantidadeElementos, mensagens.
  mjson::JsonPtr toJSON() const override;
  // "mensagens", when present, replaces the page's messages; "infoPaginacao",
  // when present, is read by the page's paging object. The two sizes are
  // never read.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TPaginacao& getInfoPaginacao() { return *fInfoPaginacao; }
  const TPaginacao& getInfoPaginacao() const { return *fInfoPaginacao; }
  TListaGenerica<TMensagem>& getMensagens() { return fMensagens; }
  const TListaGenerica<TMensagem>& getMensagens() const { return fMensagens; }
  int32_t getLimiteMensagensPorPagina() const { return fLimiteMensagensPorPagina; }
  int32_t getQuantidadeElementos() const { return fQuantidadeElementos; }

 private:
  std::unique_ptr<TPaginacao> fInfoPaginacao;
  TListaGenerica<TMensagem> fMensagens;
  int32_t fLimiteMensagensPorPagina = 5;
  int32_t fQuantidadeElementos = 5;
};
