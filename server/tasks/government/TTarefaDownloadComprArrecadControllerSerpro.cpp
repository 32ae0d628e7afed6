// The receipt task's side of the government-API communicator: credentials,
// "Parametros.json", the start and the wait.

#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/util/Formata.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/AplicativoPortal.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

namespace fs = std::filesystem;
using namespace comprovantesArrecadacao;

namespace {

// dd/mm/yyyy of a yyyymmdd text rearranged as yyyy-mm-dd.
std::string dataIso(const std::string& data) {
  // FormData gives the day first, and without the slashes the parts have fixed places: "20260315"
  // becomes "15/03/2026", then "15032026", and the pieces at 4, 2 and 0 give "2026-03-15".
  const std::string d = plat::replaceAll(FormData(data), "/", "");
  // A shorter text, such as an empty date, goes back without its slashes. Cutting it would make
  // substr throw when it starts beyond the end.
  if (d.size() < 8) return d;
  return d.substr(4, 4) + "-" + d.substr(2, 2) + "-" + d.substr(0, 2);
}

}  // namespace

void TTarefaDownloadComprArrecadController::lerConfiguracaoSerpro() {
  // The general data folder: the main folder's text up to the system's
  // abbreviation, then DADOSGERAIS.
  const std::string principal = pastaGrupo();
  const std::string sigla = plat::utf8::upper(siglaTipoSistema(sistemaAtual));
  const std::size_t p = principal.find(sigla);
  // With the abbreviation "XX", the main folder "Z:\SIST\XX\" gives "Z:\SIST\DADOSGERAIS\". The
  // first match counts, and only the abbreviation is put in upper case, so the folder text has to
  // hold it that way. Without a match DADOSGERAIS is appended to the whole main folder.
  const std::string dadosGerais = (p == std::string::npos ? principal : principal.substr(0, p)) + "DADOSGERAIS\\";
  ConfiguracaoSerpro conf;
  // Without a record the fields keep what they held before, and consultarComprovantesSerpro then
  // judges them by its checks for empty values.
  if (lerConfSerpro(dadosGerais, conf)) {
    InscricaoContratante = conf.InscricaoContratante;
    // The office asks in its own name: the contracting party is also the author of the request,
    // while the taxpayer is set separately from CnpjEmpresa.
    InscricaoAutorPedidoDados = InscricaoContratante;
    SenhaCertificado = conf.SenhaCertificado;
    ConsumerKey = conf.ConsumerKey;
    ConsumerSecret = conf.ConsumerSecret;
    CaminhoCertificado = conf.CaminhoCertificado;
  }
}

// Checks the settings before any secret reaches the disk, and each failed check stores its message
// in MensagemErro, logs it and returns false. Once the request is written the result is true,
// however the attempts end, so true means that the request was made and not that receipts arrived.
bool TTarefaDownloadComprArrecadController::consultarComprovantesSerpro() {
  lerConfiguracaoSerpro();
  auto falhar = [&](const std::string& mensagem) {
    MensagemErro = mensagem;
    inserirLog(MensagemErro, 10001);
    return false;
  };
  if (InscricaoContratante.empty())
    return falhar("Chaves de acesso ao Serpro n\u00e3o foram encontradas, informe os dados na tela 'Outras "
                  "Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.");
  if (InscricaoContratante.empty() || SenhaCertificado.empty() || CaminhoCertificado.empty() || ConsumerKey.empty() ||
      ConsumerSecret.empty())
    return falhar("Informe todos os campos na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.");
  // The setting holds a Windows path, so it is mapped before the look-up. The request itself
  // carries the unmapped text.
  if (!arquivoRegular(caminhoLocalDesktop(CaminhoCertificado)))
    return falhar(
        "Arquivo .pfx do certificado, informado na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro' "
        "n\u00e3o foi encontrado.");
  InscricaoContribuinte = CnpjEmpresa;
  // Created before the file is written, so the file also goes away when writing or waiting throws.
  // It has to outlive the loop, because each attempt reads the same file.
  RemoverParametros remover(PastaProcessamento);
  gravarParametrosSerpro(PastaProcessamento, "ConsultarComprovantes", "null");
  for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
    aguardarSegundos(1);
    if (realizarDownloadEcacSerpro(PastaProcessamento)) break;
  }
  return true;
}

