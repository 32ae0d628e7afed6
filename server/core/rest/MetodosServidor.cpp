/*
 * Hands one set of options to the five method classes, each of which adds its own methods to the
 * registry. The program folder is filled in before the first class is registered, so all five see
 * the same value.
 */
#include "server/core/rest/MetodosServidor.h"

#include "platform/datasnap/Registry.h"
#include "server/core/rest/TCadastroMetodos.h"
#include "server/core/rest/TLicencaMetodos.h"
#include "server/core/rest/TLogMetodos.h"
#include "server/core/rest/TMensagemMetodos.h"
#include "server/core/rest/TTarefaMetodos.h"
#include "server/core/tarefas/TTarefaController.h"

TOpcoesMetodosServidor completarOpcoes(const TOpcoesMetodosServidor& opcoes) {
  TOpcoesMetodosServidor completas = opcoes;
  if (completas.pastaPrograma.empty()) completas.pastaPrograma = getPastaProgramaServidor();
  return completas;
}

plat::PathMapper mapeadorDe(const TOpcoesMetodosServidor& opcoes) {
  // Returned by value, so the caller's mapper does not depend on how long the options live.
  return opcoes.mapeador ? *opcoes.mapeador : plat::PathMapper::global();
}

void registrarClassesMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes) {
  const auto completas = completarOpcoes(opcoes);
  TCadastroMetodos::registrar(registro, completas);
  TMensagemMetodos::registrar(registro, completas);
  TTarefaMetodos::registrar(registro, completas);
  TLogMetodos::registrar(registro, completas);
  TLicencaMetodos::registrar(registro, completas);
}

std::vector<std::string> metodosSemLogin() {
  // These strings repeat the names given to addClass and function, so renaming a method there
  // means changing it here too.
  return {"TCadastroMetodos.autenticaUsuario", "TLogMetodos.handShake", "TLicencaMetodos.validarVersaoCliente"};
}
