/*
 * Gives the auxiliary-program base what it needs to launch a converter: a time limit and a command
 * line whose last argument is a root folder cut out of the task's work-group folder.
 */
#include "server/tasks/fiscal/TTarefaImportacaoDocumento.h"

#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/LinhaComandoAuxiliar.h"

TTarefaImportacaoDocumento::TTarefaImportacaoDocumento(std::string Aplicacao)
    : TTarefaControlerAplicacaoAuxiliar(std::move(Aplicacao)) {
  setTempoMinutosLimite(5);
}

TTarefaImportacaoDocumento::~TTarefaImportacaoDocumento() = default;

std::filesystem::path TTarefaImportacaoDocumento::getPastaPrograma() const {
  return PastaPrograma ? *PastaPrograma : getPastaProgramaServidor();
}

std::string TTarefaImportacaoDocumento::raizSistemas(const std::string& diretorioPrincipalDaTarefa) {
  // The level count comes back as text, hence the comparison with "3". "C:\SIS\EFQW\G1\" has three
  // backslashes once the trailing one is ignored, so the result is "C:".
  if (contarNiveisCaminho(diretorioPrincipalDaTarefa) == "3") return diretorioPrincipalDaTarefa.substr(0, 2);
  std::string raiz = cortarNiveisCaminho(diretorioPrincipalDaTarefa, 3);
  if (!raiz.empty() && raiz.back() == '\\') raiz.pop_back();
  return raiz;
}

std::string TTarefaImportacaoDocumento::getParametrosAplicacao(int) {
  // The CNPJ goes bare, as the converters read it.
  return entreAspasWindows(caminhoAplicacaoAuxiliar(getPastaPrograma(), getAplicacao())) + " " + getInscricaoEmpresa() +
         " " + entreAspasWindows(raizSistemas(getDiretorioPrincipalDaTarefa()));
}