void TTarefaDownloadComprArrecadController::gravarParametrosSerpro(const std::string& W, const std::string& subServico,
                                                                   const std::string& identificador) {
  // Values go in raw: the writer escapes '"', '\' and control characters,
  // which is how a Windows path comes out with its backslashes doubled.
  auto membros = membrosComunicador(W, {InscricaoContratante, InscricaoAutorPedidoDados, InscricaoContribuinte,
                                        ConsumerKey, ConsumerSecret, CaminhoCertificado, SenhaCertificado});
  // The communicator's eight common members stay in front and these follow in this order. Fields
  // without a use in this service carry the word "null" as text, and the dates go in as
  // yyyy-mm-dd.
  membros.insert(membros.end(), {
                                    {"servico", "PAGTOWEB"},
                                    {"sub_servico", subServico},
                                    {"nome_arquivo_dados", "null"},
                                    {"periodo_apuracao", "null"},
                                    {"data_consolidacao", "null"},
                                    {"ano_consulta", "null"},
                                    {"numero_identificador", identificador},
                                    {"data_inicial", dataIso(DataIni)},
                                    {"data_final", dataIso(DataFim)},
                                    {"categoria_declaracao", "null"},
                                    {"nome_arq_xml_dctfweb", "null"},
                                    {"ambiente", "Producao"},
                                });
  gravarSomenteDono(caminhoLocalDesktop(W) / "Parametros.json", textoRequisicao(membros));
}

// Clears away a running instance before starting a new one, so two helpers do not work at the same
// time. The one-second pause gives the killed process time to end. The start itself returns no
// result, so callers go straight on to their wait.
void TTarefaDownloadComprArrecadController::iniciarAuxiliar(const char* chave, const std::string& W,
                                                            const std::string& pergunta) {
  const std::string nome = configuracaoAuxiliar(chave);
  if (!nome.empty() && retornarPIDdoProcesso(nome) > 0) {
    matarProcessosPorNome(nome);
    getRelogio().sleep(std::chrono::milliseconds(1000));
  }
  if (!pergunta.empty()) perguntarTeste(pergunta);
  // Without a configured name there is nothing to start. The caller still polls, and finds neither
  // Controle.txt nor a new result file.
  if (nome.empty()) {
    avisarAplicativoNaoConfigurado(chave);
    return;
  }
  iniciarAuxiliarServidor(nome, W);
}

bool TTarefaDownloadComprArrecadController::realizarDownloadEcacSerpro(const std::string& W) {
  iniciarAuxiliar("ComunicadorApi", W,
                  "realizarDownloadEcacSerpro - Testando Ecac, continuar processo download? \r\n" + PastaProcessamento);
  return aguardarRetornoSerpro(W);
}

// Polls once a second and returns false only at the time limit, poll 151. An error file ends the
// wait with true just as a success file does, so an answered request is not repeated by the
// callers' loops. A result file already in the folder ends the wait at the first poll.
bool TTarefaDownloadComprArrecadController::aguardarRetornoSerpro(const std::string& W) {
  const fs::path pasta = caminhoLocalDesktop(W);
  for (int n = 1;; ++n) {
    getRelogio().sleep(std::chrono::milliseconds(1000));
    // The first 20 polls leave the communicator time to create Controle.txt. From poll 21 on its
    // absence means that the run is over, even without a result file.
    if (!existeNaPasta(pasta, "Controle.txt") && n > kPollsInicio) return true;
    for (const char* resultado : {"Erro.txt", "RetornoErro.txt", "RetornoSucesso.txt", "dados_consulta.json"})
      if (existeNaPasta(pasta, resultado)) return true;
    if (n > kPollsLimite) {
      gravarTesteEcac("Controle > 150");
      return false;
    }
  }
}

// Returns the Windows path where the receipt is expected, or an empty text when the number is
// refused. It does not look whether the PDF is there, so the caller has to check before using it.
std::string TTarefaDownloadComprArrecadController::emitirComprovanteSerpro(const std::string& numero) {
  // The number comes from the helper's answer and names a file: it must
  // stay one plain name inside the work folder.
  if (!plat::isWindowsFileName(numero)) return {};
  // A subfolder of its own keeps this request and its result files apart from those of the query
  // in PastaProcessamento.
  const std::string W2 = PastaProcessamento + "EmitirComprovante\\";
  // The result is not needed: if the folder is missing, writing the request throws.
  criarPasta(W2);
  {
    // The inner block ends this object's life, so the request with its secrets is deleted before
    // the path is returned.
    RemoverParametros remover(W2);
    gravarParametrosSerpro(W2, "EmitirComprovante", numero);
    for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
      aguardarSegundos(1);
      if (realizarDownloadEcacSerpro(W2)) break;
    }
  }
  // For the number 123 this is "EmitirComprovante\PDF\comprovante_emitido_123.pdf" below the work
  // folder.
  return W2 + "PDF\\comprovante_emitido_" + numero + ".pdf";
}

// Opens conf.ini at each call, so an edited setting takes effect without a restart. A missing key
// gives an empty text, which iniciarAuxiliar treats as not configured.
std::string TTarefaDownloadComprArrecadController::configuracaoAuxiliar(const char* chave) {
  return plat::IniFile(getPastaProgramaServidor() / "conf.ini").readString("APLICACOES_AUXILIARES", chave, "");
}
