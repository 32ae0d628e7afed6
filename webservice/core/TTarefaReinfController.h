#pragma once
// The EFD-Reinf send task of WebServiceVorn: for the company of the command,
// sends the pending events of its EFD-Reinf log and files their returns.
// It keeps nothing of the command's last three lines (the base's
// setInicializacao). The send cycle itself is not in this version yet:
// Executar refuses.

#include "webservice/core/TTarefaEnvioController.h"

class TTarefaReinfController : public TTarefaEnvioController {
 public:
  TTarefaReinfController();
  ~TTarefaReinfController() override;

  // Throws plat::Exception "Envio Reinf ainda não disponível nesta versão.".
  void Executar() override;
};
