#include "server/app/ui/TfrmPrincipal.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/ShowFile.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/CertStore.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "server/app/Costuras.h"
#include "server/app/NivelConsole.h"
#include "server/app/TAtalhosDesktop.h"
#include "server/app/TServidorDireruzi.h"
#include "server/app/ui/CosturasJanelas.h"
#include "server/app/ui/TfrmManutencaoBanco.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/ui/CertificadosMenu.h"
#include "server/core/ui/TfrmSalvarLog.h"
#include "server/core/ui/TfrmVersoes.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteSistema.h"

namespace {

// The lines of a text as the grid shows them (CR LF, LF or CR end a line).
QStringList linhas(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList l = t.split(QLatin1Char('\n'));
  if (l.size() > 1 && l.last().isEmpty()) l.removeLast();
  return l;
}

// Errors in yellow, debug lines in aqua, every line of a cell 20 pixels below
// the one before.
class DesenhoGrade : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    const auto* grade = static_cast<const QTableWidget*>(parent());
    const QTableWidgetItem* tipo = grade->item(indice.row(), 1);
    const QString t = tipo ? tipo->text() : QString();
    QColor fundo = opcao.palette.color(QPalette::Base);
    if (t.contains(QLatin1String("Erro"))) fundo = Qt::yellow;
    if (t.contains(QLatin1String("DEBUG"))) fundo = Qt::cyan;
    p->fillRect(opcao.rect, fundo);
    p->setPen(opcao.palette.color(QPalette::Text));
    int y = opcao.rect.top() + 2;
    for (const QString& linha : linhas(indice.data().toString())) {
      p->drawText(QRect(opcao.rect.left() + 2, y, opcao.rect.width() - 2, 20), Qt::AlignLeft | Qt::AlignTop, linha);
      y += 20;
    }
  }
};

int maiorLinha(const QFontMetrics& fm, const QString& texto) {
  int maior = 0;
  for (const QString& linha : linhas(texto)) maior = std::max(maior, fm.horizontalAdvance(linha));
  return maior;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

QString semAtalho(QString texto) { return texto.remove(QLatin1Char('&')); }

// The entry of that text (without its '&') in `menu` or, below it, in one of
// its submenus; null when none.
QAction* procurarEntrada(QMenu* menu, const QString& texto) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      if (QAction* entrada = procurarEntrada(a->menu(), texto)) return entrada;
    } else if (semAtalho(a->text()) == texto) {
      return a;
    }
  }
  return nullptr;
}

constexpr const char* kSemAreaDeTrabalho =
    "Indispon\u00edvel neste servidor: n\u00e3o h\u00e1 \u00e1rea de trabalho para abrir pastas, programas ou sites.";

constexpr int kLargurasPaineis[4] = {100, 100, 200, 400};

// Room the grid's delegate leaves around a cell's text.
constexpr int kMargemCelula = 8;

// The last panel (the systems' folder) takes the rest of the bar and asks
// for no width of its own: a folder longer than the room left ends in "…",
// whole in its tooltip.
constexpr int kUltimoPainel = 3;

// The status bar does not hand its panels' widths on to the window: the
// window's minimum width is made of them (with the bar's spacing, margins
// and size grip), so a window restored from maximized never squeezes one
// panel's text into the next.
void ajustarLarguraMinima(QMainWindow& janela, QLabel* const (&paineis)[4]) {
  int largura = 24;
  for (const QLabel* p : paineis) largura += p->minimumWidth() + 8;
  if (const QWidget* centro = janela.centralWidget()) largura = std::max(largura, centro->minimumSizeHint().width());
  janela.setMinimumWidth(largura);
  // Nor does it lay its panels out again when one grows: each would keep
  // its place and run into the next.
  if (QLayout* barra = janela.statusBar()->layout()) {
    barra->invalidate();
    barra->activate();
  }
}

}  // namespace

