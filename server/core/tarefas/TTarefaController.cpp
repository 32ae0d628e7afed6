/*
 * Runs a task by starting its system's desktop program once per company and trading data with it
 * through a parameter file. Executar drives the path: it marks the company's row as running,
 * writes the file, has executarSistema start and watch the program, reads the answer back from the
 * same file and records the outcome. The run id names the file and selects the rows, so it must be
 * set before the run. Problems reach the users as messages through DMMensagens. The remaining
 * methods are helpers: pauses with heartbeats, a folder delete and the import of the FGTS
 * downloader's answers.
 */
#include "server/core/tarefas/TTarefaController.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/TGruposTrabalho.h"
#include "server/core/tarefas/ControleVNemExecucao.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/TPersisteHistoricoTarefa.h"
#include "server/persistence/TPersisteMensagem.h"
#include "server/persistence/TPersisteSistema.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kEsperaPrograma{5000};
// Slices of the waits for a program, so a test clock can let them pass.
constexpr std::chrono::milliseconds kFatiaEspera{100};
// Failed probes are added up over the whole run of the program, not in a row. One wait of 5 s
// comes before each probe, so a program stopped from its start is ended after at least 101 x 5 =
// 505 s.
constexpr int kSondagensToleradas = 100;

int codigoEmpresa(const std::string& texto) {
  const auto codigo = plat::toInt(texto);
  if (!codigo) throw plat::Exception("'" + texto + "' não é um valor inteiro válido");
  return *codigo;
}

// UTF-8 bytes as text: a byte-order mark dropped; bytes that are not UTF-8
// are read as Windows-1252, so nothing is lost.
std::string textoUtf8(std::string bytes) {
  // The mark goes before the validity test, so it is also dropped from text that is then read as
  // Windows-1252.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (plat::utf8::isValid(bytes)) return bytes;
  return plat::cp1252::toUtf8(bytes);
}

// Lines as a string list loads them: LF or CR LF ends a line, and a final
// line end adds no empty line.
std::vector<std::string> linhas(const std::string& texto) {
  // "a\r\n\r\nb\n" gives "a", "" and "b": empty lines inside the text are kept. Without a final
  // line end, inicio passes the size and the loop ends.
  std::vector<std::string> r;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    std::string linha = texto.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    r.push_back(std::move(linha));
    inicio = fim + 1;
  }
  return r;
}

// The error_code form does not throw on a failed delete. The destructor needs that, and so do the
// handlers that rethrow, where a second error would replace the first.
void removerSemErro(const fs::path& arquivo) {
  std::error_code ec;
  fs::remove(arquivo, ec);
}

}  // namespace

std::filesystem::path getPastaProgramaServidor() {
  if (DMRecursosDB != nullptr) return DMRecursosDB->getPastaExecutavel();
  return plat::programFolder();
}

// An empty result means an unmapped path, so callers test for it before using the path. Only
// plat::Exception is turned into it; other errors propagate.
std::filesystem::path caminhoLocalDesktop(const std::string& caminhoWindows) {
  try {
    return plat::resolveFileName(plat::PathMapper::global().toLocal(caminhoWindows).string());
  } catch (const plat::Exception&) {
    return {};
  }
}

TTarefaController::TTarefaController()
    : arquivoParametros(getPastaProgramaServidor() / "parametrosTarefa.ini"), fRelogio(&plat::Clock::system()) {}

TTarefaController::~TTarefaController() {
  // The remembered path is used rather than getArquivoParametros, because the run id may have
  // changed since the file was written.
  if (!fArquivoGravado.empty()) removerSemErro(fArquivoGravado);
}

void TTarefaController::validarCampos() {}

std::filesystem::path TTarefaController::getArquivoParametros() const {
  // The id goes between stem and extension: run 57 gives "parametrosTarefa_57.ini" in the same
  // folder.
  return arquivoParametros.parent_path() /
         (arquivoParametros.stem().string() + "_" + std::to_string(fIdHistoricoAgendamento) +
          arquivoParametros.extension().string());
}

// ---- folders

std::string TTarefaController::getPastaSistemas() {
  std::string pasta = TPersisteSistema().getPastaSistemas();
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta;
}

