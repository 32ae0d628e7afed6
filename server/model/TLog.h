#pragma once
// One line of the server's log as it travels between the log table, the
// message service, the schedule controllers and the client program.

#include <string>

#include "platform/base/DateTime.h"
#include "server/model/TClasseBase.h"

// Log type codes, 10001 to 10999 (10001 error, 10002 warning, 10003/10004
// task start/end, 10005 progress, 10006/10007 schedule start/end, 10999 debug).
using TipoLog = int32_t;

class TLog : public TClasseBase {
 public:
  TLog() = default;

  // id, mensagem, codigoHistoricoAgendamento, codigoHistoricoTarefa, tipo,
  // dataHora (dd/mm/yyyy, then " hh:nn:ss" unless exactly midnight), and
  // jsRequisicao: the request's compact JSON text as a string, or "null".
  mjson::JsonPtr toJSON() const override;
  // The generic reading (every key but jsRequisicao required), then tipo,
  // jsRequisicao (a copy of whatever value it holds, when present) and
  // dataHora, whose bad text raises the conversion error.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  plat::TDateTime getDataHora() const { return fDataHora; }
  void setDataHora(plat::TDateTime v) { fDataHora = v; }
  const std::string& getMensagem() const { return fMensagem; }
  void setMensagem(const std::string& v) { fMensagem = v; }
  // The request object; null when the line has none. The log owns it.
  const nlohmann::ordered_json* getJsRequisicao() const { return fJsRequisicao.get(); }
  void setJsRequisicao(mjson::JsonPtr v) { fJsRequisicao = std::move(v); }
  int32_t getCodigoHistoricoAgendamento() const { return fCodigoHistoricoAgendamento; }
  void setCodigoHistoricoAgendamento(int32_t v) { fCodigoHistoricoAgendamento = v; }
  int32_t getCodigoHistoricoTarefa() const { return fCodigoHistoricoTarefa; }
  void setCodigoHistoricoTarefa(int32_t v) { fCodigoHistoricoTarefa = v; }
  TipoLog getTipo() const { return fTipo; }
  void setTipo(TipoLog v) { fTipo = v; }

 private:
  int32_t fId = 0;
  plat::TDateTime fDataHora = 0;
  std::string fMensagem;
  mjson::JsonPtr fJsRequisicao;
  int32_t fCodigoHistoricoAgendamento = 0;
  int32_t fCodigoHistoricoTarefa = 0;
  TipoLog fTipo = 0;
};