TfrmPrincipal::TfrmPrincipal(TDMRecursosDB& recursos, const std::filesystem::path& pastaExecutavel)
    : fRecursos(recursos), fSemJanela(qwvcl::ui::isWindowless()) {
  setWindowTitle(QStringLiteral("Voduzedo VORN - Inicializando"));
  auto* centro = new QWidget(this);
  auto* layout = new QVBoxLayout(centro);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(centro);
  Panel1->setFixedHeight(25);
  auto* barra = new QHBoxLayout(Panel1);
  barra->setContentsMargins(0, 0, 0, 0);
  btnLimpaLog = new QPushButton(QStringLiteral("Limpar Log"), Panel1);
  btnExportaLog = new QPushButton(QStringLiteral("Exportar Log"), Panel1);
  cbExibirMensagens = new QCheckBox(QStringLiteral("Exibir mensagens automaticamente"), Panel1);
  cbExibirMensagens->setChecked(true);
  btnExecutarAgendamentosAgora = new QPushButton(QStringLiteral("Executar agendamentos agora"), Panel1);
  // At least the designed 176 pixels, wider when the font needs it.
  btnExecutarAgendamentosAgora->setMinimumWidth(std::max(176, btnExecutarAgendamentosAgora->sizeHint().width()));
  barra->addWidget(btnLimpaLog);
  barra->addWidget(btnExportaLog);
  barra->addWidget(cbExibirMensagens);
  barra->addStretch();
  barra->addWidget(btnExecutarAgendamentosAgora);
  sgMensagens = new QTableWidget(1, 3, centro);
  sgMensagens->horizontalHeader()->setVisible(false);
  sgMensagens->verticalHeader()->setVisible(false);
  sgMensagens->horizontalHeader()->setDefaultSectionSize(140);
  sgMensagens->verticalHeader()->setDefaultSectionSize(24);
  sgMensagens->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgMensagens->setSelectionMode(QAbstractItemView::SingleSelection);
  sgMensagens->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgMensagens->setShowGrid(true);
  QFont fonte = sgMensagens->font();
  fonte.setPointSize(10);
  sgMensagens->setFont(fonte);
  sgMensagens->setItemDelegate(new DesenhoGrade(sgMensagens));
  sgMensagens->installEventFilter(this);
  for (int c = 0; c < 3; ++c) sgMensagens->setItem(0, c, new QTableWidgetItem());
  layout->addWidget(Panel1);
  layout->addWidget(sgMensagens);
  setCentralWidget(centro);

  // The designed widths are minimums: a panel grows with its text instead of
  // running into the next one.
  for (int i = 0; i < 4; ++i) {
    paineis[i] = new QLabel(this);
    paineis[i]->setMinimumWidth(i == kUltimoPainel ? 0 : kLargurasPaineis[i]);
    statusBar()->addWidget(paineis[i], i == kUltimoPainel ? 1 : 0);
  }
  paineis[kUltimoPainel]->installEventFilter(this);
  ajustarLarguraMinima(*this, paineis);
  // The size a window manager restores the maximized window to: what its
  // widgets ask for, within the screen.
  resize(std::max(minimumWidth(), sizeHint().width()), sizeHint().height());
  qwvcl::caberNaTela(*this);

  timerInicializacao = new QTimer(this);
  timerInicializacao->setInterval(100);
  timerInicializacao->setSingleShot(true);
  timerInicializacaoMiqw = new QTimer(this);
  timerInicializacaoMiqw->setInterval(600000);
  timerUIPulse = new QTimer(this);
  timerUIPulse->setInterval(60000);

  fAtalhos = std::make_unique<TAtalhosDesktop>(
      pastaExecutavel,
      // The program's one opener, which watches xdg-open's end: its success
      // says only that it started.
      [](const std::string& alvo, bool, std::function<void()> naoAbriu) {
        qwvcl::ui::showWithDesktop(alvo, std::move(naoAbriu));
      },
      [] { return TPersisteSistema().getPastaSistemas(); },
      [](const std::string& texto) { DMMensagens->inserirLogAviso(texto); });
  criarMenus();
  connect(btnLimpaLog, &QPushButton::clicked, this, [this] { limparGrid(); });
  connect(btnExportaLog, &QPushButton::clicked, this, [this] { protegido([this] { btnExportaLogClick(); }); });
  connect(btnExecutarAgendamentosAgora, &QPushButton::clicked, this,
          [this] { protegido([this] { fServidor->executarAgendamentosAgora(); }); });
  connect(timerInicializacao, &QTimer::timeout, this, [this] { protegido([this] { fServidor->iniciar(); }); });
  connect(timerInicializacaoMiqw, &QTimer::timeout, this,
          [this] { protegido([this] { fServidor->verificarServicoMonitoramento(); }); });
  connect(timerUIPulse, &QTimer::timeout, this, [this] { protegido([this] { fServidor->pulso(); }); });

  fServidor = std::make_unique<TServidorDireruzi>(*this, recursos, pastaExecutavel,
                                                  subsistemasDoProgramaComJanelas(pastaExecutavel));
  ligarAcoesSubsistemas();
  fServidor->inicializarJanela();
}