std::string TTarefaController::getPastaDireruziVORN() {
  std::string pasta = getPastaProgramaServidor().string();
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return pasta;
}

std::string TTarefaController::getDiretorioPrincipal() {
  return TGruposTrabalho::caminhoGrupo(getPastaSistemas() + getSistema().getSigla() + "\\", getBase());
}

std::string TTarefaController::siglaMaiuscula() const { return plat::utf8::upper(getSistema().getSigla()); }

// ---- run rows

bool TTarefaController::podeContinuarExecucao() {
  return TPersisteHistoricoAgendamento().podeContinuarExecucao(fIdHistoricoAgendamento);
}

namespace {

// Fills the key and description of an execution row from the task. The form fields are passed by
// address, so h must not outlive the task; the callers here keep it as a local.
void preencherHistorico(THistoricoTarefa& h, const TTarefaController& tarefa, int codigoEmpresa,
                        TipoStatusExecucao status) {
  h.setIdHistoricoAgendamento(tarefa.getIdHistoricoAgendamento());
  h.setIdTarefa(tarefa.getId());
  h.setDescricao(tarefa.getDescricao());
  h.setBase(tarefa.getBase());
  h.setCampos(&tarefa.getCampos());
  h.setCodigoEmpresa(codigoEmpresa);
  h.setStatus(status);
  h.setTipoTarefa(tarefa.getTipoTarefa());
}

}  // namespace

int TTarefaController::getIdHistoricoTarefaEmpresa(int codigoEmpresa) {
  THistoricoTarefa h;
  preencherHistorico(h, *this, codigoEmpresa, static_cast<TipoStatusExecucao>(0));
  return TPersisteHistoricoTarefa().getIdHistoricoTarefaEmpresa(h);
}

int TTarefaController::getIdHistoricoTarefa() {
  return TPersisteHistoricoTarefa().getIdHistoricoTarefa(fIdHistoricoAgendamento, getId());
}

void TTarefaController::atualizarStatusTarefaEmpresa(int codigoEmpresa, TipoStatusExecucao status) {
  THistoricoTarefa h;
  preencherHistorico(h, *this, codigoEmpresa, status);
  TPersisteHistoricoTarefa().atualizarStatus(h);
}

void TTarefaController::atualizarStatusTarefa(TipoStatusExecucao status) { atualizarStatusTarefaEmpresa(0, status); }

// ---- messages

void TTarefaController::postarErro(const std::string& mensagem) {
  DMMensagens->inserirMsgErro(mensagem, getDescricao(), "");
}

// ---- the run

