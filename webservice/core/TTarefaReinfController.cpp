#include "webservice/core/TTarefaReinfController.h"

#include "platform/base/Exception.h"

TTarefaReinfController::TTarefaReinfController() = default;

TTarefaReinfController::~TTarefaReinfController() = default;

void TTarefaReinfController::Executar() { throw plat::Exception("Envio Reinf ainda não disponível nesta versão."); }
