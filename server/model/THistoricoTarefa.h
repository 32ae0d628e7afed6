/*
 * Holds the identifiers, texts and state of one execution as values, but only points to the list
 * of fields. The setters store without a check, so the order in which the states follow one
 * another is left to the callers.
 */
#pragma once
// One task-execution row in memory: a task of a run, for one company, with its
// state.

#include <string>

#include "server/model/TCampoFormulario.h"
#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TTarefa.h"

// The fixed int32_t type makes the zero of a new row a valid value of this enumeration, although
// the states start at 10001 and none of them is zero.
enum TipoStatusExecucao : int32_t {
  tseNaoIniciada = 10001,
  tseEmExecucao = 10002,
  tseCancelada = 10003,
  tseFinalizadaSucesso = 10004,
  tseFinalizadaErro = 10005,
};

class THistoricoTarefa : public TClasseBase {
 public:
  THistoricoTarefa() = default;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  int32_t getIdTarefa() const { return fIdTarefa; }
  void setIdTarefa(int32_t v) { fIdTarefa = v; }
  int32_t getIdHistoricoAgendamento() const { return fIdHistoricoAgendamento; }
  void setIdHistoricoAgendamento(int32_t v) { fIdHistoricoAgendamento = v; }
  const std::string& getDescricao() const { return fDescricao; }
  void setDescricao(const std::string& v) { fDescricao = v; }
  const std::string& getBase() const { return fBase; }
  void setBase(const std::string& v) { fBase = v; }
  // The task's fields, lent: the task owns them and must outlive this row.
  const TListaGenerica<TCampoFormulario>* getCampos() const { return fCampos; }
  // Keeps the pointer and copies nothing, so later changes to the task's list show through this
  // row.
  void setCampos(const TListaGenerica<TCampoFormulario>* v) { fCampos = v; }
  int32_t getCodigoEmpresa() const { return fCodigoEmpresa; }
  void setCodigoEmpresa(int32_t v) { fCodigoEmpresa = v; }
  TipoStatusExecucao getStatus() const { return fStatus; }
  void setStatus(TipoStatusExecucao v) { fStatus = v; }
  TipoTarefa getTipoTarefa() const { return fTipoTarefa; }
  void setTipoTarefa(TipoTarefa v) { fTipoTarefa = v; }

 private:
  int32_t fId = 0;
  int32_t fIdTarefa = 0;
  int32_t fIdHistoricoAgendamento = 0;
  std::string fDescricao;
  std::string fBase;
  // Null until setCampos is called, so a reader must check it first. This class never frees it.
  const TListaGenerica<TCampoFormulario>* fCampos = nullptr;
  int32_t fCodigoEmpresa = 0;
  // Zero matches no enumerator: code that switches on the status must allow for a row whose state
  // was not set yet.
  TipoStatusExecucao fStatus = static_cast<TipoStatusExecucao>(0);
  TipoTarefa fTipoTarefa = 0;
};
