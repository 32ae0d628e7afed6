#pragma once
// One notified (system, message kind) pair of a user's configuration.

#include <string>

#include "server/model/TMensagem.h"
#include "server/model/TSistema.h"

class TAtributoConfiguracao : public TSistema {
 public:
  TAtributoConfiguracao() = default;

  // The system's reading, then tipo when present (0 when no integer).
  void fromJSON(const nlohmann::ordered_json& json) override;

  // The code of an enumerator text ("tmvnVNErro" and the like, exact case);
  // 0 for any other text.
  TipoMensagemVN StrToEnum(const std::string& texto) const;
  // The display text of this entry's kind; empty for kinds without one.
  std::string getTipoTextual() const;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TipoMensagemVN getTipo() const { return fTipo; }
  void setTipo(TipoMensagemVN v) { fTipo = v; }

 private:
  TipoMensagemVN fTipo = 0;
};
