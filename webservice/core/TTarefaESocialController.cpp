#include "webservice/core/TTarefaESocialController.h"

#include "platform/base/Exception.h"

TTarefaESocialController::TTarefaESocialController() = default;

TTarefaESocialController::~TTarefaESocialController() = default;

void TTarefaESocialController::setInicializacao(int codReg, int envio, int eventosIniciais) {
  inicializacaoCodReg = codReg;
  inicializacaoEnvio = envio;
  inicializacaoEventosIniciais = eventosIniciais;
}

void TTarefaESocialController::Executar() {
  throw plat::Exception("Envio e-Social ainda não disponível nesta versão.");
}

void TTarefaESocialController::marcar1200ComSucesso(const std::string&) {}
