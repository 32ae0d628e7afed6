#include "server/app/Costuras.h"

#include "platform/datasnap/Registry.h"
#include "server/core/MetodosServidor.h"
#include "server/core/Versao.h"

std::unique_ptr<TComponentesServidor> criarModulosDados() { return std::make_unique<TComponentesServidor>(); }

void registrarMetodosServidor(plat::datasnap::Registry& registro) {
  TOpcoesMetodosServidor opcoes;
  opcoes.versaoMinimaCliente = VERSAO_MIN_CLIENTE;
  registrarClassesMetodos(registro, opcoes);
}

bool possuiCertificadoLongo() { return false; }

void setPossuiToken(TComponentesServidor&, bool) {}

void iniciarAgendador(TComponentesServidor&) {}

void iniciarThreadMensagens(TComponentesServidor&, TJanelaLog&) {}

void pedirEnvioImediato(TComponentesServidor&) {}
