#include "server/persistence/TDMMensagens.h"

#include <condition_variable>
#include <deque>

#include "platform/base/DateTime.h"
#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "server/model/TLog.h"
#include "server/model/TMensagem.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDebug.h"
#include "server/persistence/TPersisteLog.h"
#include "server/persistence/TPersisteMensagem.h"

// One record of a call: a log line or a message, numbered in the order the
// process made them, so records that waited in two services still go out in
// that order.
struct TRegistroPendente {
  uint64_t ordem = 0;
  std::unique_ptr<TLog> log;
  std::unique_ptr<TMensagem> mensagem;
  // Taken before the first try and kept for the next ones: a try whose
  // commit went through but whose answer was lost is not stored twice.
  int64_t id = 0;
};

struct TRegistrosPendentes {
  std::deque<TRegistroPendente> itens;
};

constinit TAcessoDMMensagens DMMensagens;

namespace {

constexpr int kLogErro = 10001;
constexpr int kLogAviso = 10002;
constexpr int kLogDebug = 10999;

std::atomic<uint64_t> proximaOrdem{1};

// Which service DMMensagens stands for, and the calls in progress through it.
struct Publicacao {
  std::mutex trava;
  std::condition_variable livre;
  TDMMensagens* servico = nullptr;
};

Publicacao& publicacao() {
  static Publicacao p;
  return p;
}

TRegistroPendente novoLog(const std::string& mensagem, int tipoLog) {
  TRegistroPendente r;
  r.ordem = proximaOrdem.fetch_add(1);
  r.log = std::make_unique<TLog>();
  r.log->setDataHora(plat::now());
  r.log->setTipo(tipoLog);
  r.log->setMensagem(mensagem);
  return r;
}

// As the programs wrote it themselves before the service took it over, also
// with an empty title.
std::string linhaDaMensagem(const std::string& titulo, const std::string& mensagem) { return titulo + ": " + mensagem; }

// A message kept for later must not depend on the caller's object.
std::unique_ptr<TMensagem> copiaDaMensagem(const TMensagem& m) {
  auto c = std::make_unique<TMensagem>();
  c->setId(m.getId());
  c->getSistemaDestino().setSigla(m.getSistemaDestino().getSigla());
  c->getSistemaOrigem().setSigla(m.getSistemaOrigem().getSigla());
  c->setCpfCnpj(m.getCpfCnpj());
  c->setData(m.getData());
  c->setHora(m.getHora());
  c->setTipo(m.getTipo());
  c->setTitulo(m.getTitulo());
  c->setMensagem(m.getMensagem());
  c->setIdentificador(m.getIdentificador());
  c->setOperacao(m.getOperacao());
  c->setNumeroDocumento(m.getNumeroDocumento());
  c->setLinha(m.getLinha());
  c->setRegistro(m.getRegistro());
  c->setCampo(m.getCampo());
  c->setLancamento(m.getLancamento());
  c->setNomeEmpresa(m.getNomeEmpresa());
  c->setVisualizada(m.getVisualizada());
  c->setNotificada(m.getNotificada());
  return c;
}

}  // namespace

TDMMensagens::TDMMensagens()
    : comBanco(true),
      persisteMensagem(std::make_unique<TPersisteMensagem>()),
      persisteLog(std::make_unique<TPersisteLog>()),
      guardados(std::make_unique<TRegistrosPendentes>()) {
  // Every write of the process goes through these two objects, one at a time:
  // each keeps its connection instead of taking one from the pool per line.
  persisteMensagem->setManterConexao(true);
  persisteLog->setManterConexao(true);
  Publicacao& p = publicacao();
  std::lock_guard trava(p.trava);
  if (p.servico == nullptr) p.servico = this;
}

TDMMensagens::TDMMensagens(Reserva) : comBanco(false), guardados(std::make_unique<TRegistrosPendentes>()) {}