void TTarefaController::Executar() {
  auto& empresas = getListaCodigosEmpresas();
  for (std::size_t i = 0; i < empresas.size(); ++i) {
    const std::string empresa = empresas[i];
    const int etapa = static_cast<int>(i) + 1;
    bool encerrar = false;
    int codigo = 0;
    try {
      // A stop request leaves the loop before this company's status is touched, so its row and the
      // later ones keep the status they had.
      if (!podeContinuarExecucao()) break;
      codigo = codigoEmpresa(empresa);
      atualizarStatusTarefaEmpresa(codigo, tseEmExecucao);
      // This is the id of the execution row, not the task's own id; the parameter file carries it
      // as idTarefa.
      const int idExecucao = getIdHistoricoTarefaEmpresa(codigo);
      DMMensagens->inserirLogInicioTarefa(getDescricao(), etapa);
      gravarArquivoParametros(empresa, idExecucao);

      const std::string exe =
          getPastaSistemas() + getSistema().getSigla() + "\\SISTEMA\\" + getSistema().getSigla() + ".EXE";
      const fs::path local = caminhoLocalDesktop(exe);
      std::error_code ec;
      // Each company would need this same program, so a missing file ends the whole task instead
      // of failing one company after another.
      if (local.empty() || !fs::is_regular_file(local, ec)) {
        encerrar = true;
        postarErro("Não foi possível encontrar o sistema '" + siglaMaiuscula() +
                   "' no caminho indicado nas configurações.\n: '" + exe + "'");
      } else {
        bool sucesso = false;
        // The two kinds of failure part here: a false result fails this company only and the loop
        // goes on, while an exception means the watch itself broke and ends the task.
        try {
          sucesso = executarSistema();
        } catch (const std::exception& e) {
          encerrar = true;
          postarErro("Problemas na execução da etapa " + std::to_string(etapa) + " de " +
                     std::to_string(empresas.size()) + " referente a tarefa '" + std::to_string(getId()) + " - " +
                     getDescricao() + ". O " + siglaMaiuscula() + " foi forçado a finalizar.\nMensagem: \n" + e.what());
        }
        if (!encerrar) {
          // The answer is read after a failed run too, and before the next company's
          // gravarArquivoParametros removes the file that holds it.
          lerRetornoTarefa();
          atualizarStatusTarefaEmpresa(codigo, sucesso ? tseFinalizadaSucesso : tseFinalizadaErro);
          DMMensagens->inserirLogFimTarefa(getDescricao(), etapa);
        }
      }
    } catch (const std::exception&) {
      // The flag may already be true when posting the error message was what threw. Clearing it
      // makes the loop go on with the next company.
      encerrar = false;
      // The text is converted again because codigo is still 0 when the stop check threw. If the
      // conversion was the error, it throws once more here and leaves Executar.
      atualizarStatusTarefaEmpresa(codigoEmpresa(empresa), tseFinalizadaErro);
    }
    if (encerrar) {
      // The task cannot go on: this company failed and the ones after it
      // never start (left running or pending, they would look alive forever).
      atualizarStatusTarefaEmpresa(codigo, tseFinalizadaErro);
      // With four companies and a fatal error at the second, the second is recorded as failed and
      // the third and fourth as cancelled. Codes that are not whole numbers are skipped, so they
      // cannot interrupt the marking.
      for (std::size_t j = i + 1; j < empresas.size(); ++j) {
        if (const auto outro = plat::toInt(empresas[j])) atualizarStatusTarefaEmpresa(*outro, tseCancelada);
      }
      return;
    }
  }
}

// ---- the exchange with the desktop program

std::string TTarefaController::getCaminhoExecutavel() {
  const std::string& sigla = getSistema().getSigla();
  return getPastaSistemas() + sigla + "\\SISTEMA\\" + sigla + ".EXE";
}

std::string TTarefaController::getLinhaComando() {
  std::string parametros = getArquivoParametros().string();
  if (!plat::ProgramLauncher::windowsCommandPrefix().empty()) {
    try {
      parametros = plat::PathMapper::global().toWindows(getArquivoParametros());
    } catch (const plat::Exception&) {
      // Under no mapped drive: the interpreter still reads the local path.
    }
  }
  // The quotes keep a path with spaces in one word when iniciarLinhaComando splits the line again.
  return "\"" + getCaminhoExecutavel() + "\" _VORN# TAREFA \"" + parametros + "\"";
}

std::string TTarefaController::getPortaDireruzi() {
  const fs::path conf = getPastaProgramaServidor() / "conf.ini";
  std::error_code ec;
  if (!fs::exists(conf, ec)) {
    postarErro(
        "Arquivos necessários para o funcionamento do Voduzedo estão faltando.\nPor favor reinstale o servidor.");
    // This only asks the program to end. Control goes on to the port check below, which posts its
    // own error if the port comes back empty.
    plat::ui::requestQuit();
  }
  const std::string porta = plat::IniFile(conf).readString("VORN", "Port", "");
  if (porta.empty()) {
    postarErro("Problemas na definição de portas do servidor.\nPor favor reinstale o servidor.");
    plat::ui::requestQuit();
  }
  return porta;
}

