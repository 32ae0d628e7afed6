#pragma once
// Records the scheduler signals the data-access classes send, in place of
// the scheduler's data module.

#include <vector>

#include "server/persistence/TSinaisAgendamento.h"

class SinaisAgendamentoFalsos : public TSinaisAgendamento {
 public:
  SinaisAgendamentoFalsos() { TSinaisAgendamento::instalar(this); }
  ~SinaisAgendamentoFalsos() override { TSinaisAgendamento::instalar(nullptr); }

  void setRecarregarAgendamentos(bool recarregar) override { recarregar_.push_back(recarregar); }
  void setTarefaAlterada() override { ++tarefaAlterada_; }

  std::vector<bool> recarregar_;
  int tarefaAlterada_ = 0;
};
