#pragma once
// A schedule: when a set of tasks runs, what it is called, which tasks it runs
// in which order, and its kind. The schedule controllers derive from it.

#include <string>

#include "platform/base/DateTime.h"
#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TTarefa.h"

enum TipoPeriodicidade : int32_t {
  tpDiariamente = 10001,
  tpSemanalmente = 10002,
  tpMensalmente = 10003,
  tpAnualmente = 10004,
  tpContinuamente = 10005,
};

enum TipoAgendamento : int32_t {
  taNormal = 10001,
  taInterno = 10002,
  taSatSc = 10003,
  taContinuo = 10004,
};

class TAgenda : public TClasseBase {
 public:
  TAgenda() = default;

  // Keys: id, descricao, dataAtual, horaAtual, tentadas, numeroTentativas,
  // idAgendamentoTemporario, tarefas, tipoPeriodicidade, hora (hh:nn:ss),
  // data (dd/mm/yyyy), tipoAgendamento.
  mjson::JsonPtr toJSON() const override;
  // Every key is required; tasks are appended to those already held. A bad
  // "hora" or "data" text raises the conversion error.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  TListaGenerica<TTarefa>& getTarefas() { return fTarefas; }
  const TListaGenerica<TTarefa>& getTarefas() const { return fTarefas; }
  TipoPeriodicidade getTipoPeriodicidade() const { return fTipoPeriodicidade; }
  void setTipoPeriodicidade(TipoPeriodicidade v) { fTipoPeriodicidade = v; }
  plat::TDateTime getHora() const { return fHora; }
  void setHora(plat::TDateTime v) { fHora = v; }
  plat::TDateTime getData() const { return fData; }
  void setData(plat::TDateTime v) { fData = v; }
  const std::string& getDescricao() const { return fDescricao; }
  void setDescricao(const std::string& v) { fDescricao = v; }
  const std::string& getDataAtual() const { return fDataAtual; }
  void setDataAtual(const std::string& v) { fDataAtual = v; }
  const std::string& getHoraAtual() const { return fHoraAtual; }
  void setHoraAtual(const std::string& v) { fHoraAtual = v; }
  int32_t getTentadas() const { return fTentadas; }
  void setTentadas(int32_t v) { fTentadas = v; }
  int32_t getNumeroTentativas() const { return fNumeroTentativas; }
  void setNumeroTentativas(int32_t v) { fNumeroTentativas = v; }
  int32_t getIdAgendamentoTemporario() const { return fIdAgendamentoEmExecucao; }
  void setIdAgendamentoTemporario(int32_t v) { fIdAgendamentoEmExecucao = v; }
  TipoAgendamento getTipoAgendamento() const { return fTipoAgendamento; }
  void setTipoAgendamento(TipoAgendamento v) { fTipoAgendamento = v; }

 protected:
  int32_t fId = 0;
  TListaGenerica<TTarefa> fTarefas;
  TipoPeriodicidade fTipoPeriodicidade = static_cast<TipoPeriodicidade>(0);
  plat::TDateTime fHora = 0;
  plat::TDateTime fData = 0;
  std::string fDescricao;
  std::string fDataAtual;
  std::string fHoraAtual;
  int32_t fTentadas = 0;
  int32_t fNumeroTentativas = 0;
  int32_t fIdAgendamentoEmExecucao = 0;
  TipoAgendamento fTipoAgendamento = taNormal;
};
