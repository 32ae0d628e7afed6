#include "server/persistence/TDMMensagens.h"

#include "platform/base/DateTime.h"
#include "server/model/TLog.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDebug.h"
#include "server/persistence/TPersisteLog.h"
#include "server/persistence/TPersisteMensagem.h"

TDMMensagens* DMMensagens = nullptr;

namespace {

constexpr int kLogErro = 10001;
constexpr int kLogAviso = 10002;
constexpr int kLogDebug = 10999;

std::unique_ptr<TMensagem> novoModelo(TipoMensagemVN tipo) {
  auto mensagem = std::make_unique<TMensagem>();
  mensagem->setTipo(tipo);
  mensagem->setOperacao(tovnOutros);
  return mensagem;
}

}  // namespace

TDMMensagens::TDMMensagens()
    : persisteMensagem(std::make_unique<TPersisteMensagem>()),
      persisteLog(std::make_unique<TPersisteLog>()),
      log(std::make_unique<TLog>()),
      mensagemErro(novoModelo(10002)),
      mensagemErroCertificado(novoModelo(10007)),
      mensagemInfo(novoModelo(10004)),
      mensagemSucesso(novoModelo(10003)) {
  // Every write of the process goes through these two objects, one at a time:
  // each keeps its connection instead of taking one from the pool per line.
  persisteMensagem->setManterConexao(true);
  persisteLog->setManterConexao(true);
  if (DMMensagens == nullptr) DMMensagens = this;
}

TDMMensagens::~TDMMensagens() {
  if (DMMensagens == this) DMMensagens = nullptr;
}

void TDMMensagens::gravarLog(const std::string& mensagem, int tipoLog) {
  log->setDataHora(plat::now());
  log->setTipo(tipoLog);
  // A log line consumes the thread's pending log folder without showing it.
  TContextoTarefa::atual().diretorioAtualLog.clear();
  log->setMensagem(mensagem);
  persisteLog->inserir(*log);
  setNovaMensagemNoLog();
}

void TDMMensagens::gravarMensagem(TMensagem& modelo, int tipoLog, const std::string& mensagem,
                                  const std::string& titulo, bool comEmpresa, RegraDiretorio regra,
                                  const std::string& diretorio) {
  std::lock_guard trava(filaDasMensagens);
  gravarLog(mensagem, tipoLog);

  modelo.setData(plat::today());
  modelo.setHora(plat::timeOf(plat::now()));
  modelo.setTitulo(titulo);
  TContextoTarefa& contexto = TContextoTarefa::atual();
  if (comEmpresa) {
    modelo.setNomeEmpresa(contexto.nomeEmpresa);
    modelo.setCpfCnpj(contexto.cpfCnpj);
  }
  std::string pasta = contexto.diretorioAtual;
  if (!diretorio.empty() && regra == RegraDiretorio::ExplicitoMostra) pasta = diretorio;
  if (!diretorio.empty() && regra == RegraDiretorio::ExplicitoOculta) pasta.clear();
  if (!contexto.diretorioAtual.empty()) {
    contexto.diretorioAtual.clear();
    contexto.diretorioAtualLog.clear();
  }
  modelo.setMensagem(pasta.empty() ? mensagem : "Diretório: " + pasta + "\n" + mensagem);
  persisteMensagem->inserirMensagem(modelo);
}

void TDMMensagens::inserirMsgErro(const std::string& mensagem, const std::string& titulo,
                                  const std::string& Diretorio) {
  gravarMensagem(*mensagemErro, kLogErro, mensagem, titulo, true, RegraDiretorio::ExplicitoMostra, Diretorio);
}

void TDMMensagens::inserirMsgErroCertificado(const std::string& mensagem, const std::string& titulo) {
  gravarMensagem(*mensagemErroCertificado, kLogErro, mensagem, titulo, true, RegraDiretorio::SoPendente, {});
}