TDMMensagens::~TDMMensagens() {
  if (!comBanco) return;
  {
    Publicacao& p = publicacao();
    std::unique_lock trava(p.trava);
    if (p.servico == this) p.servico = nullptr;
    p.livre.wait(trava, [this] { return usosPeloGlobal == 0; });
  }
  // What never reached the database waits in the fallback for the next
  // service, in the order it was made.
  std::scoped_lock travas(filaDasMensagens, reserva().filaDasMensagens);
  auto& destino = reserva().guardados->itens;
  for (auto& r : guardados->itens) {
    auto pos = destino.begin();
    while (pos != destino.end() && pos->ordem < r.ordem) ++pos;
    destino.insert(pos, std::move(r));
  }
  while (destino.size() > kMaxPendentes) {
    destino.pop_front();
    ++reserva().descartadosDesdeUltimaGravacao;
  }
  reserva().descartadosDesdeUltimaGravacao += descartadosDesdeUltimaGravacao;
}

TDMMensagens& TDMMensagens::reserva() {
  // Built at its first use, never by a static initialiser.
  static TDMMensagens servico{Reserva{}};
  return servico;
}

void TDMMensagens::guardar(TRegistrosPendentes& registros) {
  for (auto& r : registros.itens) {
    guardados->itens.push_back(std::move(r));
    if (guardados->itens.size() > kMaxPendentes) {
      guardados->itens.pop_front();
      if (descartadosDesdeUltimaGravacao++ == 0)
        mostrar(plat::ui::LogLevel::Warning,
                "O banco de dados continua indisponível: as mensagens mais antigas à espera dele são descartadas.");
    }
  }
  registros.itens.clear();
}

void TDMMensagens::trazerDaReserva() {
  TDMMensagens& r = reserva();
  std::lock_guard trava(r.filaDasMensagens);
  if (r.guardados->itens.empty() && r.descartadosDesdeUltimaGravacao == 0) return;
  // The fallback's records were made before this service's first try, or
  // while it was failing too: merged by their order.
  TRegistrosPendentes juntos;
  auto& a = r.guardados->itens;
  auto& b = guardados->itens;
  while (!a.empty() || !b.empty()) {
    auto& origem = b.empty() || (!a.empty() && a.front().ordem < b.front().ordem) ? a : b;
    juntos.itens.push_back(std::move(origem.front()));
    origem.pop_front();
  }
  descartadosDesdeUltimaGravacao += r.descartadosDesdeUltimaGravacao;
  r.descartadosDesdeUltimaGravacao = 0;
  // Each side kept within the limit; together they are about to be written.
  b = std::move(juntos.itens);
}

bool TDMMensagens::gravarPendentes() {
  trazerDaReserva();
  auto& itens = guardados->itens;
  if (descartadosDesdeUltimaGravacao != 0) {
    // Said where the dropped lines would have been: before the oldest kept.
    auto aviso = novoLog(std::to_string(descartadosDesdeUltimaGravacao) +
                             " mensagens foram descartadas enquanto o banco de dados esteve indisponível.",
                         kLogAviso);
    aviso.ordem = 0;
    itens.push_front(std::move(aviso));
    descartadosDesdeUltimaGravacao = 0;
  }
  while (!itens.empty()) {
    TRegistroPendente& r = itens.front();
    if (!plat::db::isDefined("pg_qw")) return false;
    try {
      if (r.log) {
        if (r.id == 0) r.id = persisteLog->reservarId();
        persisteLog->inserirComId(r.id, *r.log);
        setNovaMensagemNoLog();
      } else {
        persisteMensagem->inserirMensagemUmaVez(r.id, *r.mensagem);
      }
    } catch (const plat::db::DatabaseError& e) {
      // The connection layer and the program's own watch say why the
      // database is away; the kept lines say what waits for it.
      if (falhaPassageira(e)) return false;
      avisarRecusa(r, e.what());
    } catch (const std::exception& e) {
      // Only a definition taken away meanwhile is worth a second try.
      if (!plat::db::isDefined("pg_qw")) return false;
      avisarRecusa(r, e.what());
    }
    itens.pop_front();
  }
  return true;
}

