// The NF-e import task's run: the company loop, a company's import folder
// and one XML file's way to its import files and to the folder of processed
// or not processed files.
#include <algorithm>
#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PlainName.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/ArquivoUtf8.h"
#include "server/tasks/fiscal/FormatoNfe.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfe.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace fs = std::filesystem;

namespace {

constexpr TipoLog kLogErro = 10001, kLogDepuracao = 10999;

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

constexpr auto inscricaoDe = &TTarefaImportacaoNfe::inscricaoParte;

fs::path local(const std::string& windows) {
  fs::path p = caminhoLocalDesktop(windows);
  if (p.empty()) throw plat::Exception("Pasta n\u00e3o encontrada: " + windows);
  return p;
}

std::string pastaLocal(const std::string& windows) {
  std::string p = local(windows).string();
  if (p.back() != '/') p += '/';
  return p;
}

// The folder (Windows form) with its missing parents; a path taken by a file
// or one that cannot be created fails the company.
void criarPasta(const std::string& windows) {
  const fs::path pasta = local(windows);
  std::error_code erro;
  fs::create_directories(pasta, erro);
  if (erro || !fs::is_directory(pasta, erro))
    throw plat::Exception("N\u00e3o foi poss\u00edvel criar a pasta: '" + windows + "'.");
}

// A move within the company's folder tree; an existing target is replaced.
void moverArquivo(const std::string& origem, const std::string& pastaDestino, const std::string& nome) {
  criarPasta(pastaDestino);
  std::error_code erro;
  fs::rename(local(origem), local(pastaDestino) / nome, erro);
  if (erro)
    throw plat::Exception("N\u00e3o foi poss\u00edvel mover o arquivo '" + origem + "' para '" + pastaDestino + nome +
                          "'.");
}

}  // namespace

void TTarefaImportacaoNfe::Executar() {
  inserirLog("TTarefaImportacaoNfe::Executar - INICIO", kLogDepuracao);
  std::vector<std::string>& lista = getListaCodigosEmpresas();
  // The work group comes from the client: it must name one folder before
  // any path is built from it.
  if (!plat::isPlainName(getBase())) {
    postarErro("Grupo inv\u00e1lido: " + getBase());
    if (!lista.empty()) atualizarStatusTarefaEmpresa(plat::toInt(plat::trim(lista[0])).value_or(0), tseFinalizadaErro);
    inserirLog("TTarefaImportacaoNfe::Executar - FIM", kLogDepuracao);
    return;
  }
  std::size_t i = 0;
  int codigo = 0;
  // Read again by every run, once.
  PastaSistemasExecucao.clear();
  PastaDadosGeraisLocal.clear();
  PastaGrupoLida = false;
  PastaArquivosImportacaoExecucao.clear();
  PendentesExecucao.clear();
  PendentesLidos = false;
  try {
    setDiretorioPrincipalDaTarefa(getDiretorioPrincipal());
    inserirLog("TTarefaImportacaoNfe::Executar - 1", kLogDepuracao);
    // A stop request is seen between companies only.
    for (; i < lista.size() && podeContinuarExecucao(); ++i) {
      const std::optional<int> lido = plat::toInt(plat::trim(lista[i]));
      if (!lido) throw plat::Exception("C\u00f3digo de empresa inv\u00e1lido: " + lista[i]);
      codigo = *lido;
      // The tables the company's look-ups keep open go with the company,
      // whichever way it ends.
      struct FecharTabelas {
        TTarefaImportacaoNfe& tarefa;
        ~FecharTabelas() { tarefa.fecharTabelasEmpresa(); }
      } fecharTabelas{*this};
      inserirLog("TTarefaImportacaoNfe::Executar - 2", kLogDepuracao);
      const std::string empresa = getDiretorioPrincipalDaTarefa() + std::to_string(codigo) + "\\";
      DiretorioExplicito = empresa;
      DiretorioArquivosImportar = empresa + "NFE\\Arquivos_Importar\\";
      DiretorioArquivosProcessados = empresa + "NFE\\Arquivos_Processados\\";
      DiretorioArquivosNaoProcessados = empresa + "NFE\\Arquivos_Nao_Processados\\";
      atualizarStatusTarefaEmpresa(codigo, tseEmExecucao);
      fIdHistoricoTarefa = getIdHistoricoTarefaEmpresa(codigo);
      DMMensagens->inserirLogInicioTarefa(getDescricao(), static_cast<int>(i + 1));
      inserirLog("TTarefaImportacaoNfe::Executar - 2", kLogDepuracao);
      carregarEmpresa(codigo);
      inserirLog("TTarefaImportacaoNfe::Executar - 3", kLogDepuracao);
      DMMensagens->inserirLogAviso("Processando Empresa " + std::to_string(codigo));
      bool falhou = false;
      if (carregarConfiguracoesInterligacao()) {
        try {
          processarArquivosEmpresa();
        } catch (const std::exception& e) {
          // The company's files stop where they are; it ends failed, and
          // the next company still runs.
          falhou = true;
          inserirLog(std::string("TTarefaImportacaoNfe::Executar - CATCH 1: ") + e.what(), kLogDepuracao);
          inserirLog(" Problemas na execu\u00e7\u00e3o da etapa " + std::to_string(i + 1) + " de " +
                         std::to_string(lista.size()) + " referente a tarefa '" + std::to_string(getId()) + " - " +
                         getDescricao() + ".\nEmpresa " + std::to_string(codigo) + "\nMensagem: \n" + e.what(),
                     kLogErro);
        }
      }
      inserirLog("TTarefaImportacaoNfe::Executar - 4", kLogDepuracao);
      atualizarStatusTarefaEmpresa(codigo, falhou ? tseFinalizadaErro : tseFinalizadaSucesso);
      DMMensagens->inserirLogFimTarefa(getDescricao(), static_cast<int>(i + 1));
    }
  } catch (const std::exception& e) {
    inserirLog(std::string("TTarefaImportacaoNfe::Executar - CATCH 2: ") + e.what(), kLogDepuracao);
    inserirLog(" Problemas na execu\u00e7\u00e3o da etapa " + std::to_string(i + 1) + " de " +
                   std::to_string(lista.size()) + " referente a tarefa '" + std::to_string(getId()) + " - " +
                   getDescricao() + ".\nMensagem: \n" + e.what(),
               kLogErro);
    if (i < lista.size())
      atualizarStatusTarefaEmpresa(plat::toInt(plat::trim(lista[i])).value_or(codigo), tseFinalizadaErro);
  }
  inserirLog("TTarefaImportacaoNfe::Executar - FIM", kLogDepuracao);
}