void TDMMensagens::inserirMsgInformacao(const std::string& mensagem, const std::string& titulo) {
  gravarMensagem(*mensagemInfo, kLogAviso, mensagem, titulo, false, RegraDiretorio::SoPendente, {});
}

void TDMMensagens::inserirMsgSucesso(const std::string& mensagem, const std::string& titulo,
                                     const std::string& Diretorio) {
  gravarMensagem(*mensagemSucesso, kLogAviso, mensagem, titulo, true, RegraDiretorio::ExplicitoOculta, Diretorio);
}

void TDMMensagens::inserirLogAviso(const std::string& mensagem) {
  std::lock_guard trava(filaDasMensagens);
  gravarLog(mensagem, kLogAviso);
}

void TDMMensagens::inserirLogDebug(const std::string& mensagem) {
  std::lock_guard trava(filaDasMensagens);
  gravarLog(mensagem, kLogDebug);
}

void TDMMensagens::inserirLogInicioTarefa(const std::string& descricao, int etapa) {
  inserirLogAviso("A tarefa '" + descricao + "' etapa " + std::to_string(etapa) + " foi iniciada.");
}

void TDMMensagens::inserirLogFimTarefa(const std::string& descricao, int etapa) {
  inserirLogAviso("A etapa " + std::to_string(etapa) + " da tarefa '" + descricao + "' foi finalizada.");
}

void TDMMensagens::inserirMensagem(const TMensagem& mensagem) {
  std::lock_guard trava(filaDasMensagens);
  persisteMensagem->inserirMensagem(mensagem);
  gravarLog(mensagem.getMensagem(), kLogAviso);
}

void TDMMensagens::inserirLogDebugServicoSat(const std::string& mensagem) {
  TContextoTarefa& contexto = TContextoTarefa::atual();
  const std::string pasta = std::move(contexto.diretorioAtualLog);
  contexto.diretorioAtualLog.clear();
  if (Debug == nullptr) return;
  if (!pasta.empty()) Debug->gravarLinha("Diretorio Atual: " + pasta);
  Debug->gravarLinha(mensagem);
}

void TDMMensagens::inserirLogNoArqDebug(const std::string& mensagem) {
  if (Debug != nullptr) Debug->gravarLinha(mensagem);
}

void TDMMensagens::atualizarDadosEmpresa(const std::string& Nome, const std::string& Inscricao) {
  TContextoTarefa& contexto = TContextoTarefa::atual();
  contexto.nomeEmpresa = Nome;
  contexto.cpfCnpj = Inscricao;
}

void TDMMensagens::setDiretorioAtual(const std::string& Diretorio) {
  TContextoTarefa& contexto = TContextoTarefa::atual();
  contexto.diretorioAtual = Diretorio;
  contexto.diretorioAtualLog = Diretorio;
}

bool TDMMensagens::getNovaMensagemNoLog() {
  std::lock_guard trava(filaNovaMensagem);
  const bool havia = novaMensagemNoLog;
  novaMensagemNoLog = false;
  return havia;
}

void TDMMensagens::setNovaMensagemNoLog() {
  std::lock_guard trava(filaNovaMensagem);
  novaMensagemNoLog = true;
}

void TDMMensagens::setWSAtivo(bool Ativo) { webServiceAtivoAtomic.exchange(Ativo ? 1 : 0); }

bool TDMMensagens::getWSAtivo() const { return webServiceAtivoAtomic.load() != 0; }

void TDMMensagens::setMemoLog(QObject* memo, bool janelaPrincipalVisivel) {
  std::lock_guard trava(filaDasMensagens);
  memoMensagens = memo;
  memoMensagensVisivel = janelaPrincipalVisivel;
}

QObject* TDMMensagens::getMemoLog() {
  std::lock_guard trava(filaDasMensagens);
  return memoMensagens;
}

bool TDMMensagens::getMemoMensagensVisivel() {
  std::lock_guard trava(filaDasMensagens);
  return memoMensagensVisivel;
}