void TDMMensagens::avisarRecusa(const TRegistroPendente& r, const std::string& causa) {
  const std::string linha =
      r.log ? r.log->getMensagem() : linhaDaMensagem(r.mensagem->getTitulo(), r.mensagem->getMensagem());
  mostrar(plat::ui::LogLevel::Error, "O banco de dados recusou a linha \"" + linha + "\": " + causa);
}

void TDMMensagens::mostrar(plat::ui::LogLevel nivel, std::string linha) {
  aMostrar.emplace_back(nivel, std::move(linha));
}

void TDMMensagens::entregar(TRegistrosPendentes novos, const std::string& linha, plat::ui::LogLevel nivel,
                            bool jaMostrada) {
  std::vector<std::pair<plat::ui::LogLevel, std::string>> linhas;
  {
    std::lock_guard trava(filaDasMensagens);
    // The kept records go first, so that the new ones never push out one
    // the database is about to take.
    const bool gravou = comBanco && gravarPendentes();
    guardar(novos);
    // A record of this call still kept: the program's log shows its line.
    if ((!gravou || !gravarPendentes()) && !jaMostrada) mostrar(nivel, linha);
    linhas.swap(aMostrar);
  }
  // Outside the lock: a log sink may be slow, or write here itself.
  for (const auto& [n, texto] : linhas) plat::ui::log(n, texto);
}

void TDMMensagens::gravarLog(const std::string& mensagem, int tipoLog, bool jaMostrada) {
  // A log line consumes the thread's pending log folder without showing it.
  TContextoTarefa::atual().diretorioAtualLog.clear();
  TRegistrosPendentes registros;
  registros.itens.push_back(novoLog(mensagem, tipoLog));
  const auto nivel = tipoLog == kLogErro    ? plat::ui::LogLevel::Error
                     : tipoLog == kLogDebug ? plat::ui::LogLevel::Debug
                                            : plat::ui::LogLevel::Warning;
  entregar(std::move(registros), mensagem, nivel, jaMostrada);
}

void TDMMensagens::gravarMensagem(int tipoMensagem, int tipoLog, const std::string& mensagem, const std::string& titulo,
                                  bool comEmpresa, RegraDiretorio regra, const std::string& diretorio) {
  TRegistrosPendentes registros;
  registros.itens.push_back(novoLog(mensagem, tipoLog));
  TContextoTarefa& contexto = TContextoTarefa::atual();
  contexto.diretorioAtualLog.clear();

  TRegistroPendente r;
  r.ordem = proximaOrdem.fetch_add(1);
  r.mensagem = std::make_unique<TMensagem>();
  TMensagem& m = *r.mensagem;
  m.setTipo(tipoMensagem);
  m.setOperacao(tovnOutros);
  m.setData(plat::today());
  m.setHora(plat::timeOf(plat::now()));
  m.setTitulo(titulo);
  if (comEmpresa) {
    m.setNomeEmpresa(contexto.nomeEmpresa);
    m.setCpfCnpj(contexto.cpfCnpj);
  }
  std::string pasta = contexto.diretorioAtual;
  if (!diretorio.empty() && regra == RegraDiretorio::ExplicitoMostra) pasta = diretorio;
  if (!diretorio.empty() && regra == RegraDiretorio::ExplicitoOculta) pasta.clear();
  if (!contexto.diretorioAtual.empty()) {
    contexto.diretorioAtual.clear();
    contexto.diretorioAtualLog.clear();
  }
  m.setMensagem(pasta.empty() ? mensagem : "Diretório: " + pasta + "\n" + mensagem);
  registros.itens.push_back(std::move(r));
  const auto nivel = tipoLog == kLogErro ? plat::ui::LogLevel::Error : plat::ui::LogLevel::Info;
  entregar(std::move(registros), linhaDaMensagem(titulo, mensagem), nivel);
}

