/*
 * Has a desktop program write the collector data and then posts that data to a web service.
 * Executar drives the run: it checks the group, writes the parameter file, checks that the program
 * exists, starts it, sends the result and sets each company's final status. The file
 * arquivoColetor carries data both ways, parameters to the program and its return message back, so
 * it must be written before the start and read after it. The address and e-mail are loaded once,
 * in the constructor.
 */
#include "server/tasks/maintenance/TTarefaColetorController.h"

#include <openssl/evp.h>

#include <system_error>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/http/TInternet.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "platform/paths/PlainName.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/tarefas/CampoComboSistemas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/maintenance/CodigoEmpresaTarefa.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kArquivoDados = "coletorMobile.json";
constexpr const char* kCaminhoServico = "/app_cont/public/api/arquivo";

// An empty path, which stands for a desktop path with no local form, counts as missing, and so
// does a folder of that name.
bool existeArquivo(const fs::path& local) {
  std::error_code ec;
  return !local.empty() && fs::is_regular_file(local, ec);
}

}  // namespace

TTarefaColetorController::TTarefaColetorController()
    : internet(std::make_unique<TInternet>()), arquivoColetor(getPastaProgramaServidor() / "parametrosColetor.ini") {
  const fs::path conf = getPastaProgramaServidor() / "conf.ini";
  std::error_code ec;
  // Without conf.ini the address and e-mail stay empty. That is no error here; the empty address
  // is dealt with when the data is about to be sent.
  if (fs::exists(conf, ec)) {
    plat::IniFile ini(conf);
    endereco = plat::trim(ini.readString("COLETOR", "Endereco", ""));
    email = plat::trim(ini.readString("COLETOR", "Email", ""));
  }
  if (!endereco.empty()) {
    while (endereco.ends_with('/')) endereco.pop_back();
    // kCaminhoServico starts with a slash, so the trailing ones were removed above to leave
    // exactly one at the join.
    internet->setSite(endereco + kCaminhoServico);
  }
  getCampos().add(criarCampoComboSistemas());
}

TTarefaColetorController::~TTarefaColetorController() = default;

// "ABC-X-Y" gives "ABC". A text without "-" gives an empty code and not the whole text, so a value
// of another shape is not taken for a system.
std::string TTarefaColetorController::getSiglaSistemaSelecionado() const {
  std::string texto;
  for (const auto& v : getCampoFormularioPorNome("comboSistemas").getValores()) texto += v;
  texto = plat::replaceAll(plat::replaceAll(texto, "\r", ""), "\n", "");
  const auto traco = texto.find('-');
  return traco == std::string::npos ? std::string() : texto.substr(0, traco);
}

// Codes 1, 5 and 12 give "1,5,12"; the comma is added only when something already stands before
// it.
std::string TTarefaColetorController::getListaEmpresas() const {
  std::string r;
  for (const auto& e : getListaCodigosEmpresas()) r += (r.empty() ? "" : ",") + e;
  return r;
}

// With no system chosen the result ends in "\SISTEMA\.EXE", so the existence check in Executar is
// what stops such a run.
std::string TTarefaColetorController::getCaminhoExecutavel() {
  const std::string sigla = getSiglaSistemaSelecionado();
  return getPastaSistemas() + sigla + "\\SISTEMA\\" + sigla + ".EXE";
}

std::string TTarefaColetorController::getLinhaComando() {
  std::string parametros = arquivoColetor.string();
  // A launcher prefix means the program runs through a Windows interpreter, which needs the
  // parameter file's path in Windows form. Without a prefix the local path is passed as it is.
  if (!plat::ProgramLauncher::windowsCommandPrefix().empty()) {
    try {
      parametros = plat::PathMapper::global().toWindows(arquivoColetor);
    } catch (const plat::Exception&) {
      // Under no mapped drive: the interpreter still reads the local path.
    }
  }
  // Both paths are quoted because either may contain spaces.
  return "\"" + getCaminhoExecutavel() + "\" _VORN# COLETOR \"" + parametros + "\"";
}

void TTarefaColetorController::gravarParametrosColetor(int idTarefa) {
  std::error_code ec;
  // Removing the old file also removes the [RETORNO] section of the last run; otherwise
  // lerRetornoColetor could report an old message as this run's.
  fs::remove(arquivoColetor, ec);
  plat::IniFile ini(arquivoColetor);
  ini.writeInteger("TAREFA", "TipoTarefa", getTipoTarefa());
  ini.writeString("TAREFA", "NomeTipo", getOperacaoTextual());
  ini.writeString("TAREFA", "Descricao", getDescricao());
  ini.writeString("PARAMETROS", "Base", getBase());
  // The companies travel in listaEmpresas instead: one start of the program serves the whole list.
  ini.writeString("PARAMETROS", "Empresa", "0");
  ini.writeString("PARAMETROS", "idAgendamento", std::to_string(getIdHistoricoAgendamento()));
  ini.writeString("PARAMETROS", "idTarefa", std::to_string(idTarefa));
  ini.writeString("PARAMETROS", "portaDireruzi", getPortaDireruzi());
  ini.writeString("PARAMETROS", "nomeArquivo", kArquivoDados);
  ini.writeString("PARAMETROS", "listaEmpresas", getListaEmpresas());
}

