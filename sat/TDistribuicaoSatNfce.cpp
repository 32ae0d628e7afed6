/*
 * Retargets the NF-e download at the NFC-e service and writes that service's request, leaving the
 * rest of the run to inherited code.
 */
#include "sat/TDistribuicaoSatNfce.h"

TDistribuicaoSatNfce::TDistribuicaoSatNfce(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma)
    : TDistribuicaoSatNfe(tarefa, pastaPrograma) {
  Conexao->setConfiguracoesSoap(pNfce);
}

void TDistribuicaoSatNfce::gerarConsulta() {
  // This call clears ssAuxiliar before anything is appended, so it must stay first; the tags
  // opened below are closed in reverse order by the last append.
  const std::string ns = abrirEnvelopeSemPrefixo(true);
  const std::string operacao = getNomeOperacao();
  const std::string consulta = getNomeConsulta();
  std::string& s = ssAuxiliar;
  s += "<" + operacao + " xmlns=\"" + ns + "\">";
  s += "<" + consulta + " versao=\"1.00\" xmlns:dis=\"" + ns + "\">";
  s += "<tpAmb>" + getTpAmb() + "</tpAmb><verAplic>1.0</verAplic><cUF>42</cUF>";
  s += inscricaoConsulta("");
  s += "<solRel><indXML>1</indXML><indAtor>3</indAtor><ultNuNSU>" + std::to_string(ultimoNSU) + "</ultNuNSU></solRel>";
  s += "</" + consulta + "></" + operacao + "></soap:Body></soap:Envelope>";
}