TfrmPrincipal::~TfrmPrincipal() {
  fFechando = true;
  fServidor.reset();
}

template <typename F>
void TfrmPrincipal::protegido(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    fServidor->tratarExcecao(e.what());
  } catch (...) {
    fServidor->tratarExcecao("erro desconhecido");
  }
}

void TfrmPrincipal::criarMenus() {
  Direruzi1 = menuBar()->addMenu(QStringLiteral("&Voduzedo"));
  Direruzi1->addAction(QStringLiteral("Sai&r"), this, [this] { close(); });
  // Folders, the client program and the maker's site open on the desktop;
  // without one the entries stay, greyed, and say why.
  Direruzi1->setToolTipsVisible(true);
  const std::pair<const char*, void (TAtalhosDesktop::*)()> atalhos[] = {
      {"Abrir pasta QWSFTW", &TAtalhosDesktop::abrirPastaQWSFTW},
      {"VORN Cliente", &TAtalhosDesktop::abrirVornCliente},
      {"Site QW", &TAtalhosDesktop::abrirSite}};
  for (const auto& [texto, acao] : atalhos) {
    QAction* entrada = Direruzi1->addAction(QString::fromUtf8(texto));
    if (fSemJanela) {
      entrada->setEnabled(false);
      entrada->setToolTip(QString::fromUtf8(kSemAreaDeTrabalho));
    } else {
      connect(entrada, &QAction::triggered, this,
              [this, acao = acao] { protegido([&] { (fAtalhos.get()->*acao)(); }); });
    }
  }
  // F1 anywhere in the program: the help file.
  auto* ajuda = new QShortcut(QKeySequence::HelpContents, this);
  ajuda->setContext(Qt::ApplicationShortcut);
  connect(ajuda, &QShortcut::activated, this, [this] { protegido([this] { fAtalhos->ajuda(); }); });

  Funcionalidades1 = menuBar()->addMenu(QStringLiteral("&Funcionalidades"));
  QMenu* copias = Funcionalidades1->addMenu(QStringLiteral("&Cópias de Segurança"));
  copias->addAction(QStringLiteral("Fazer cópia do VORN"), this, [this] {
    protegido([this] {
      plat::SpawnOptions opcoes;
      opcoes.argv = {(fServidor->getPastaExecutavel() / "VornBackup").string()};
      opcoes.workingDirectory = fServidor->getPastaExecutavel();
      try {
        plat::ProgramLauncher::start(opcoes).detach();
      } catch (const std::exception& e) {
        plat::ui::log(plat::ui::LogLevel::Warning, e.what());
      }
    });
  });
  // The backup history is the maintenance subsystem's window: the entry
  // gets its action when the subsystems plug in.
  copias->addAction(QStringLiteral("Restaurar Cópias"));
  Funcionalidades1->addAction(QStringLiteral("&Versões"), this, [this] {
    protegido([this] {
      TfrmVersoes versoes(this, [](const std::string& sigla) { return versaoInstaladaPorSistema(sigla); });
      versoes.exec();
    });
  });
  Funcionalidades1->addAction(QStringLiteral("Ex&portar Log"), this, [this] {
    protegido([this] {
      TfrmSalvarLog salvarLog(this);
      salvarLog.exec();
    });
  });
  Funcionalidades1->addSeparator();
  Funcionalidades1->addAction(QStringLiteral("L&istar Certificados"), this, [this] {
    protegido([this] { listarCertificadosMenu(this, lojaCertificados(), fServidor->getPastaExecutavel()); });
  });
  Funcionalidades1->addAction(QStringLiteral("Excluir Certificados Expirados"), this, [this] {
    protegido([this] { excluirCertificadosExpiradosMenu(this, lojaCertificados()); });
  });
  Funcionalidades1->addSeparator();
  Funcionalidades1->addAction(QStringLiteral("&Manutenção do Banco de Dados"), this,
                              [this] { protegido([this] { verificarBancoDados(true); }); });
  Funcionalidades1->addAction(QStringLiteral("V&erificar Conversões"));
}