void TTarefaController::gravarArquivoParametros(const std::string& empresa, int idTarefaExecucao) {
  const fs::path arquivo = getArquivoParametros();
  std::error_code ec;
  // The old file has to go first: a [RETORNO] answer left by the previous company would otherwise
  // be read as the answer of this one.
  fs::remove(arquivo, ec);
  // Only one path is remembered, so when the run id has changed, the file of the former run is
  // deleted before its path is overwritten.
  if (!fArquivoGravado.empty() && fArquivoGravado != arquivo) removerSemErro(fArquivoGravado);
  // Recorded before the first write, so that the destructor also removes a file left half written
  // by an error.
  fArquivoGravado = arquivo;
  plat::IniFile ini(arquivo);
  ini.writeInteger("TAREFA", "TipoTarefa", getTipoTarefa());
  ini.writeString("TAREFA", "NomeTipo", getOperacaoTextual());
  ini.writeString("TAREFA", "Descricao", getDescricao());
  ini.writeString("PARAMETROS", "Base", getBase());
  ini.writeString("PARAMETROS", "Empresa", empresa);
  ini.writeString("PARAMETROS", "idAgendamento", std::to_string(fIdHistoricoAgendamento));
  ini.writeString("PARAMETROS", "idTarefa", std::to_string(idTarefaExecucao));
  ini.writeString("PARAMETROS", "portaDireruzi", getPortaDireruzi());
  for (int i = 0; i < getCampos().count(); ++i) getCampos().get(i)->toIniExecucao(ini);
}

bool TTarefaController::aguardarProcesso(plat::ChildProcess& processo, std::chrono::milliseconds limite) {
  for (;;) {
    // The program is polled before each pause, so a limit of 0 is a single check without sleeping.
    // A limit of 250 ms sleeps 100, 100 and 50 ms, with four polls at most. The limit counts the
    // slices asked for, not time measured.
    if (processo.wait(std::chrono::milliseconds(0))) return true;
    if (limite.count() <= 0) return false;
    const auto fatia = std::min(limite, kFatiaEspera);
    fRelogio->sleep(fatia);
    limite -= fatia;
  }
}

plat::ChildProcess TTarefaController::iniciarLinhaComando(const std::string& linha, plat::ChildOutput saida,
                                                          const std::string& padrao) {
  std::vector<std::string> palavras = plat::ProgramLauncher::splitWindowsCommandLine(linha);
  // Guarantees a first word, even an empty one, for the argument range and palavras[0] below.
  if (palavras.empty()) palavras.push_back(padrao);
  const std::vector<std::string> argumentos(palavras.begin() + 1, palavras.end());
  fs::path programa = caminhoLocalDesktop(palavras[0]);
  if (programa.empty()) programa = palavras[0];  // not mapped: the start reports it
  plat::SpawnOptions opcoes;
  opcoes.output = saida;
  return plat::ProgramLauncher::startWindowsProgram(programa, argumentos, opcoes);
}

bool TTarefaController::executarSistema() {
  const std::string exe = getCaminhoExecutavel();
  const std::string linha = getLinhaComando();
  const std::string sigla = siglaMaiuscula();
  int sondagensSemResposta = 0;

  // Held in an optional so that the start can sit inside the try while the process stays in scope
  // for the watch.
  std::optional<plat::ChildProcess> processo;
  try {
    // The desktop programs talk through the parameter file only.
    processo.emplace(iniciarLinhaComando(linha, plat::ChildOutput::Discard, exe));
  } catch (const plat::SpawnError& e) {
    // A failed start returns false instead of throwing, so Executar fails this company and still
    // tries the next.
    postarErro("Problemas ao executar tarefa. O " + sigla + " não pode ser iniciado. " +
               " Código de Erro: " + std::to_string(e.code()));
    return false;
  }

  const std::string naoResponde = "Tarefa não finalizada. O " + sigla + " não está mais respondendo e será encerrado. ";
  bool terminou = aguardarProcesso(*processo, kEsperaPrograma);
  for (;;) {
    // Signal 9, for instance, gives code 137; being nonzero, it makes a killed program count as
    // failed.
    if (terminou) {
      // Killed by a signal: the shell's convention, 128 + the signal.
      const int codigo = processo->exitCode().value_or(processo->signal() != 0 ? 128 + processo->signal() : 0);
      if (codigo == 0) return true;
      postarErro(naoResponde + "Código de Saída: " + std::to_string(codigo) + " Código do Erro: 0");
      return false;
    }
    // The probe: a program answers while it runs, not while it is stopped.
    const plat::ProcessState estado = processo->state();
    // The program may end between the wait and the probe. Without this second check, a normal end
    // would be counted as a failed probe.
    if (estado == plat::ProcessState::Zombie || estado == plat::ProcessState::Gone) {
      // It ended just now: its exit code decides, not a probe.
      terminou = aguardarProcesso(*processo, std::chrono::milliseconds(0));
      if (terminou) continue;
    }
    // A zombie whose end the check above could not confirm also counts as not answering, so the
    // loop cannot wait for it forever.
    const bool respondeu = estado == plat::ProcessState::Running;
    // Written in each round, before the probe is judged, so the heartbeat goes on while the
    // program does not answer.
    gravarArquivoControleVNemExecucao();
    if (!respondeu) {
      // The count is tested before it is raised: a hundred failures take it from 0 to 100, and the
      // next one finds 100 and kills the program. A good probe does not set it back.
      if (sondagensSemResposta >= kSondagensToleradas) {
        processo->kill();
        postarErro(naoResponde + "Código do Erro: 0");
        return false;
      }
      ++sondagensSemResposta;
    }
    terminou = aguardarProcesso(*processo, kEsperaPrograma);
  }
}

