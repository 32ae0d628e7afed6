/*
 * Reports a stage 1 failure, writes log rows, reads a conf.ini switch and forwards process and
 * window closing to free functions. Log writer and settings file are opened anew at each call, so
 * no state is kept between calls.
 */
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TPersisteLogDireruzi.h"

TTarefaControllerDireruzi::~TTarefaControllerDireruzi() = default;

void TTarefaControllerDireruzi::postarFalhaEtapa1(const std::string& erro) {
  postarErro("Problemas na execu\u00e7\u00e3o da etapa 1, referente a tarefa '" + std::to_string(getId()) + " - " +
             getDescricao() + ". O " + siglaMaiuscula() + " foi for\u00e7ado a finalizar.\nMensagem: \n" + erro);
  atualizarStatusTarefaEmpresa(1, tseFinalizadaErro);
}

void TTarefaControllerDireruzi::inserirLog(const std::string& mensagem, TipoLog tipo) {
  TLog log;
  log.setDataHora(getRelogio().now());
  log.setMensagem(mensagem);
  log.setTipo(tipo);
  TPersisteLogDireruzi().inserir(log);
}

bool TTarefaControllerDireruzi::usarPastaPreProcessados() {
  const plat::IniFile conf(getPastaProgramaServidor() / "conf.ini");
  // A missing key reads as "nao", which gives false.
  return plat::sameText(conf.readString("MIQW", "PastaPreProcessados", "nao"), "SIM");
}

// The leading :: picks the free function; without it the method would call itself without end.
void TTarefaControllerDireruzi::matarProcessosPorNome(std::string_view nomeExecutavel) {
  ::matarProcessosPorNome(nomeExecutavel);
}

void TTarefaControllerDireruzi::fecharJanelaPorTitulo(std::string_view titulo) { ::fecharJanelaPorTitulo(titulo); }

std::string getDiretorioEsocialEmpresa(const std::string& pastaBase, const std::string& empresa, int ambiente) {
  std::string pasta = pastaBase;
  // empty() is tested first because back() on an empty string is undefined. "C:\S", "12" and
  // ambiente 1 give "C:\S\12\ESOCIAL\".
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta + empresa + "\\" + (ambiente == 1 ? "ESOCIAL\\" : "ESOCIAL-PRE_FICTICIOS\\");
}
