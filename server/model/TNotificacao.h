#pragma once
// A notification for the client program: description lines and a kind.

#include <string>
#include <vector>

#include "server/model/TClasseBase.h"

enum TipoNotificacao : int32_t { tnNormal = 10001, tnAtualizacao = 10002 };

class TNotificacao : public TClasseBase {
 public:
  TNotificacao() = default;

  // listaDescricao (array of strings), then tipo (number).
  mjson::JsonPtr toJSON() const override;
  // Each when present: tipo (0 when no integer); listaDescricao appended.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  std::vector<std::string>& getListaDescricao() { return fListaDescricao; }
  const std::vector<std::string>& getListaDescricao() const { return fListaDescricao; }
  TipoNotificacao getTipo() const { return fTipo; }
  void setTipo(TipoNotificacao v) { fTipo = v; }

 private:
  std::vector<std::string> fListaDescricao;
  TipoNotificacao fTipo = tnNormal;
};
