#pragma once
// The eSocial send task (kind 10007, payroll system DPQW): walks the start
// table INIESOC of both eSocial environment folders of a work group and
// hands each company to send to WebServiceVorn through the bridge, after
// checking that the company is not closed, is pending, is not being worked
// by the desktop program and has a valid certificate. Every company met is
// registered with the send-cycle control, so a change of its event log can
// start the next cycle early.
//
// Each run builds its own data modules (TDMESocial, the company registry's
// tables) on its thread; the engine's folders it sets are the thread's.
#include <memory>

#include "server/tasks/government/TTarefaWSController.h"

class QWDataSource;
class TDMESocial;

class TTarefaWSEsocial : public TTarefaWSController {
 public:
  explicit TTarefaWSEsocial(std::filesystem::path pastaCanal = {}, std::string nomePrograma = kProgramaWS);
  ~TTarefaWSEsocial() override;

  // The restricted environment first, then production; an error ends the
  // whole walk with a user error (and the run's row then ends 10005).
  void processarGrupo(const std::string& pastaGrupo) override;
  // One INIESOC record's company; `ambiente` 1: production.
  void processarEmpresa(const std::string& pastaGrupo, int ambiente);
  // CodReg, Envio and EventosIniciais of the current INIESOC record.
  std::string getLinhasInicializacao() override;
  // InscricaoTransmissor of the last INFESOC record of the current company
  // folder; empty when there is none.
  std::string getInscricaoTransmissor();

 private:
  std::unique_ptr<TDMESocial> DMESocial;
  std::unique_ptr<QWDataSource> DSInicializacao;
};
