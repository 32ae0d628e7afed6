#pragma once
// Remote methods of the server's work: the systems folder, the tasks, the
// schedules and their immediate run, the code lists the client shows, and the
// pickers of drives, folders and files of the server machine.
//
// Changes of tasks, schedules and the systems folder need the administration
// grant (AcessoMetodos.h); a refusal answers in the method's own failure form.
// Runs start through the installed TIniciadorExecucao; the scheduler hears of
// schedule and task changes through TSinaisAgendamento.

struct TOpcoesMetodosServidor;
namespace plat::datasnap {
class Registry;
}

class TTarefaMetodos {
 public:
  static void registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes);
};
