/*
 * Takes the server from start to close on behalf of the main window. The start runs as a chain of
 * checks (temporary folder, ports, single instance, companion programs, network, database) and
 * only then brings up the HTTP server, the monitor, the scheduler and the pulse; a step that fails
 * tells the operator and ends the chain. HTTP requests go to the TWM object, which is built on the
 * dispatcher, the method registry and the sessions. Pumping window messages can run the close in
 * the middle of the start, so fFechado is tested after the pumps. podeFechar comes before fechar,
 * which undoes the start.
 */
#include "server/app/TServidorDireruzi.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/db/Ping.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/HttpServer.h"
#include "platform/http/MemoryRelease.h"
#include "platform/ini/IniFile.h"
#include "platform/lock/NamedMutex.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ProgramLauncher.h"
#include "server/app/CodigosSaida.h"
#include "server/app/Costuras.h"
#include "server/app/FiltroFalhasConexao.h"
#include "server/app/PulsoJanela.h"
#include "server/app/SondaEscuta.h"
#include "server/app/TColetorAnalise.h"
#include "server/app/TJanelaLog.h"
#include "server/app/TThreadControleExecucoesEmRede.h"
#include "server/app/TThreadControleVersao.h"
#include "server/app/TVigiaBanco.h"
#include "server/app/TVisaoPrincipal.h"
#include "server/core/EncerramentoServidor.h"
#include "server/core/Versao.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/TWM.h"
#include "server/core/tarefas/Processos.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteSistema.h"

namespace {

constexpr const char* kParado = "Voduzedo está PARADO e não irá executar as tarefas agendadas.";
constexpr const char* kTituloErroInicializacao = "Voduzedo VORN - Erro na Inicialização";

// The programs that must lie beside the server, as they are named here.
const char* const kAplicativosAuxiliares[] = {"WebServiceVorn", "ServicoSat", "VornMonitor"};

void mostrar(const std::string& texto, plat::ui::Icon icone = plat::ui::Icon::Error) {
  plat::ui::MessageRequest pedido;
  pedido.text = texto;
  pedido.icon = icone;
  plat::ui::showMessage(pedido);
}

// The error goes into a code that nobody reads, so a file that is absent or cannot be removed
// stops neither the start nor the close.
void apagar(const std::filesystem::path& arquivo) {
  std::error_code ec;
  std::filesystem::remove(arquivo, ec);
}

// An error while looking counts as "not there", and nothing is thrown.
bool existe(const std::filesystem::path& arquivo) {
  std::error_code ec;
  return std::filesystem::exists(arquivo, ec);
}

// A file that already exists is cut to zero length; the temporary stream closes it at the end of
// the statement.
void criarVazio(const std::filesystem::path& arquivo) { std::ofstream(arquivo, std::ios::binary | std::ios::trunc); }

// The comparison is exact, case included. It separates the companions in the server's folder from
// the outside helpers, which encerrarAplicativosAuxiliares has to end in another way.
bool eAplicativoAuxiliar(const std::string& nome) {
  for (const char* a : kAplicativosAuxiliares)
    if (nome == a) return true;
  return false;
}

constexpr const char* kProblemasPortas = "Problemas na definição de portas do servidor.\nPor favor reinstale o servidor.";

// A port setting the start cannot use; `chave` is its key in [VORN].
struct EPortaConfiguracao : plat::Exception {
  // The key travels with the error so that tratarExcecaoConfiguracao can tell the operator which
  // of the two port settings to correct.
  EPortaConfiguracao(const std::string& mensagem, std::string c) : plat::Exception(mensagem), chave(std::move(c)) {}
  std::string chave;
};

// A line of the close on the program's log: the grid is going away, and
// without a window nothing else tells the operator how far the close got.
void passoEncerramento(const std::string& texto) { plat::ui::log(plat::ui::LogLevel::Info, "Encerrando: " + texto); }

}  // namespace

// Lays conf.ini over the defaults of the structure; without the file the defaults come back
// unchanged. Nothing is rejected here: the ports are checked later, by verificarConfiguracaoPorta.
TConfiguracaoServidor TConfiguracaoServidor::ler(const std::filesystem::path& confIni) {
  TConfiguracaoServidor c;
  std::error_code ec;
  if (!std::filesystem::exists(confIni, ec)) return c;
  plat::IniFile ini(confIni);
  // A setting that is blank or holds only spaces counts as absent, so "EnderecoEscuta=" keeps the
  // default address instead of clearing it.
  auto texto = [&](const char* secao, const char* chave, const std::string& padrao) {
    const auto v = plat::trim(ini.readString(secao, chave, ""));
    return v.empty() ? padrao : v;
  };
  c.pastaTravas = texto("VORN", "PastaTravas", c.pastaTravas.string());
  c.enderecoBroadcast = texto("VORN", "EnderecoBroadcast", c.enderecoBroadcast);
  c.portaBroadcast = ini.readInteger("VORN", "PortaBroadcast", c.portaBroadcast);
  c.enderecoEscuta = texto("VORN", "EnderecoEscuta", c.enderecoEscuta);
  c.verificarSessoes = ini.readBool("VORN", "VerificarSessoes", c.verificarSessoes);
  c.enderecoHistoricoVersoes = texto("VORN", "EnderecoHistoricoVersoes", "");
  c.enderecoAnalise = texto("VORN", "EnderecoAnalise", "");
  // Zero stands for "not set": a missing key gives 0 and -5 becomes 0 too. iniciarDireruzi then
  // leaves the HTTP server's own default in place.
  auto positivo = [&](const char* chave) { return std::max(0, ini.readInteger("VORN", chave, 0)); };
  c.threadsHttp = positivo("ThreadsHttp");
  c.tempoCabecalhoHttp = positivo("TempoCabecalhoHttp");
  c.tempoLeituraHttp = positivo("TempoLeituraHttp");
  c.tempoOciosoHttp = positivo("TempoOciosoHttp");
  c.conexoesPorEndereco = positivo("ConexoesPorEndereco");
  c.conexoesHttp = positivo("ConexoesHttp");
  // The command is cut at spaces and empty pieces are dropped, so two spaces in a row do not
  // produce an empty argument. The words become the argument list that
  // verificarServicoMonitoramento starts; an empty list turns that start off.
  for (auto& palavra : plat::split(texto("MIQW", "ComandoIniciarServico", ""), ' '))
    if (!palavra.empty()) c.comandoServicoMonitoramento.push_back(palavra);
  return c;
}

