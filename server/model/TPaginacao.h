/*
 * Holds two plain paging numbers, both starting at 0; nothing here checks their range or compares
 * the current page with the maximum.
 */
#pragma once
// Paging information of a page of messages.

#include "server/model/TClasseBase.h"

class TPaginacao : public TClasseBase {
 public:
  TPaginacao() = default;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getMaximoPaginas() const { return fMaximoPaginas; }
  void setMaximoPaginas(int32_t v) { fMaximoPaginas = v; }
  int32_t getPaginaAtual() const { return fPaginaAtual; }
  void setPaginaAtual(int32_t v) { fPaginaAtual = v; }

 private:
  int32_t fMaximoPaginas = 0;
  int32_t fPaginaAtual = 0;
};
