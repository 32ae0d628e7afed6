// A document's own look-ups: its month's enrolment, the NCM conversions and
// the goods totals per NCM.
#include "server/tasks/fiscal/TDocumentoImportacaoNfe.h"

#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"
#include "server/tasks/fiscal/FormatoNfe.h"

TDocumentoImportacaoNfe::TDocumentoImportacaoNfe(TTarefaImportacaoNfe& tarefa) : Tarefa(tarefa) {}

TDocumentoImportacaoNfe::~TDocumentoImportacaoNfe() = default;

bool TDocumentoImportacaoNfe::isEntrada() const { return Tarefa.Parametros.getEntrada(); }

void TDocumentoImportacaoNfe::carregarEnquadramentoSimplesNacional() {
  const std::string arquivo = caminhoLocalDesktop(Tarefa.DiretorioExplicito + "EQSMPND.QD").string();
  EnquadramentoEmpresa e;
  if (!arquivo.empty()) e = lerEnquadramentoSimplesNacional(arquivo, AnoMes);
  EmpresaEnquadradaNoSimplesNacional = e.simplesNacional;
  EmpresaEnquadradaNoMei = e.mei;
}

std::string TDocumentoImportacaoNfe::normalizarNcm(const std::string& ncm) {
  return ncm == "00" ? "00000000" : ncm;
}

TTotalizadorNcmSimplesNacional& TDocumentoImportacaoNfe::obterTotalizadorNcm() {
  auto [it, novo] = ListaTotalizadoresNcmSimplesNacional.try_emplace(Ncm);
  if (novo) it->second.setNcm(Ncm);
  return it->second;
}

bool TDocumentoImportacaoNfe::buscarConversaoNcmPisCofins() {
  QWDataSource& ds = Tarefa.DSConversaoNcmTabelasPisCofins;
  Tarefa.abrirParaConsulta(ds, Tarefa.getPastaDadosGerais());
  const std::string esquema = std::to_string(Tarefa.ConfiguracoesInterligacao.getCodigoConversaoNcmTabelas()) + ";";
  const auto buscar = [&] {
    const bool achou = ds.BuscaKeyBD("CodigoEsquemaNcm", esquema + Ncm, true, false);
    stConversaoNcmPC = bufferRegistro(ds);
    return achou;
  };
  if (buscar()) return true;
  if (Ncm.size() == 8)
    Ncm += "00";
  else if (Ncm.size() == 10 && Ncm.compare(8, 2, "00") == 0)
    Ncm.resize(8);
  return buscar();
}

void TDocumentoImportacaoNfe::acumularTotalizadorNcm(const plat::xml::Node& item) {
  if (Ncm.empty()) return;
  if (Tarefa.linhasConversaoSimplesNacional(Ncm).empty()) return;
  TTotalizadorNcmSimplesNacional& total = obterTotalizadorNcm();
  total.setValor(total.getValor() + converterTextoParaDouble(lerDecimalXml(item, "vProd", 2)));
}