TServidorDireruzi::TServidorDireruzi(TVisaoPrincipal& visao, TDMRecursosDB& recursos,
                                     std::filesystem::path pastaExecutavel)
    : TServidorDireruzi(visao, recursos, std::move(pastaExecutavel), subsistemasDoPrograma()) {}

// The configuration is read through fPasta, because the parameter has already been moved from at
// that point. fPasta must therefore stay declared before fConfiguracao in the class.
TServidorDireruzi::TServidorDireruzi(TVisaoPrincipal& visao, TDMRecursosDB& recursos,
                                     std::filesystem::path pastaExecutavel,
                                     std::vector<std::unique_ptr<TSubsistema>> subsistemas)
    : fVisao(visao),
      fRecursos(recursos),
      fPasta(std::move(pastaExecutavel)),
      fConfiguracao(TConfiguracaoServidor::ler(fPasta / "conf.ini")) {
  // The environment variable wins over the configured value. Here the folder only feeds the advice
  // on what to check when the database does not answer.
  if (const char* cluster = ::getenv("VORN_PG_CLUSTER")) fConfiguracao.pastaCluster = cluster;
  fAnalise = std::make_unique<TColetorAnalise>(fConfiguracao.enderecoAnalise);
  // Before any thread that talks to outside endpoints starts.
  configurarInternet(lerConfiguracaoInternet(fPasta));
  fComponentes = criarModulosDados(std::move(subsistemas));
  fComponentes->pasta = fPasta;
  // The hook captures this object, so the destructor takes it out before anything else goes.
  instalarEncerrarServidor([this] { encerrarSemPergunta(); });
}

const std::vector<TAcaoMenu>& TServidorDireruzi::acoesMenu() const { return fComponentes->acoesMenu; }

TServidorDireruzi::~TServidorDireruzi() {
  instalarEncerrarServidor({});
  // The HTTP server first: its threads call into the dispatcher and the
  // method classes.
  if (FServer) FServer->stop();
  FServer.reset();
  // The filter was given a plain pointer to the watcher, so it has to let go before the watcher is
  // destroyed on the next line.
  filtroFalhasConexao().entregarA(nullptr);
  fVigiaBanco.reset();
  fThreadVersao.reset();
  thControleExecucaoRede.reset();
  fComponentes.reset();
}

// The menus stay disabled until iniciar has got through its steps; a start that stops on the way
// leaves them so.
void TServidorDireruzi::inicializarJanela() {
  fVisao.setPainel(TVisaoPrincipal::PainelVersao, std::string("Versão: ") + VERSAO);
  fVisao.setPainel(TVisaoPrincipal::PainelRevisao, std::string("Revisão: ") + REVISAO);
  fVisao.habilitarMenus(false);
  adicionarMensagemInicial("O servidor do VORN está inicializando ...");
  adicionarMensagemInicial(std::string("Revisão do VORN: ") + REVISAO);
}

std::string TServidorDireruzi::agoraTexto() const { return plat::dateTimeToStr(plat::now()); }

// The line is shown at once and also kept, since the database may not be reachable yet;
// gravarMensagensIniciaisLog passes the kept lines on later.
void TServidorDireruzi::adicionarMensagemInicial(const std::string& texto) {
  fVisao.logMensagem(agoraTexto(), "Inicializando", texto);
  fMensagensIniciaisLog.push_back(texto);
}

void TServidorDireruzi::gravarAviso(const std::string& texto, bool semCopia) {
  // Before the connection exists (or when the database is away) the service
  // keeps the line and puts it on the program's log.
  DMMensagens->inserirLogAviso(texto, semCopia);
}

void TServidorDireruzi::gravarMensagensIniciaisLog() {
  // The start-up lines are grid rows already (and, without a window, console
  // lines): when the server log cannot take them they are not shown again.
  for (const auto& linha : fMensagensIniciaisLog) gravarAviso(linha, true);
  // Emptied so that a further call would write only the lines added since.
  fMensagensIniciaisLog.clear();
}

// Only asks for the end and returns, so the caller must leave the start-up by itself. Example: a
// refused network port sets kOutroServidorNaRede, and an error recorded after that does not change
// the exit status.
void TServidorDireruzi::encerrarPrograma(int codigo) {
  // The first reason is the one the exit status tells.
  if (!fEncerrandoSemFechar) fCodigoSaida = codigo;
  fEncerrandoSemFechar = true;
  plat::ui::requestQuit();
}