void TTarefaController::lerRetornoTarefa() {
  const fs::path arquivo = getArquivoParametros();
  std::error_code ec;
  // No file means no answer, which is not an error.
  if (!fs::exists(arquivo, ec)) return;
  const std::string retorno = plat::IniFile(arquivo).readString("RETORNO", "Mensagens", "");
  if (!retorno.empty()) inserirMensagemRetornoSistema(retorno);
}

void TTarefaController::inserirMensagemRetornoSistema(const std::string& retorno) {
  TMensagem mensagem;
  mensagem.getSistemaDestino().setSigla("VORN");
  mensagem.getSistemaOrigem().setSigla(getSistema().getSigla());
  mensagem.setTipo(10001);
  // The clock is read once, so that date and time belong to the same moment even around midnight.
  const plat::TDateTime agora = fRelogio->now();
  mensagem.setData(plat::dateOf(agora));
  mensagem.setHora(plat::timeOf(agora));
  mensagem.setOperacao(tovnOutros);
  mensagem.setTitulo("Uma tarefa '" + getOperacaoTextual() + " - " + getDescricao() + "' precisa de sua atenção");
  std::string texto = "O Sistema " + siglaMaiuscula() + " retornou a seguinte mensagem:\r\n" + retorno + "\r\n";
  // Without a positive run id there is no schedule to describe, so that line is left out.
  if (fIdHistoricoAgendamento > 0) {
    texto += TPersisteHistoricoAgendamento().getDescricaoAgendamento(fIdHistoricoAgendamento) + "\r\n";
  }
  texto += "Tarefa: " + std::to_string(getId()) + " - " + getDescricao() + "\r\n";
  mensagem.setMensagem(texto);
  TPersisteMensagem().inserirMensagem(mensagem);
}

void TTarefaController::gravarArquivoControleVNemExecucao() {
  // Two pauses of 100 ms around each step, as the desktop program's watch
  // always had them.
  gravarControleVNemExecucao(getPastaProgramaServidor(), *fRelogio, std::chrono::milliseconds(200));
}

// ---- helpers of the tasks

void TTarefaController::fecharJanela(const std::string& titulo) { ::fecharJanela(titulo); }

void TTarefaController::aguardarSegundos(int n) {
  const int passos = (n > 0 ? n : 0) + 1;
  for (int passo = 1; passo <= passos; ++passo) {
    fRelogio->sleep(std::chrono::milliseconds(1000));
    // For n = 900 there are 901 pauses, with heartbeats after the 301st and the 602nd. With n at
    // 600 or below none is written.
    if (n > 600 && passo % 301 == 0) gravarArquivoControleVNemExecucao();
  }
}

