#pragma once
// An integration kind: a way of passing one desktop system's data on to the
// accounting or fiscal records.

#include <memory>
#include <string>

#include "server/model/TClasseBase.h"
#include "server/model/TSistema.h"

enum TipoInterligacao : int32_t {
  tiATContabil = 10001,
  tiATPisCofins = 10002,
  tiEFContabil = 10003,
  tiDPContabil = 10004,
  tiGEContabil = 10005,
  tiGEFiscal = 10006,
};

class TInterligacao : public TClasseBase {
 public:
  TInterligacao();

  // descricao, sistema, then tipoInterligacao as a number.
  mjson::JsonPtr toJSON() const override;
  // descricao (required); tipoInterligacao and sistema when present.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TipoInterligacao getTipoInterligacao() const { return fTipoInterligacao; }
  void setTipoInterligacao(TipoInterligacao v) { fTipoInterligacao = v; }
  const std::string& getDescricao() const { return fDescricao; }
  void setDescricao(const std::string& v) { fDescricao = v; }
  TSistema& getSistema() { return *fSistema; }
  const TSistema& getSistema() const { return *fSistema; }
  // Replaces the system (the old one is freed); null is refused.
  void setSistema(std::unique_ptr<TSistema> v) {
    if (v) fSistema = std::move(v);
  }

 private:
  TipoInterligacao fTipoInterligacao = static_cast<TipoInterligacao>(0);
  std::string fDescricao;
  std::unique_ptr<TSistema> fSistema;
};