void TServidorDireruzi::tratarExcecao(const std::string& mensagem, int codigo) {
  // This case is known only by its text. It gets one fixed log line, because the path below would
  // build and store a longer message and so ask for more memory.
  if (mensagem.find("Out of memory") != std::string::npos) {
    plat::ui::log(plat::ui::LogLevel::Error, "DireruziVorn: Out of memory no handler global; inserirMsgErro omitido.");
    encerrarPrograma(codigo);
    return;
  }
  DMMensagens->inserirMsgErro("Erro capturado:" + mensagem, "Erro Inesperado");
  encerrarPrograma(codigo);
}

// The steps do not share one meaning for their result: verificarPastaTemporaria,
// verificarInstanciaUnica and verificarDireruziesNaRede return true to stop the start, while
// verificarAplicativosAuxiliares and iniciarBancoEServidor return true to go on. A step that stops
// the start has already told the operator why, or found the window closed, so nothing is reported
// here. What the steps throw ends in tratarExcecao.
void TServidorDireruzi::iniciar() {
  try {
    if (verificarPastaTemporaria()) return;
    fVisao.iniciarTimerMonitoramento();
    // A broken conf.ini is told as such even where another server holds the
    // lock (its lock folder may be the very setting that is missing); the
    // file is written only under the lock.
    try {
      verificarConfiguracaoPorta();
    } catch (const std::exception& e) {
      tratarExcecaoConfiguracao(e);
      return;
    }
    if (verificarInstanciaUnica()) return;
    try {
      lerConfiguracaoPorta();
    } catch (const std::exception& e) {
      tratarExcecaoConfiguracao(e);
      return;
    }
    if (!verificarAplicativosAuxiliares()) return;
    // Companions left from an earlier run are ended before new ones start. This must come after
    // the instance lock: a second start that fails to get the lock then never touches the
    // companions of the server that is running.
    encerrarAplicativosAuxiliares();
    // Pumping lets a close arrive (a TERM): the start-up then goes no further.
    fVisao.processarMensagens();
    if (fFechado || verificarDireruziesNaRede()) return;
    if (!iniciarBancoEServidor() || fFechado) return;
    // The kept lines are written only now, when the database has answered and its structure has
    // been checked.
    gravarMensagensIniciaisLog();
    fVisao.processarMensagens();
    if (fFechado) return;
    iniciarMonitor();
    iniciarAgendador(*fComponentes);
    // podeFechar stops the scheduler only when this is set, so a close during the start does not
    // try to stop one that was never started.
    fIniciouAgendador = true;
    if (TJanelaLog* janela = fVisao.janelaLog()) iniciarThreadMensagens(*fComponentes, *janela);
    std::string pastaSistemas;
    {
      TPersisteSistema sistemas;
      pastaSistemas = sistemas.getPastaSistemas();
    }
    fVisao.setPainel(TVisaoPrincipal::PainelSistemas, "Local Sistemas QW: " + pastaSistemas);
    fVisao.habilitarMenus(true);
    // A pulse file left by an earlier run is removed before the timer starts, and the first pulse
    // is given directly below instead of waiting for the first tick.
    apagarPulsoJanela(fPasta);
    fVisao.iniciarTimerPulso();
    pulso();
    gravarVersaoParaSistemas();
  } catch (const std::exception& e) {
    tratarExcecao(e.what());
  }
}

// Tries the folder by really creating a file in it. Returns true when the start must stop; the
// error is then recorded, shown, and the end requested.
bool TServidorDireruzi::verificarPastaTemporaria() {
  const char* tmp = ::getenv("TMPDIR");
  // A TMPDIR that is set but empty is treated like one that is not set, and gives /tmp.
  const std::filesystem::path pasta = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string modelo = (pasta / "vornXXXXXX").string();
  // The call replaces the six X in place, so "/tmp/vornXXXXXX" becomes the real name, which the
  // removal below needs. On failure errno has to be read before any other call can change it.
  const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    apagar(modelo);
    return false;
  }
  // A folder that is not there is not a full one: the office must be told
  // which of the two to fix.
  const bool ausente = errno == ENOENT || errno == ENOTDIR;
  const std::string caminho = pasta.string();
  DMMensagens->inserirMsgErro(std::string("ATENÇÃO!\r\n O VORN não pode executar as tarefas porque a pasta dos "
                                          "arquivos temporários ") +
                                  (ausente ? "não existe" : "está cheia") + ". Caminho: " + caminho,
                              "Arquivos Temporários");
  mostrar(ausente ? "A pasta dos arquivos temporários não existe. Caminho: " + caminho
                  : "É necessario realizar a limpeza da pasta Temp. Caminho: " + caminho);
  encerrarPrograma(codigo_saida::kPastaTemporaria);
  return true;
}

// The lock's name carries the version and its folder comes from conf.ini, so two starts exclude
// each other only when both agree. Once taken, the lock stays in fHandleMutex until fechar.
bool TServidorDireruzi::verificarInstanciaUnica() {
  fHandleMutex = std::make_unique<plat::NamedMutex>(fConfiguracao.pastaTravas, std::string("Voduzedo VORN ") + VERSAO);
  if (fHandleMutex->tryLock()) return false;
  // Dropped because it was not obtained: fechar releases whatever lock it finds here, and this one
  // belongs to the other server.
  fHandleMutex.reset();
  mostrar("Já existe uma instância do Voduzedo VORN em execução.");
  encerrarPrograma(codigo_saida::kOutraInstancia);
  return true;
}

