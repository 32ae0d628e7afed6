#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

#include "platform/base/Cp1252.h"
#include "platform/xml/Xml.h"
#include "server/persistence/TDMMensagens.h"
#include "server/sync/TabelasCadastroEmpresas.h"
#include "server/tasks/fiscal/ArquivoUtf8.h"
#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"

namespace {

// Positions in an EFQW company record.
constexpr std::size_t kPosCnpj = 227, kTamCnpj = 20;
constexpr std::size_t kPosCpfResponsavel = 892, kTamCpfResponsavel = 17;

std::string textoDoRegistro(const std::string& registro, std::size_t pos, std::size_t largura) {
  if (pos >= registro.size()) return {};
  std::string_view campo = std::string_view(registro).substr(pos, largura);
  return plat::cp1252::toUtf8(campo.substr(0, campo.find('\0')));
}

TTarefaVinculo ligacaoVinculo(TTarefaImportacaoNfe& tarefa) {
  return TTarefaVinculo{
      [&tarefa] {
        std::string pasta = caminhoLocalDesktop(tarefa.getDiretorioPrincipal()).string();
        if (!pasta.empty() && pasta.back() != '/') pasta += '/';
        return pasta;
      },
      [](const std::string& mensagem) {
        if (DMMensagens != nullptr)
          DMMensagens->inserirMsgErro(mensagem, "Importa\u00e7\u00e3o Documentos", "");
      }};
}

}  // namespace

TTarefaImportacaoNfe::TTarefaImportacaoNfe()
    : VinculoImportacaoDocumento(ligacaoVinculo(*this), Parametros),
      InformacoesComplementares(DMInterligacoesEfqw.TBInformacoesComplementares),
      ObjetoObservacoes(DMInterligacoesEfqw.TBObservacoes) {
  // Look-up targets first: a look-up field is checked against its table's
  // indexes when it is defined.
  definirTBEstados(TBEstados);
  definirTBMunicEFQW(TBMunicEFQW, TBEstados);
  definirTBContabEFQW(TBContabEFQW);
  definirTBEmpresasEFQW(TBEmpresasEFQW, TBMunicEFQW, TBContabEFQW);
  // An EFQW company's accountants live in its work group folder, the
  // engine's main folder of this thread.
  TBEmpresasEFQW.CamposDef[29].OnDiretorioLK = [](std::string& Diretorio, QWDataSource*) {
    Diretorio = VARIAVEISGLOBAIS::DiretorioPrincipal;
  };

  DSEmpresas.SetTabela(&TBEmpresasEFQW);
  DSHistoricos.SetTabela(&DMInterligacoesEfqw.TBHistoricos);
  DSFornecedores.SetTabela(&DMFornecedores.TBFornecedores);
  DSVinculosProdutos.SetTabela(&DMFornecedores.TBVinculosProdutos);
  DSProdutos.SetTabela(&DMInterligacoesEfqw.TBProdutos);
  DSConversaoIpi.SetTabela(&DMInterligacoesEfqw.TBConversaoCstIpi);
  DSConversaoNcmTabelasPisCofins.SetTabela(&DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins);
  DSConversaoNcmSimplesNacional.SetTabela(&DMInterligacoesEfqw.TBConversaoNcmSimplesNacional);
  for (QWDataSource* ds : {&DSHistoricos, &DSFornecedores, &DSVinculosProdutos, &DSProdutos,
                           &DSConversaoNcmTabelasPisCofins, &DSConversaoNcmSimplesNacional})
    ds->SetDiretorioTipo(tdsExplicito);
}

TTarefaImportacaoNfe::~TTarefaImportacaoNfe() = default;

bool TTarefaImportacaoNfe::documentoAtendeOperacao() const {
  const int16_t operacao = ConfiguracoesInterligacao.getOperacao();
  const bool entrada = Parametros.getEntrada();
  return operacao == 0 || (entrada && operacao == 1) || (!entrada && operacao == 2);
}

std::string TTarefaImportacaoNfe::getInscricaoEmpresa() const {
  std::string inscricao = textoDoRegistro(stEmpresa, kPosCnpj, kTamCnpj);
  if (inscricao.empty()) inscricao = textoDoRegistro(stEmpresa, kPosCpfResponsavel, kTamCpfResponsavel);
  return inscricao;
}

void TTarefaImportacaoNfe::carregarEnquadramentoSimplesNacional() {
  const std::string arquivo = caminhoLocalDesktop(DiretorioExplicito + "EQSMPND.QD").string();
  EnquadramentoEmpresa e;
  if (!arquivo.empty()) e = lerEnquadramentoSimplesNacional(arquivo, AnoMes);
  EmpresaEnquadradaNoSimplesNacional = e.simplesNacional;
  EmpresaEnquadradaNoMei = e.mei;
}

void TTarefaImportacaoNfe::prepararArquivoUtf8(const std::string& arquivo) {
  ::prepararArquivoUtf8(caminhoLocalDesktop(arquivo).string());
}

std::string TTarefaImportacaoNfe::normalizarNcm(const std::string& ncm) {
  return ncm == "00" ? "00000000" : ncm;
}

TTotalizadorNcmSimplesNacional& TTarefaImportacaoNfe::obterTotalizadorNcm() {
  auto [it, novo] = ListaTotalizadoresNcmSimplesNacional.try_emplace(Ncm);
  if (novo) it->second.setNcm(Ncm);
  return it->second;
}