std::string TTarefaColetorController::codificarArquivoBase64(const fs::path& caminho) {
  plat::TextEncoding encontrada;
  std::string texto;
  // A file that cannot be read is taken as empty text instead of raising an error, so callers
  // check that it exists first.
  for (const auto& linha : plat::decodeLines(plat::readFileBytes(caminho).value_or(""), encontrada))
    texto += linha + "\r\n";
  // One line: the encoder breaks no lines.
  std::string r(4 * ((texto.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size()));
  r.resize(static_cast<std::size_t>(n));
  return r;
}

// Called inside the try block of enviarDadosColetor, so an exception from the secrets or the
// encoding is reported as a sending error.
void TTarefaColetorController::montarParametrosColetor(const fs::path& caminhoJson) {
  internet->setParametrosPost(
      {"USER=" + plat::secrets::require("coletor_usuario"),
       "CODIGO_CADASTRO=" + plat::secrets::require("coletor_codigo_cadastro") + getSiglaSistemaSelecionado(),
       "EMAIL=" + email, "app=coletor", "JSON=" + codificarArquivoBase64(caminhoJson)});
}

// Returns false only when an exception stops the preparation or the post. An answer other than OK
// is posted as an error message, yet still returns true.
bool TTarefaColetorController::enviarDadosColetor() {
  const std::string caminho =
      getPastaSistemas() + getSiglaSistemaSelecionado() + "\\" + getBase() + "\\" + kArquivoDados;
  const fs::path local = caminhoLocalDesktop(caminho);
  if (!existeArquivo(local)) {
    postarErro(std::string("Arquivo ") + kArquivoDados + " não encontrado no diretório da base: " + getBase());
    return true;
  }
  if (endereco.empty()) {
    inserirLog("Endereço do coletor não configurado: os dados da base " + getBase() + " não foram enviados.", 10002);
    return true;
  }
  std::string resposta;
  try {
    // Checked before the form is built, so the secrets and company data are not put into a request
    // that would travel unencrypted. The test is case-sensitive.
    if (!endereco.starts_with("https://")) throw plat::Exception("o endereço do coletor não é https://: " + endereco);
    montarParametrosColetor(local);
    resposta = internet->postSiteContent();
  } catch (const std::exception& e) {
    postarErro("Erro no envio dos dados da base " + getBase() + ". Retorno: " + e.what());
    return false;
  }
  // The answer is searched as plain text and not parsed as JSON, so the match is exact, with no
  // space after the colon.
  if (resposta.find("\"Resposta\":\"OK\"") != std::string::npos) {
    DMMensagens->inserirMsgSucesso("Sucesso no envio dos dados da base " + getBase() + ".", getDescricao(), "");
  } else {
    postarErro("Erro no envio dos dados da base " + getBase() + ". Retorno: " + resposta);
  }
  return true;
}

// Called after the program has ended or failed, because a failed run may also have left an
// explanation for the user.
void TTarefaColetorController::lerRetornoColetor() {
  std::error_code ec;
  if (!fs::exists(arquivoColetor, ec)) return;
  const std::string retorno = plat::IniFile(arquivoColetor).readString("RETORNO", "Mensagens", "");
  if (!retorno.empty()) inserirMensagemRetornoSistema(retorno);
}

void TTarefaColetorController::atualizarStatusEmpresas(TipoStatusExecucao status) {
  for (const auto& e : getListaCodigosEmpresas()) atualizarStatusTarefaEmpresa(codigoEmpresaTarefa(e), status);
}

void TTarefaColetorController::Executar() {
  const std::string tarefa = "A tarefa " + std::to_string(getId()) + " - " + getDescricao();
  inserirLog(tarefa + " foi iniciada.", 10002);
  atualizarStatusEmpresas(tseEmExecucao);
  // The work group reaches the data file's path.
  if (!plat::isPlainName(getBase())) {
    postarErro("Grupo inválido: " + getBase());
    atualizarStatusEmpresas(tseFinalizadaErro);
    return;
  }
  fIdHistoricoTarefa = getIdHistoricoTarefa();
  gravarParametrosColetor(fIdHistoricoTarefa);
  const std::string sigla = getSiglaSistemaSelecionado();
  if (!existeArquivo(caminhoLocalDesktop(getCaminhoExecutavel()))) {
    inserirLog("Não foi possível encontrar o sistema '" + sigla +
                   "' no caminho indicado nas configurações.\nCaminho selecionado: '" + getPastaSistemas() + "'",
               10001);
    atualizarStatusEmpresas(tseFinalizadaErro);
    return;
  }
  // Starts as false, so an exception in the steps below leaves the companies marked as failed.
  bool sucesso = false;
  try {
    // A program that failed leaves no new data: an old file is never sent
    // again as new.
    sucesso = executarSistema() && enviarDadosColetor();
  } catch (const std::exception&) {
    // After an exception the program may still be open, so its window is closed by executable
    // name. The run then goes on to the return message and the final status.
    fecharJanela(sigla + ".EXE");
  }
  lerRetornoColetor();
  atualizarStatusEmpresas(sucesso ? tseFinalizadaSucesso : tseFinalizadaErro);
  inserirLog(tarefa + " foi finalizada.", 10002);
}