// Only reads, which is why iniciar can call it before it holds the lock. Port is read from the
// file on each call, while PortaBroadcast is the value loaded by the constructor. The trimmed text
// of the port is returned, not the number.
std::string TServidorDireruzi::verificarConfiguracaoPorta() const {
  const auto conf = fPasta / "conf.ini";
  if (!existe(conf))
    throw plat::Exception(
        "Arquivos necessários para o funcionamento do Voduzedo estão faltando.\nPor favor reinstale o servidor.");
  const std::string porta = plat::trim(plat::IniFile(conf).readString("VORN", "Port", ""));
  if (porta.empty()) throw EPortaConfiguracao(kProblemasPortas, "Port");
  // Text that is no integer, such as "abc", gets a message quoting it; an integer out of range,
  // such as 0, gets the general message below.
  const auto numero = plat::toInt(porta);
  if (!numero) throw EPortaConfiguracao("'" + porta + "' não é um valor inteiro válido", "Port");
  // A port outside 1-65535 would wrap (70000 is 4464) or pick any free one (0).
  if (*numero < 1 || *numero > 65535) throw EPortaConfiguracao(kProblemasPortas, "Port");
  if (fConfiguracao.portaBroadcast < 1 || fConfiguracao.portaBroadcast > 65535)
    throw EPortaConfiguracao(kProblemasPortas, "PortaBroadcast");
  return porta;
}

// Chooses the advice by cause: a missing file is tested first, then the key carried by the
// exception, and what remains gets the advice for the HTTP port. The error itself goes out first,
// with the exit status for configuration, and the advice follows on the log.
void TServidorDireruzi::tratarExcecaoConfiguracao(const std::exception& erro) {
  const auto conf = fPasta / "conf.ini";
  const auto* porta = dynamic_cast<const EPortaConfiguracao*>(&erro);
  std::string oQueFazer;
  if (!existe(conf)) {
    oQueFazer = "O que fazer: o arquivo de configuração " + conf.string() +
                " não existe; ./run.sh escreve um novo (ou copie o conf.ini da instalação para lá).";
  } else if (porta != nullptr && porta->chave == "PortaBroadcast") {
    oQueFazer = "O que fazer: informe a porta UDP do controle de execuções em rede em [VORN] PortaBroadcast de " +
                conf.string() + " (um número de 1 a 65535, por exemplo PortaBroadcast=25000) e inicie o servidor de novo.";
  } else {
    oQueFazer = "O que fazer: informe a porta HTTP do servidor em [VORN] Port de " + conf.string() +
                " (um número de 1 a 65535, por exemplo Port=8211) e inicie o servidor de novo.";
  }
  tratarExcecao(erro.what(), codigo_saida::kConfiguracao);
  plat::ui::log(plat::ui::LogLevel::Warning, oQueFazer);
}

void TServidorDireruzi::lerConfiguracaoPorta() {
  const auto conf = fPasta / "conf.ini";
  // Checked again although iniciar has just done so: the file may have changed before the lock was
  // taken, and the conversion below relies on a valid number.
  const std::string porta = verificarConfiguracaoPorta();
  plat::IniFile ini(conf);
  fPortaHttp = plat::strToInt(porta);
  // Written only when the key is absent, so a value set by the operator is kept. The first value
  // comes from possuiCertificadoLongo, and the next line reads back whatever the file now holds.
  if (!ini.valueExists("VORN", "PossuiToken")) ini.writeBool("VORN", "PossuiToken", possuiCertificadoLongo(fPasta));
  setPossuiToken(*fComponentes, ini.readBool("VORN", "PossuiToken", false));
  carregarNomesAplicacoesAuxiliares(ini);
}

// Goes through the whole list before deciding, so the operator gets the missing names in one
// message. When one is missing it returns false without asking for the end: the window stays open,
// stopped, until somebody closes it. It also fills the list that encerrarAplicativosAuxiliares
// works on.
bool TServidorDireruzi::verificarAplicativosAuxiliares() {
  fListaAplicativosAuxiliares.clear();
  std::string faltam;
  for (const char* nome : kAplicativosAuxiliares) {
    fListaAplicativosAuxiliares.emplace_back(nome);
    const auto caminho = fPasta / nome;
    if (!existe(caminho)) {
      faltam += std::string(faltam.empty() ? "" : ", ") + nome;
      fVisao.logMensagem(agoraTexto(), "Erro",
                         "ATENÇÃO!\r\n O VORN não pode executar as tarefas porque o seguinte arquivo não foi "
                         "encontrado. : " +
                             caminho.string());
    }
  }
  // The names of these helpers are loaded by lerConfiguracaoPorta, which must have run before. A
  // type without a name adds nothing, and a helper is not looked for on disk as the companions
  // are.
  for (TipoTarefa tipo : {TipoTarefa(10020), TipoTarefa(10023), TipoTarefa(10027), TipoTarefa(10029)}) {
    const auto nome = getNomeAplicacaoAuxiliar(tipo);
    if (!nome.empty()) fListaAplicativosAuxiliares.push_back(nome);
  }
  if (faltam.empty()) return true;
  fVisao.setTitulo(kTituloErroInicializacao);
  fVisao.logMensagem(agoraTexto(), "Erro", kParado);
  // Written here because iniciar returns on false and does not reach its own call.
  gravarMensagensIniciaisLog();
  plat::ui::log(plat::ui::LogLevel::Warning,
                "O que fazer: coloque " + faltam + " na pasta " + fPasta.string() +
                    " e inicie o servidor de novo. Esta janela fica parada até ser fechada (TERM ou Ctrl+C).");
  return false;
}

