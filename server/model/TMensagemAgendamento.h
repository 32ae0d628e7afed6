#pragma once
// The short answer of the run-now admission of a schedule: a message type, a
// title, a text, flags for the client and the schedule concerned.

#include <string>

#include "server/model/TClasseBase.h"
#include "server/model/TMensagem.h"

class TMensagemAgendamento : public TClasseBase {
 public:
  TMensagemAgendamento() = default;

  // The generic reading (all six keys required), then tipoMensagem again.
  void fromJSON(const nlohmann::ordered_json& json) override;

  // The text with every backslash-n pair turned into a line feed; the JSON
  // carries this form.
  std::string getMensagem() const;
  void setMensagem(const std::string& v) { fMensagem = v; }

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TipoMensagemVN getTipoMensagem() const { return fTipoMensagem; }
  void setTipoMensagem(TipoMensagemVN v) { fTipoMensagem = v; }
  const std::string& getTitulo() const { return fTitulo; }
  void setTitulo(const std::string& v) { fTitulo = v; }
  int32_t getFlags() const { return fFlags; }
  void setFlags(int32_t v) { fFlags = v; }
  int32_t getIdRetornoConfirmacao() const { return fIdRetornoConfirmacao; }
  void setIdRetornoConfirmacao(int32_t v) { fIdRetornoConfirmacao = v; }
  int32_t getIdAgendamento() const { return fIdAgendamento; }
  void setIdAgendamento(int32_t v) { fIdAgendamento = v; }

 private:
  TipoMensagemVN fTipoMensagem = 0;
  std::string fTitulo;
  std::string fMensagem;
  int32_t fFlags = 0;
  int32_t fIdRetornoConfirmacao = 0;
  int32_t fIdAgendamento = 0;
};