void TfrmPrincipal::ligarAcoesSubsistemas() {
  for (const auto& acao : fServidor->acoesMenu()) {
    const QString titulo = QString::fromStdString(acao.menu);
    const QString texto = QString::fromStdString(acao.texto);
    QMenu* menu = nullptr;
    for (QAction* a : menuBar()->actions())
      if (a->menu() && semAtalho(a->text()) == titulo) menu = a->menu();
    if (!menu) menu = menuBar()->addMenu(titulo);
    QAction* entrada = procurarEntrada(menu, semAtalho(texto));
    if (!entrada) entrada = menu->addAction(texto);
    connect(entrada, &QAction::triggered, this, [this, executar = acao.executar] {
      protegido([&] {
        if (executar) executar(this);
      });
    });
  }
}

plat::CertStore TfrmPrincipal::lojaCertificados() {
  return plat::CertStore::ofProgram(fServidor->getPastaExecutavel());
}

void TfrmPrincipal::btnExportaLogClick() {
  const auto arquivo = fServidor->getPastaExecutavel() / "logatual.txt";
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  for (int r = 0; r < sgMensagens->rowCount(); ++r) {
    std::string linha;
    for (int c = 0; c < 3; ++c) {
      const QTableWidgetItem* item = sgMensagens->item(r, c);
      if (c > 0) linha += "|";
      linha += item ? item->text().toStdString() : std::string();
    }
    out << plat::cp1252::fromUtf8(linha) << "\r\n";
  }
  out.close();
  if (!out) {
    plat::ui::showMessage(
        {.title = "Exportar Log", .text = "Erro gravando arquivo:" + arquivo.string(), .icon = plat::ui::Icon::Error});
    return;
  }
  plat::ui::showFile(arquivo.string(), "Exportar Log");
}

void TfrmPrincipal::tratarFimSessao() {
  if (!fFechado) plat::ui::log(plat::ui::LogLevel::Info, "Sinal de término recebido: fechando o Voduzedo VORN.");
  fFimSessao = true;
  close();
}

void TfrmPrincipal::showEvent(QShowEvent* evento) {
  QMainWindow::showEvent(evento);
  // Only the first show starts the sequence.
  if (!fIniciado) {
    fIniciado = true;
    timerInicializacao->start();
  }
}

void TfrmPrincipal::closeEvent(QCloseEvent* evento) {
  // A program ending on its own (a refused start, an unexpected error) leaves
  // without the question and the close steps: nothing of the close is its own.
  if (fFechado || fServidor->encerrandoSemFechar()) {
    fFechado = true;
    evento->accept();
    return;
  }
  bool pode = false;
  protegido([&] { pode = fServidor->podeFechar(fFimSessao); });
  if (!pode) {
    fFimSessao = false;
    evento->ignore();
    return;
  }
  fFechando = true;
  protegido([this] { fServidor->fechar(); });
  fFechado = true;
  evento->accept();
  QCoreApplication::quit();
}