// Works on the list filled by verificarAplicativosAuxiliares. A close before that step finds it
// empty and ends no process.
void TServidorDireruzi::encerrarAplicativosAuxiliares() {
  for (const auto& nome : fListaAplicativosAuxiliares) {
    if (!eAplicativoAuxiliar(nome)) {
      // The outside helpers are installed elsewhere and run under the
      // Windows prefix: only their name tells them.
      matarProcessosPorNome(nome);
      continue;
    }
    // Our companions are the ones beside this server: another installation,
    // or a test run, on the same account keeps its own.
    for (pid_t pid : plat::findProcessesByName(nome)) {
      std::error_code ec;
      const std::string exe = plat::processExecutable(pid);
      // A process whose executable cannot be told is left alone, and so is one whose folder cannot
      // be compared. The comparison is of the folders themselves, not of their spelling, so a path
      // through a symbolic link still matches. With the server in /opt/a, a ServicoSat running
      // from /opt/b keeps running.
      if (!exe.empty() && std::filesystem::equivalent(std::filesystem::path(exe).parent_path(), fPasta, ec))
        matarProcesso(pid);
    }
  }
}

// Goes by the name alone, without the folder check that the companions get.
void TServidorDireruzi::encerrarClientes() { matarProcessosPorNome("VORN.exe"); }

// Creating the guard fails when its port is taken; otherwise the method waits for esperaRedeMs and
// then asks whether another server was found. Returns true when the start must stop.
bool TServidorDireruzi::verificarDireruziesNaRede() {
  adicionarMensagemInicial("Verificando outras instâncias do VORN na rede");
  try {
    thControleExecucaoRede =
        std::make_unique<TThreadControleExecucoesEmRede>(fConfiguracao.enderecoBroadcast, fConfiguracao.portaBroadcast);
  } catch (const EPortaGuardaEmUso& e) {
    // Its port is held on this machine: by another server, or by the program
    // the guard has named. The guard has shown its message already; what is
    // left is what to do.
    const std::string quem = e.ocupante().empty() ? "feche o outro servidor desta máquina"
                                                  : "encerre o programa que a ocupa (" + e.ocupante() + ")";
    plat::ui::log(plat::ui::LogLevel::Warning,
                  "O que fazer: " + quem + ", ou dê a este outra porta UDP em [VORN] PortaBroadcast de " +
                      (fPasta / "conf.ini").string() + " (hoje " + std::to_string(fConfiguracao.portaBroadcast) + ").");
    encerrarPrograma(codigo_saida::kOutroServidorNaRede);
    return true;
  } catch (const std::exception& e) {
    tratarExcecao(e.what(), codigo_saida::kOutroServidorNaRede);
    return true;
  }
  // The window keeps answering while the guard listens, so a Ctrl+C in these
  // seconds ends the start-up here instead of after it.
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(fConfiguracao.esperaRedeMs);
  // Sleeps in slices of at most 100 ms, the last one cut to what is left: a wait of 250 ms goes as
  // about 100, 100 and 50. The steady clock keeps a change of the system time from stretching or
  // cutting the wait.
  while (std::chrono::steady_clock::now() < fim) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100),
                                                                              fim - std::chrono::steady_clock::now()));
    fVisao.processarMensagens();
    // The close is already under way, so no end is requested and no exit status is set.
    if (fFechado) return true;
  }
  if (thControleExecucaoRede->outroDireruziEncontrado()) {
    mostrar(thControleExecucaoRede->getMensagem());
    plat::ui::log(plat::ui::LogLevel::Warning,
                  "O que fazer: feche o servidor da outra máquina; cada rede tem um só. Os servidores se acham pelo "
                  "endereço [VORN] EnderecoBroadcast e pela porta [VORN] PortaBroadcast de " +
                      (fPasta / "conf.ini").string() + ".");
    encerrarPrograma(codigo_saida::kOutroServidorNaRede);
    return true;
  }
  // Reached only when the wait has passed without another server being found.
  thControleExecucaoRede->iniciar();
  return false;
}