void TTarefaImportacaoNfe::carregarEmpresa(int codigo) {
  const std::string grupo = pastaLocal(getDiretorioPrincipalDaTarefa());
  const std::string empresa = pastaLocal(DiretorioExplicito);
  fecharTabelasEmpresa();
  DSEmpresas.SetIndiceNome("Codigo");
  DSHistoricos.SetPastaExplicita(grupo);
  for (QWDataSource* ds : {&DSFornecedores, &DSVinculosProdutos, &DSProdutos}) ds->SetPastaExplicita(empresa);
  // The engine's folders are this run thread's own.
  VARIAVEISGLOBAIS::DiretorioPrincipal = grupo;
  VARIAVEISGLOBAIS::DiretorioSecundario = empresa;
  DSEmpresas.Open(true);
  FecharAoSair fechar{DSEmpresas};
  if (!DSEmpresas.BuscaKeyBD("Codigo", std::to_string(codigo), true, false))
    throw plat::Exception("Empresa " + std::to_string(codigo) + " n\u00e3o encontrada.");
  stEmpresa = bufferRegistro(DSEmpresas);
  DMMensagens->atualizarDadosEmpresa(textoCampo(TBEmpresasEFQW, stEmpresa, "Nome"), getInscricaoEmpresa());
}

std::vector<std::string> TTarefaImportacaoNfe::listarArquivosXml() {
  std::vector<std::string> nomes;
  const fs::path pasta = caminhoLocalDesktop(DiretorioArquivosImportar);
  std::error_code erro;
  if (pasta.empty() || !fs::is_directory(pasta, erro)) return nomes;
  for (const fs::directory_entry& e : fs::directory_iterator(pasta, erro)) {
    const std::string nome = e.path().filename().string();
    if (e.is_directory(erro) || nome.size() < 4) continue;
    std::string extensao = nome.substr(nome.size() - 4);
    std::transform(extensao.begin(), extensao.end(), extensao.begin(), [](unsigned char c) { return std::toupper(c); });
    if (extensao == ".XML") nomes.push_back(nome);
  }
  // Byte order of the names, whatever order the folder gives.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

void TTarefaImportacaoNfe::processarArquivosEmpresa() {
  PastaProcessadosLocal.clear();
  PastaProcessadosCriada = PastaPublicacaoLida = false;
  EnquadramentosEmpresa.clear();
  resolverPublicacoesPendentes();
  // A run killed while it rewrote a document as UTF-8 left its temporary
  // file beside the document.
  if (const fs::path pasta = caminhoLocalDesktop(DiretorioArquivosImportar); !pasta.empty())
    plat::removeAbandonedTemporaries(pasta);
  const std::vector<std::string> nomes = listarArquivosXml();
  if (nomes.empty()) return;
  const auto offset =
      static_cast<std::size_t>(TBEmpresasEFQW.CamposDef[TBEmpresasEFQW.CodCampoTabela("EsquemaVinculosHist")].Offset);
  Parametros.setEsquemaVinculos(stEmpresa.size() >= offset + 2 ? plat::readLE<int16_t>(stEmpresa.data() + offset) : 0);
  InformacoesComplementares.setPasta(getPastaEmpresa());
  InformacoesComplementares.carregarDados();
  // A batch not concluded (the company failed) acknowledges nothing.
  struct Descarte {
    TTarefaImportacaoNfe& tarefa;
    ~Descarte() { tarefa.descartarLote(); }
  } descarte{*this};
  for (const std::string& nome : nomes) {
    const std::string origem = DiretorioArquivosImportar + nome;
    const bool cancelado = origem.find("CANCELADA") != std::string::npos;
    if (!processarArquivo(origem, nome, cancelado))
      moverArquivo(origem, DiretorioArquivosNaoProcessados, nome);
    else if (Lote.size() >= DocumentosPorLote || ArquivosNoLote >= kArquivosPorLote)
      enviarLote();
  }
  concluirLote();
}

bool TTarefaImportacaoNfe::processarArquivo(const std::string& arquivo, const std::string& nome, bool cancelado) {
  // Everything of the document lives and dies with this value: the next
  // file starts from nothing. So does the link search, but for the
  // company's scheme: what it chose for the file before must not decide
  // this one.
  TDocumentoImportacaoNfe documento(*this);
  const int32_t esquema = Parametros.getEsquemaVinculos();
  Parametros = TParametrosBuscaHistorico();
  Parametros.setEsquemaVinculos(esquema);
  const auto naoConvertido = [&](const std::exception& e) {
    inserirLog("Arquivo \"" + arquivo + "\" n\u00e3o pode ser convertido.\nDiret\u00f3rio " +
                   VARIAVEISGLOBAIS::DiretorioSecundario + "\nMensagem: \n" + e.what(),
               kLogErro);
  };
  // The document is read once, and parsed from memory as its UTF-8 rewrite
  // when it is not UTF-8. A file that cannot be read is not a bad document:
  // the company fails and the source stays for the next run.
  const std::string caminho = plat::resolveFileName(caminhoLocalDesktop(arquivo).string());
  std::string texto = lerArquivoCompartilhado(caminho, arquivo);
  const bool reescrito = converterParaUtf8(texto);
  // Only the document's own fault sets it aside. Whatever else fails on its
  // way (a secret of the files' stamp, a table of the group or the company,
  // no memory) would fail every document alike: it fails the company, and
  // the sources wait for the next run.
  const auto converter = [&]() -> std::vector<std::string> {
    std::unique_ptr<plat::xml::Document> xml;
    try {
      xml = lerDocumentoNfe(texto);
    } catch (const DocumentoNfeInvalido& e) {
      naoConvertido(e);
      return {};
    }
    const plat::xml::Node raiz = xml->root();
    documento.setDocumento(std::move(xml));
    const plat::xml::Node ide = raiz.findFirst("ide");
    const std::string emitente = inscricaoDe(raiz.findFirst("emit"));
    const bool deTerceiro = emitente != getInscricaoEmpresa();
    if (ler(ide, "tpNF") == "0" && deTerceiro) return {};
    documento.definirNaturezaEEntrada(emitente);
    if (!documentoAtendeOperacao()) return {};
    const std::string emissao = ler(ide, "dhEmi");
    documento.setAnoMes(static_cast<uint32_t>(plat::toInt(emissao.substr(0, std::min<std::size_t>(4, emissao.size())) +
                                                          (emissao.size() > 5 ? emissao.substr(5, 2) : std::string()))
                                                  .value_or(0)));
    documento.carregarEnquadramentoSimplesNacional();
    return documento.desmembrarDocumentoPorCfop(cancelado);
  };
  const std::vector<std::string> arquivos = converter();
  // A document set aside leaves as its rewrite, made durable here (these
  // are few); a failing disk fails the company, as it would the batch.
  if (arquivos.empty() && reescrito) plat::writeFileAtomic(caminho, texto);
  if (arquivos.empty()) return false;
  // The source goes to the processed folder once its files are durable: a
  // folder that cannot be made must fail the company before anything is
  // written, or the batch could not be acknowledged.
  if (!PastaProcessadosCriada) {
    criarPasta(DiretorioArquivosProcessados);
    PastaProcessadosCriada = true;
  }
  // Nor is a missing output folder: the documents wait for it.
  if (pastaPublicacao().empty())
    throw plat::Exception("Pasta de importa\u00e7\u00e3o n\u00e3o encontrada: " + getPastaArquivosImportacao());
  // A write that fails is the company's failure, not the document's: the
  // source stays to be imported again.
  incluirNoLote(nome, arquivos, reescrito ? texto : std::string());
  return true;
}