void TfrmPrincipal::keyReleaseEvent(QKeyEvent* evento) {
  const auto mods = evento->modifiers();
  if ((mods & Qt::ShiftModifier) && (mods & Qt::AltModifier)) {
    bool debug = fServidor->getMostrarMensagensDebug();
    if (evento->key() == Qt::Key_D) {
      debug = !debug;
      fServidor->setMostrarMensagensDebug(debug);
    }
    logMensagem(plat::dateTimeToStr(plat::now()), "------- DEBUG -------",
                debug ? "==== Mostrar mensagens de Debug. ====" : "==== Não mostrar mensagens de Debug. ====");
  }
  QMainWindow::keyReleaseEvent(evento);
}

void TfrmPrincipal::resizeEvent(QResizeEvent* evento) {
  QMainWindow::resizeEvent(evento);
  ajustarColunaMensagem();
}

bool TfrmPrincipal::eventFilter(QObject* alvo, QEvent* evento) {
  // The grid gets its width after the window's own resize.
  if (alvo == sgMensagens && evento->type() == QEvent::Resize) ajustarColunaMensagem();
  if (alvo == paineis[kUltimoPainel] && evento->type() == QEvent::Resize) encurtarUltimoPainel();
  return QMainWindow::eventFilter(alvo, evento);
}

void TfrmPrincipal::ajustarColunaMensagem() {
  // The message column takes what the date and type columns leave.
  LarguraDaMensagem = sgMensagens->width() - 40 - sgMensagens->columnWidth(0) - sgMensagens->columnWidth(1);
  if (LarguraDaMensagem > 0) sgMensagens->setColumnWidth(2, LarguraDaMensagem);
}

void TfrmPrincipal::logMensagem(const std::string& dataHora, const std::string& tipo, const std::string& mensagem) {
  // Nobody sees a window on the offscreen platform: the rows go to the
  // program's log as well.
  if (fSemJanela) plat::ui::log(nivelConsole(tipo), dataHora + " " + plat::trim(tipo) + " " + mensagem);
  if (!primeiraLinhaLog) sgMensagens->setRowCount(sgMensagens->rowCount() + 1);
  primeiraLinhaLog = false;
  const int linha = sgMensagens->rowCount() - 1;
  const QString textos[3] = {q(dataHora), q(tipo), q(mensagem)};
  for (int c = 0; c < 3; ++c) {
    QTableWidgetItem* item = sgMensagens->item(linha, c);
    if (item == nullptr) {
      item = new QTableWidgetItem();
      sgMensagens->setItem(linha, c, item);
    }
    item->setText(textos[c]);
  }
  // A line longer than the message column ends where the column does: the
  // whole text is the cell's tooltip.
  sgMensagens->item(linha, 2)->setToolTip(textos[2]);
  // The date and the type are never cut: their columns grow to the widest.
  bool alargou = false;
  for (int c = 0; c < 2; ++c) {
    const int necessaria = maiorLinha(sgMensagens->fontMetrics(), textos[c].trimmed()) + kMargemCelula;
    if (necessaria > sgMensagens->columnWidth(c)) {
      sgMensagens->setColumnWidth(c, necessaria);
      alargou = true;
    }
  }
  if (alargou) ajustarColunaMensagem();
  const int n = std::max<int>(1, static_cast<int>(linhas(textos[2]).size()));
  sgMensagens->setRowHeight(linha, n * 24);
  if (cbExibirMensagens->isChecked()) {
    sgMensagens->selectRow(linha);
    sgMensagens->scrollToItem(sgMensagens->item(linha, 0));
  }
}

void TfrmPrincipal::limparGrid() {
  sgMensagens->setRowCount(1);
  for (int c = 0; c < 3; ++c) {
    if (QTableWidgetItem* item = sgMensagens->item(0, c)) item->setText(QString());
  }
  sgMensagens->setRowHeight(0, 24);
  primeiraLinhaLog = true;
}