// Brings up the database first and the HTTP server second, so that no request is taken before the
// structure has been checked. Returns false when the start must stop. An error with no handler of
// its own is shown and ends the program as unexpected.
bool TServidorDireruzi::iniciarBancoEServidor() {
  try {
    // On a first start there are neither sessions nor a server, and this only pumps messages. With
    // false, a failed stop is thrown and ends the start in the handler below.
    pararDireruzi(false);
    adicionarMensagemInicial("Verificando serviço do PostGres");
    const auto banco = fRecursos.getBancoDados().parametros();
    const std::string oQueVerificar = oQueVerificarBanco(banco.host, banco.port, fConfiguracao.pastaCluster);
    // The wait lasts a minute: the operator hears after a few seconds that
    // the database is not answering, and where to look, rather than at the end.
    int tentativas = 0;
    fRecursos.setPausa([&] {
      // Equality, not "at least", gives the warning once, at the fifth pause. The line saying that
      // the database answered depends on the same count: after three pauses neither appears, after
      // seven both do.
      if (++tentativas == 5)
        adicionarMensagemInicial("O banco de dados não responde em " + banco.host + ":" + banco.port +
                                 "; nova tentativa a cada segundo, por até um minuto. " + oQueVerificar);
      std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    std::string status;
    if (!fRecursos.verificarServicoPostgres(status)) {
      fVisao.setTitulo(kTituloErroInicializacao);
      adicionarMensagemInicial(status);
      adicionarMensagemInicial("Não foi possível iniciar o servidor do VORN.");
      adicionarMensagemInicial(oQueVerificar);
      adicionarMensagemInicial("");
      fVisao.logMensagem(agoraTexto(), "Erro", kParado);
      // Put on the list directly, because the line above has already shown it as an error;
      // adicionarMensagemInicial would add a second row for the same text.
      fMensagensIniciaisLog.emplace_back(kParado);
      plat::ui::log(plat::ui::LogLevel::Warning,
                    "O que fazer: ponha o PostgreSQL no ar (ou corrija a seção [POSTGRES] do conf.ini de " +
                        fPasta.string() + ") e inicie o servidor de novo.");
      mostrar(kParado);
      encerrarPrograma(codigo_saida::kBancoNaoResponde);
      return false;
    }
    if (tentativas >= 5) adicionarMensagemInicial("O banco de dados respondeu.");
    adicionarMensagemInicial("Carregando parâmetros da conexão");
    fRecursos.carregarParametrosConexao();
    adicionarMensagemInicial("Verificando estrutura do Banco de Dados");
    if (fFechado) return false;
    if (!fVisao.verificarBancoDados(false)) {
      // The database window showed its error and asked for the end.
      if (!fFechado) encerrarPrograma(codigo_saida::kEstruturaBanco);
      return false;
    }
    if (fFechado) return false;
    try {
      iniciarDireruzi();
    } catch (const std::exception& e) {
      std::string texto = e.what();
      // Tells two failures apart. If the HTTP server is not running, the reason for the refused
      // port is added when one is found, and the exit status is the one for the HTTP port. If it
      // is already running, the error came from a later step and is passed to the outer handler.
      if (!FServer || !FServer->running()) {
        const std::string motivo = motivoEscutaRecusada(fConfiguracao.enderecoEscuta, fPortaHttp, fPasta);
        if (!motivo.empty()) texto += " " + motivo;
        mostrar(texto);
        encerrarPrograma(codigo_saida::kPortaHttp);
        return false;
      }
      throw;
    }
    fThreadVersao = std::make_unique<TThreadControleVersao>(fConfiguracao.enderecoHistoricoVersoes);
    // The ping function holds its own copy of the connection parameters, since it is needed after
    // this method has returned.
    fVigiaBanco = std::make_unique<TVigiaBanco>(
        [banco] { return plat::db::ping(banco) == plat::db::PingResult::Ok; },
        [](const std::string& linha) { plat::ui::log(plat::ui::LogLevel::Warning, linha); },
        banco.host + ":" + banco.port, oQueVerificar);
    fVigiaBanco->iniciar();
    // Connected only once the watcher has been started; the destructor undoes this before it
    // destroys the watcher.
    filtroFalhasConexao().entregarA(fVigiaBanco.get());
    return true;
  } catch (const std::exception& e) {
    mostrar(e.what());
    encerrarPrograma(codigo_saida::kErroInesperado);
    return false;
  }
}

// Builds the parts from the inside out, since each one is constructed on those before it: registry
// and sessions, then the dispatcher, then TWM, then the HTTP server. If the server is already
// running, only the online state and its display are renewed.
void TServidorDireruzi::iniciarDireruzi() {
  if (!FServer || !FServer->running()) {
    fRegistro = std::make_unique<plat::datasnap::Registry>();
    registrarMetodosServidor(*fComponentes, *fRegistro);
    fSessoes = std::make_unique<plat::datasnap::SessionManager>();
    plat::datasnap::DispatcherSettings ajustes;
    ajustes.sessionChecks = fConfiguracao.verificarSessoes;
    ajustes.methodsWithoutLogin = metodosSemLogin();
    fDespachante = std::make_unique<plat::datasnap::RestDispatcher>(*fRegistro, *fSessoes, ajustes);
    fWM = std::make_unique<TWM>(*fRegistro, *fDespachante);
    // The handler holds a plain pointer to the TWM object, which must therefore outlive the
    // server's threads; this is why the destructor stops the server first.
    FServer = std::make_unique<plat::http::Server>(
        [wm = fWM.get()](const plat::http::Request& pedido, plat::http::Response& resposta) {
          wm->atender(pedido, resposta);
        });
    plat::http::ServerSettings ajustesHttp;
    ajustesHttp.address = fConfiguracao.enderecoEscuta;
    ajustesHttp.port = fPortaHttp;
    const auto& c = fConfiguracao;
    // Only values above zero are passed on; with 0 the setting keeps the default of
    // ServerSettings. The three times are in seconds.
    if (c.threadsHttp > 0) ajustesHttp.threads = static_cast<std::size_t>(c.threadsHttp);
    if (c.tempoCabecalhoHttp > 0) ajustesHttp.headerTimeout = std::chrono::seconds(c.tempoCabecalhoHttp);
    if (c.tempoLeituraHttp > 0) ajustesHttp.readTimeout = std::chrono::seconds(c.tempoLeituraHttp);
    if (c.tempoOciosoHttp > 0) ajustesHttp.keepAliveTimeout = std::chrono::seconds(c.tempoOciosoHttp);
    if (c.conexoesPorEndereco > 0)
      ajustesHttp.maxConnectionsPerAddress = static_cast<std::size_t>(c.conexoesPorEndereco);
    if (c.conexoesHttp > 0) ajustesHttp.maxConnections = static_cast<std::size_t>(c.conexoesHttp);
    // The limit is asked of TWM for the request at hand, so it can differ from one request to
    // another.
    ajustesHttp.bodyLimit = [wm = fWM.get()](const plat::http::Request& cabecalho) {
      return wm->limiteCorpo(cabecalho);
    };
    FServer->start(ajustesHttp);
    if (!fConfiguracao.verificarSessoes)
      plat::ui::log(plat::ui::LogLevel::Warning,
                    "Verificação de sessões desligada ([VORN] VerificarSessoes=0 no conf.ini): toda chamada é "
                    "atendida sem login.");
  }
  // Set only after the HTTP server has started without throwing; fechar uses it to decide whether
  // there is a stop worth reporting.
  fOnline = true;
  adicionarMensagemInicial("Voduzedo Online");
  fVisao.setTitulo("Voduzedo VORN - Online");
  const std::string desde = "Online desde " + agoraTexto();
  fVisao.setPainel(TVisaoPrincipal::PainelOnline, desde);
  gravarDataHoraInicio(desde);
}

// Gives the port the server itself reports, and 0 while it is not running.
int TServidorDireruzi::portaHttp() const { return FServer && FServer->running() ? FServer->port() : 0; }

// Ends the sessions before the HTTP server stops. Both may be missing, so it can be called before
// the first start and on a close in the middle of one. At the end of the session a failure is
// dropped; otherwise it is thrown again as a plat::Exception that keeps only the text.
void TServidorDireruzi::pararDireruzi(bool fimSessao) {
  try {
    if (fSessoes) fSessoes->endAll();
    if (FServer) FServer->stop();
    fVisao.processarMensagens();
  } catch (const std::exception& e) {
    if (!fimSessao) throw plat::Exception(e.what());
  }
}

void TServidorDireruzi::gravarDataHoraInicio(const std::string& texto) {
  const auto arquivo = fPasta / "dataHoraInicio";
  // An existing file is kept. fechar deletes it, so finding one means that the last run did not
  // close in the ordinary way, and the time of that earlier start is preserved for iniciarMonitor
  // to show.
  if (existe(arquivo)) return;
  std::ofstream(arquivo, std::ios::binary) << texto << "\r\n";
}

// Starts the monitor and then, if the marker file of an automatic restart is there, records the
// restart. A monitor that does not start costs only a warning, and the server goes on.
void TServidorDireruzi::iniciarMonitor() {
  try {
    plat::SpawnOptions opcoes;
    opcoes.argv = {(fPasta / "VornMonitor").string()};
    opcoes.workingDirectory = fPasta;
    opcoes.output = plat::ChildOutput::Discard;
    // The monitor outlives the server: it is the one that restarts it.
    opcoes.newSession = true;
    plat::ProgramLauncher::start(opcoes).detach();
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Warning, std::string("VornMonitor não iniciado: ") + e.what());
  }
  const auto reaberto = fPasta / "DireruziVorn_reaberto.txt";
  if (!existe(reaberto)) return;
  try {
    std::string motivo;
    const auto arquivoMotivo = fPasta / "DireruziVorn_motivo_reinicio.txt";
    if (existe(arquivoMotivo)) {
      // Only the first line counts as the reason. The file is closed and then deleted, so that an
      // old reason is not reported for a later restart.
      std::ifstream in(arquivoMotivo, std::ios::binary);
      std::getline(in, motivo);
      motivo = plat::trim(motivo);
      in.close();
      apagar(arquivoMotivo);
    }
    gravarAviso("Voduzedo VORN foi reiniciado automaticamente." +
                (motivo.empty() ? std::string(" Motivo: nao registado (Monitor antigo ou ficheiro de motivo ausente).")
                                : " Motivo: " + motivo));
    criarVazio(fPasta / "DireruziVorn_iniciado_automaticamente");
    gravarAviso("Data reinicio: Online desde " + agoraTexto());
    // Puts the time kept in the file on the panel in place of the one set by iniciarDireruzi:
    // after an automatic restart the operator sees since when the server was first online. The
    // file ends its line with CR LF, and getline leaves the CR to be removed.
    std::ifstream inicio(fPasta / "dataHoraInicio", std::ios::binary);
    std::string linha;
    std::getline(inicio, linha);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    fVisao.setPainel(TVisaoPrincipal::PainelOnline, linha);
  } catch (...) {
    // The restart notice is a courtesy: the server goes on without it.
  }
  // Outside the try block, so the marker goes even when the notice failed; otherwise the next
  // ordinary start would be announced as an automatic one.
  apagar(reaberto);
}

// Writes the version file into the SISTEMA folder under DPQW, once: the marker AVISODPQW01.QD is
// created only after a successful write and skips the work from then on. An empty setting, a
// folder not found or an error leaves no marker, so the next start tries again.
void TServidorDireruzi::gravarVersaoParaSistemas() {
  if (existe(fPasta / "AVISODPQW01.QD")) return;
  try {
    TPersisteSistema sistemas;
    const std::string pasta = sistemas.getPastaSistemas();
    if (pasta.empty()) return;
    const auto local = plat::PathMapper::global().toLocal(pasta);
    std::filesystem::path sistema;
    std::error_code ec;
    // The desktop programs' folders may be spelled in any case.
    for (const auto& dpqw : std::filesystem::directory_iterator(local, ec)) {
      // The error code keeps an unreadable folder from throwing: the loop then finds nothing and
      // the method returns below. Names match in any case, so "dpqw/Sistema" is accepted, and a
      // plain file with such a name is passed over.
      if (!plat::sameText(dpqw.path().filename().string(), "DPQW") || !dpqw.is_directory(ec)) continue;
      for (const auto& s : std::filesystem::directory_iterator(dpqw.path(), ec)) {
        if (plat::sameText(s.path().filename().string(), "SISTEMA") && s.is_directory(ec)) sistema = s.path();
      }
    }
    if (sistema.empty()) return;
    if (gravarArquivoVersao(sistema)) criarVazio(fPasta / "AVISODPQW01.QD");
  } catch (...) {
    // Tried again at the next start.
  }
}

void TServidorDireruzi::executarAgendamentosAgora() { pedirEnvioImediato(*fComponentes); }

void TServidorDireruzi::pulso() {
  pulsarJanela(fPasta, plat::now(), fPulsoAvisado);
  // Many small requests (a flood without a session, say) leave free memory
  // that no large body marked for release: given back here, once a minute.
  plat::http::releaseFreeMemory();
}

void TServidorDireruzi::verificarServicoMonitoramento() {
  // The monitoring service's own file tells whether it works: written in the
  // last ten minutes means alive. There is no service manager to ask for its
  // state otherwise, so without such a file the (idempotent) start command
  // runs, as it would for a service that is not running.
  const auto arquivo = fPasta.parent_path().parent_path() / "MIQW" / "monitoramento.vorn";
  std::error_code ec;
  bool recente = false;
  if (std::filesystem::exists(arquivo, ec)) {
    const auto escrita = std::filesystem::last_write_time(arquivo, ec);
    // A file that exists but whose time cannot be read counts as recent, so the command is not run
    // on a doubt. Otherwise a file written nine minutes ago is recent and one written eleven
    // minutes ago is not.
    recente = ec || std::filesystem::file_time_type::clock::now() < escrita + std::chrono::seconds(600);
  }
  if (recente || fConfiguracao.comandoServicoMonitoramento.empty()) return;
  try {
    plat::SpawnOptions opcoes;
    opcoes.argv = fConfiguracao.comandoServicoMonitoramento;
    opcoes.output = plat::ChildOutput::Discard;
    plat::ProgramLauncher::start(opcoes).detach();
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Warning, e.what());
  }
}