void TDMMensagens::inserirMsgErro(const std::string& mensagem, const std::string& titulo,
                                  const std::string& Diretorio) {
  gravarMensagem(10002, kLogErro, mensagem, titulo, true, RegraDiretorio::ExplicitoMostra, Diretorio);
}

void TDMMensagens::inserirMsgErroCertificado(const std::string& mensagem, const std::string& titulo) {
  gravarMensagem(10007, kLogErro, mensagem, titulo, true, RegraDiretorio::SoPendente, {});
}

void TDMMensagens::inserirMsgInformacao(const std::string& mensagem, const std::string& titulo) {
  gravarMensagem(10004, kLogAviso, mensagem, titulo, false, RegraDiretorio::SoPendente, {});
}

void TDMMensagens::inserirMsgSucesso(const std::string& mensagem, const std::string& titulo,
                                     const std::string& Diretorio) {
  gravarMensagem(10003, kLogAviso, mensagem, titulo, true, RegraDiretorio::ExplicitoOculta, Diretorio);
}

void TDMMensagens::inserirLogAviso(const std::string& mensagem, bool jaMostrada) {
  gravarLog(mensagem, kLogAviso, jaMostrada);
}

void TDMMensagens::inserirLogDebug(const std::string& mensagem) { gravarLog(mensagem, kLogDebug); }

void TDMMensagens::inserirLogInicioTarefa(const std::string& descricao, int etapa) {
  inserirLogAviso("A tarefa '" + descricao + "' etapa " + std::to_string(etapa) + " foi iniciada.");
}

void TDMMensagens::inserirLogFimTarefa(const std::string& descricao, int etapa) {
  inserirLogAviso("A etapa " + std::to_string(etapa) + " da tarefa '" + descricao + "' foi finalizada.");
}

void TDMMensagens::inserirMensagem(const TMensagem& mensagem) {
  TRegistrosPendentes registros;
  TRegistroPendente r;
  r.ordem = proximaOrdem.fetch_add(1);
  r.mensagem = copiaDaMensagem(mensagem);
  registros.itens.push_back(std::move(r));
  // A ready message leaves the thread's pending folders alone.
  registros.itens.push_back(novoLog(mensagem.getMensagem(), kLogAviso));
  const int tipo = mensagem.getTipo();
  const auto nivel = tipo == 10002 || tipo == 10007 ? plat::ui::LogLevel::Error : plat::ui::LogLevel::Info;
  entregar(std::move(registros), linhaDaMensagem(mensagem.getTitulo(), mensagem.getMensagem()), nivel);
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

std::size_t TDMMensagens::pendentes() {
  std::lock_guard trava(filaDasMensagens);
  return guardados->itens.size();
}

std::size_t TDMMensagens::descartados() {
  std::lock_guard trava(filaDasMensagens);
  return descartadosDesdeUltimaGravacao;
}

TAcessoDMMensagens::Uso TAcessoDMMensagens::operator->() const {
  Publicacao& p = publicacao();
  {
    std::lock_guard trava(p.trava);
    if (p.servico != nullptr) {
      ++p.servico->usosPeloGlobal;
      return Uso(p.servico, true);
    }
  }
  return Uso(&TDMMensagens::reserva(), false);
}

TAcessoDMMensagens::Uso::~Uso() {
  if (!publicado_) return;
  Publicacao& p = publicacao();
  std::lock_guard trava(p.trava);
  // Notified under the lock: the destructor waiting for it cannot return
  // (and free the service) before this is done.
  if (--servico_->usosPeloGlobal == 0) p.livre.notify_all();
}

bool TAcessoDMMensagens::semServico() const {
  Publicacao& p = publicacao();
  std::lock_guard trava(p.trava);
  return p.servico == nullptr;
}
