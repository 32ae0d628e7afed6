#pragma once
// The EFD-Reinf send task (kind 10008, fiscal-books system EFQW, whatever the
// task's system): lists the head offices of a work group that take part in
// EFD-Reinf in production, and hands each one with pending events, none in
// error, a valid certificate and no recent interruption to WebServiceVorn
// through the bridge. Every company met (except those skipped before) is
// registered with the send-cycle control.
//
// The memory of the last interrupted send is process-wide, shared by every
// task of this kind under one mutex and timed on the task's clock: the
// company is left alone for 60 minutes, the work group is not walked again
// within 5 minutes, and interruptions less than 30 minutes apart are counted.
#include <string>

#include "server/tasks/government/TTarefaWSController.h"

class TTarefaWSReinf : public TTarefaWSController {
 public:
  explicit TTarefaWSReinf(std::filesystem::path pastaCanal = {}, std::string nomePrograma = kProgramaWS);
  ~TTarefaWSReinf() override;

  // The guard, the group's checks, the walk and the run's row (10004; 10005
  // when the group or the program is missing or the walk raised).
  void Executar() override;
  void processarGrupo(const std::string& pastaGrupo) override;
  void processarEmpresa(int codigoEmpresa, const std::string& pastaGrupo);
  // Command lines 6 to 8: always 1, 0 and 0.
  std::string getLinhasInicializacao() override;
  // Whether the company's LOGREINF holds an event with Status 0, 4, 6 or 7.
  bool possuiEventoPendente(const std::string& pastaGrupo, int codigoEmpresa);
  // Whether it holds a live record with StatusIDX 2 (read from the data
  // file itself, not through an index).
  bool possuiEventoComErro(const std::string& pastaGrupo, int codigoEmpresa);
  // InscricaoCertificado of the last CONREINF record of the current company
  // folder; empty when there is none.
  std::string getInscricaoCertificado();

  // Forgets the process-wide memory of interruptions (tests).
  static void esquecerInterrupcoes();
};
