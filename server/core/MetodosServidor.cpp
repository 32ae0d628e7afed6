#include "server/core/MetodosServidor.h"

#include "platform/datasnap/Registry.h"
#include "server/core/TCadastroMetodos.h"
#include "server/core/TLicencaMetodos.h"
#include "server/core/TLogMetodos.h"
#include "server/core/TMensagemMetodos.h"
#include "server/core/TTarefaController.h"
#include "server/core/TTarefaMetodos.h"

TOpcoesMetodosServidor completarOpcoes(const TOpcoesMetodosServidor& opcoes) {
  TOpcoesMetodosServidor completas = opcoes;
  if (completas.pastaPrograma.empty()) completas.pastaPrograma = getPastaProgramaServidor();
  return completas;
}

plat::PathMapper mapeadorDe(const TOpcoesMetodosServidor& opcoes) {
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
  return {"TCadastroMetodos.autenticaUsuario", "TLogMetodos.handShake", "TLicencaMetodos.validarVersaoCliente"};
}
