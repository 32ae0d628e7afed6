#pragma once
// The eSocial send task of WebServiceVorn: for the company of the command,
// sends the pending events of its eSocial log and files their returns.
// The send cycle itself is not in this version yet: Executar refuses.

#include <string>

#include "webservice/core/TTarefaEnvioController.h"

class TTarefaESocialController : public TTarefaEnvioController {
 public:
  TTarefaESocialController();
  ~TTarefaESocialController() override;

  // Keeps the three codes of the company's initialisation record.
  void setInicializacao(int codReg, int envio, int eventosIniciais) override;
  // Throws plat::Exception "Envio e-Social ainda não disponível nesta
  // versão.", so the server gets an error reply, never a false success.
  void Executar() override;
  // A consult's return of an S-1200 event under `chave` reached success.
  // Nothing yet.
  void marcar1200ComSucesso(const std::string& chave);

  int getInicializacaoCodReg() const { return inicializacaoCodReg; }
  int getInicializacaoEnvio() const { return inicializacaoEnvio; }
  int getInicializacaoEventosIniciais() const { return inicializacaoEventosIniciais; }

 private:
  int inicializacaoCodReg = 0;
  int inicializacaoEnvio = 0;
  int inicializacaoEventosIniciais = 0;
};