namespace {

bool oculto(const fs::path& nome) { return nome.filename().string().starts_with('.'); }

void apagarPasta(const fs::path& pasta) {
  std::vector<fs::path> subpastas;
  std::vector<fs::path> arquivos;
  // The entries are collected first and deleted afterwards, so the folder does not change under
  // its own iterator.
  for (const auto& entrada : fs::directory_iterator(pasta)) {
    if (oculto(entrada.path())) continue;
    // is_directory follows links, hence the second test: a link to a folder is removed as a file
    // and the folder it points to is left alone.
    if (entrada.is_directory() && !entrada.is_symlink())
      subpastas.push_back(entrada.path());
    else
      arquivos.push_back(entrada.path());
  }
  for (const auto& subpasta : subpastas) apagarPasta(subpasta);
  // An error here throws and stops the delete; deletarDiretorio turns it into false, and what was
  // already deleted stays deleted.
  for (const auto& arquivo : arquivos) fs::remove(arquivo);
  // Removing a folder that is not empty is an error for fs::remove. The error_code keeps that
  // expected case from failing the whole delete.
  std::error_code ec;
  fs::remove(pasta, ec);  // a folder that keeps hidden entries stays
}

}  // namespace

bool TTarefaController::deletarDiretorio(const std::string& pasta) {
  try {
    const fs::path local = caminhoLocalDesktop(pasta);
    // An unmapped drive is reported as a failure, since nothing can be said about the folder
    // there.
    if (local.empty()) return false;
    std::error_code ec;
    if (!fs::is_directory(local, ec)) return true;
    apagarPasta(local);
    return true;
  } catch (...) {
    return false;
  }
}

void TTarefaController::processarListaRetornosFGTSDigital() {
  const std::string titulo = "Download Guia FGTS Mensal";
  const std::string pasta = (getPastaProgramaServidor() / "py" / "PROCESSANDO_FD").string();
  std::error_code ec;

  const fs::path erro = plat::resolveFileName(pasta + "/Erro.txt");
  if (fs::is_regular_file(erro, ec)) {
    try {
      const std::string texto = textoUtf8(plat::readFileBytes(erro, plat::kMaxProfileBytes).value_or(std::string()));
      DMMensagens->inserirMsgErro(texto, titulo, "");
    } catch (...) {
      // The file is deleted even when posting fails, so the same text is not met again on the next
      // call. The error then propagates and the list below is not read this time.
      removerSemErro(erro);
      throw;
    }
    removerSemErro(erro);
  }

  const fs::path lista = plat::resolveFileName(pasta + "/ListaRetorno_FD.txt");
  if (!fs::is_regular_file(lista, ec)) return;
  try {
    for (const std::string& linha :
         linhas(textoUtf8(plat::readFileBytes(lista, plat::kMaxProfileBytes).value_or(std::string())))) {
      // The fields as lines of a list: a last empty field is no line.
      std::vector<std::string> campos = plat::split(linha, '|');
      // A line "a|b|c|d|" therefore counts as four fields and is refused below, since its answer
      // is empty.
      if (!campos.empty() && campos.back().empty()) campos.pop_back();
      if (campos.size() < 5) {
        // One short line ends the reading: messages of earlier lines are already posted, later
        // lines are not read, and the handler below reports the error.
        throw plat::Exception("Índice da lista fora dos limites (" + std::to_string(campos.size()) + ")");
      }
      // The order of the fields is fixed: when it was processed, company, group, period and
      // answer.
      const std::string texto = "A empresa " + campos[1] + " do grupo " + campos[2] + " processada em " + campos[0] +
                                "." + "\r\nRealizou a busca da competência " + campos[3] +
                                " e obteve o retorno:\r\n\r\n" + campos[4];
      // The match is case-sensitive and "sucesso" is tested first, so it wins when both words
      // occur. An answer with neither word becomes plain information.
      if (campos[4].find("sucesso") != std::string::npos)
        DMMensagens->inserirMsgSucesso(texto, titulo, "");
      else if (campos[4].find("Excedeu") != std::string::npos)
        DMMensagens->inserirMsgErro(texto, titulo, "");
      else
        DMMensagens->inserirMsgInformacao(texto, titulo);
    }
  } catch (const std::exception& e) {
    postarErro("Erro no processo de leitura do retorno da tarefa Download Guia FGTS Mensal .\nMensagem: \n" +
               std::string(e.what()));
  }
  // Reached after a reported error as well, so a malformed list is deleted and not read again.
  removerSemErro(lista);
}