// Skips only the question to the user. The flag is set before the request because podeFechar reads
// it, and podeFechar still warns the scheduler.
void TServidorDireruzi::encerrarSemPergunta() {
  fFecharSemPergunta = true;
  plat::ui::requestQuit();
}

// Returns false only when the user refuses the close. The question is left out at the end of the
// session and after encerrarSemPergunta. The session flag is kept because fechar needs it later to
// decide what to do with a failed stop.
bool TServidorDireruzi::podeFechar(bool fimSessao) {
  fFimSessao = fimSessao;
  if (!fimSessao && !fFecharSemPergunta) {
    plat::ui::MessageRequest pergunta;
    pergunta.text =
        "Se o Voduzedo VORN for fechado, as tarefas agendadas não serão executadas.\nDeseja fechá-lo mesmo assim?";
    pergunta.icon = plat::ui::Icon::Warning;
    pergunta.buttons = plat::ui::Yes | plat::ui::No;
    pergunta.defaultButton = plat::ui::Yes;
    if (plat::ui::showMessage(pergunta) != plat::ui::Yes) return false;
  }
  if (fIniciouAgendador && fComponentes && fComponentes->pararAgendador) {
    fComponentes->pararAgendador();
    passoEncerramento("agendador avisado para parar");
    // A short pause after the notice; it does not wait for, or check, that the scheduler has
    // really finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return true;
}

// May run from inside the start, when a message pump there delivers the close. The flag is
// therefore set first: iniciar and the waiting loops see it when control returns to them and go no
// further.
void TServidorDireruzi::fechar() {
  fFechado = true;
  // The timer stops before its file is deleted, since a late tick would write the file again.
  fVisao.pararTimerPulso();
  apagarPulsoJanela(fPasta);
  for (const char* nome : {"EmExecucao_gravar.txt", "EmExecucao_intermediario.txt", "EmExecucao_ler.txt"})
    apagar(fPasta / nome);
  passoEncerramento("pulsos parados e seus arquivos apagados");
  // Only the end of the session may drop a failed stop: at an ordinary close
  // it is an unexpected error, recorded by whoever called the close.
  pararDireruzi(fFimSessao);
  if (fOnline) passoEncerramento("sessões encerradas e servidor HTTP parado");
  fVisao.desmarcarExibirMensagens();
  // Empty when the start ended before the lock was tried or when another server held it; then
  // there is nothing to release.
  if (fHandleMutex) {
    fHandleMutex->unlock();
    fHandleMutex.reset();
    fVisao.processarMensagens();
    passoEncerramento("trava de instância única liberada");
  }
  // VornMonitor is among the companions, so it is ended here as well; left alive, it would restart
  // a server that was closed on purpose.
  encerrarAplicativosAuxiliares();
  encerrarClientes();
  passoEncerramento("programas companheiros desta pasta encerrados");
  apagar(fPasta / "MonitorUltimaLeitura.txt");
  // Removed at an ordinary close so that the next start writes its own time; a run that ends
  // without coming here leaves the file for the restarted server.
  apagar(fPasta / "dataHoraInicio");
  passoEncerramento("Voduzedo VORN fechado");
}