void TfrmPrincipal::setTitulo(const std::string& titulo) {
  // The title tells the state (online, stopped at the start-up): without a
  // window the program's log tells it instead.
  if (fSemJanela && q(titulo) != windowTitle())
    plat::ui::log(titulo.find("Erro") != std::string::npos ? plat::ui::LogLevel::Error : plat::ui::LogLevel::Info,
                  "Estado: " + titulo);
  setWindowTitle(q(titulo));
}

void TfrmPrincipal::setPainel(Painel painel, const std::string& texto) {
  QLabel* p = paineis[painel];
  p->setText(q(texto));
  const int precisa = p->fontMetrics().horizontalAdvance(p->text()) + kMargemCelula;
  if (painel == kUltimoPainel) {
    p->setToolTip(q(texto));
    encurtarUltimoPainel();
  } else {
    p->setMinimumWidth(std::max(kLargurasPaineis[painel], precisa));
  }
  ajustarLarguraMinima(*this, paineis);
}

void TfrmPrincipal::encurtarUltimoPainel() {
  QLabel* p = paineis[kUltimoPainel];
  const QString inteiro = p->toolTip();
  const QString mostrado =
      p->fontMetrics().elidedText(inteiro, Qt::ElideMiddle, std::max(0, p->contentsRect().width() - kMargemCelula));
  if (p->text() != mostrado) p->setText(mostrado);
}

void TfrmPrincipal::habilitarMenus(bool habilitar) {
  Direruzi1->setEnabled(habilitar);
  Direruzi1->menuAction()->setEnabled(habilitar);
  Funcionalidades1->setEnabled(habilitar);
  Funcionalidades1->menuAction()->setEnabled(habilitar);
  btnLimpaLog->setEnabled(habilitar);
  btnExportaLog->setEnabled(habilitar);
  btnExecutarAgendamentosAgora->setEnabled(habilitar);
}

void TfrmPrincipal::processarMensagens() { QCoreApplication::processEvents(); }

bool TfrmPrincipal::verificarBancoDados(bool manutencao) {
  TfrmManutencaoBanco janela(fRecursos.getBancoDados(), this);
  if (manutencao) janela.habilitarManutencao();
  janela.exec();
  return janela.sucesso() || manutencao;
}

void TfrmPrincipal::iniciarTimerMonitoramento() { timerInicializacaoMiqw->start(); }
void TfrmPrincipal::iniciarTimerPulso() { timerUIPulse->start(); }
void TfrmPrincipal::pararTimerPulso() { timerUIPulse->stop(); }
void TfrmPrincipal::desmarcarExibirMensagens() { cbExibirMensagens->setChecked(false); }

bool TfrmPrincipal::getMostrarMensagensDebug() const { return fServidor->getMostrarMensagensDebug(); }
bool TfrmPrincipal::getExibirMensagensAutomaticamente() const { return cbExibirMensagens->isChecked(); }
int TfrmPrincipal::getQuantidadeLinhas() const { return sgMensagens->rowCount(); }

bool TfrmPrincipal::sincronizar(const std::function<void()>& f) {
  if (fFechando) return false;
  // The call waits for the main thread, but gives up once the window closes:
  // the main thread may be joining the caller then, and a plain blocking call
  // would never return.
  struct Estado {
    std::mutex m;
    std::condition_variable cv;
    bool feito = false;
    bool cancelado = false;
  };
  auto estado = std::make_shared<Estado>();
  QMetaObject::invokeMethod(
      this,
      [this, estado, f] {
        // Held while f runs: a caller that gives up meanwhile waits for it,
        // so f never outlives what it refers to.
        std::lock_guard trava(estado->m);
        if (estado->cancelado) return;
        protegido(f);
        estado->feito = true;
        estado->cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock trava(estado->m);
  while (!estado->feito) {
    if (fFechando) {
      estado->cancelado = true;
      return false;
    }
    estado->cv.wait_for(trava, std::chrono::milliseconds(100));
  }
  return true;
}
