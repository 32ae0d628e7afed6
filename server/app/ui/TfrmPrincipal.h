#pragma once
// The server's main window: the log grid, the status bar, the operator's
// menus and buttons, the start-up, heartbeat and monitoring-service timers,
// and the close. What it shows and when is decided by TServidorDireruzi; the
// window draws it.

#include <QMainWindow>
#include <atomic>
#include <filesystem>
#include <memory>

#include "server/app/TJanelaLog.h"
#include "server/app/TVisaoPrincipal.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;
class TAtalhosDesktop;
class TDMRecursosDB;
class TServidorDireruzi;
namespace plat {
class CertStore;
}

class TfrmPrincipal : public QMainWindow, public TVisaoPrincipal, public TJanelaLog {
  Q_OBJECT

 public:
  TfrmPrincipal(TDMRecursosDB& recursos, const std::filesystem::path& pastaExecutavel);
  ~TfrmPrincipal() override;

  TServidorDireruzi& servidor() { return *fServidor; }

  // The end of the session (TERM, INT, HUP or QUIT from the system): the
  // close steps without the question.
  void tratarFimSessao();

  // TVisaoPrincipal
  void logMensagem(const std::string& dataHora, const std::string& tipo, const std::string& mensagem) override;
  void setTitulo(const std::string& titulo) override;
  void setPainel(Painel painel, const std::string& texto) override;
  void habilitarMenus(bool habilitar) override;
  void processarMensagens() override;
  bool verificarBancoDados(bool manutencao) override;
  void iniciarTimerMonitoramento() override;
  void iniciarTimerPulso() override;
  void pararTimerPulso() override;
  void desmarcarExibirMensagens() override;
  TJanelaLog* janelaLog() override { return this; }

  // TJanelaLog
  bool getMostrarMensagensDebug() const override;
  bool getExibirMensagensAutomaticamente() const override;
  int getQuantidadeLinhas() const override;
  void limparGrid() override;
  bool sincronizar(const std::function<void()>& f) override;

  QTableWidget* grade() const { return sgMensagens; }

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;
  void keyReleaseEvent(QKeyEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  // The message column takes the width the date and type columns leave.
  // The systems' folder in the room its panel has (whole in the tooltip).
  void encurtarUltimoPainel();
  void ajustarColunaMensagem();
  // Runs a handler; an exception that leaves it is the program's unhandled
  // error (recorded, then the end of the program).
  template <typename F>
  void protegido(F&& f);
  void criarMenus();
  // The subsystems' entries: an entry of that text in that menu, or in one
  // of its submenus, gets the action, else a new entry is added at the
  // menu's end; each action gets this window as the parent of what it opens.
  void ligarAcoesSubsistemas();
  void btnExportaLogClick();
  // The store of the office's certificates: [CERTIFICADOS] Pasta, else the
  // "certificados" folder beside the program.
  plat::CertStore lojaCertificados();

  TDMRecursosDB& fRecursos;
  std::unique_ptr<TServidorDireruzi> fServidor;
  // The folder, client, site and help entries.
  std::unique_ptr<TAtalhosDesktop> fAtalhos;
  const bool fSemJanela;
  bool fFimSessao = false;
  bool primeiraLinhaLog = true;
  bool fFechado = false;
  bool fIniciado = false;
  std::atomic<bool> fFechando{false};
  int LarguraDaMensagem = 0;

  QWidget* Panel1;
  QPushButton* btnLimpaLog;
  QPushButton* btnExportaLog;
  QCheckBox* cbExibirMensagens;
  QPushButton* btnExecutarAgendamentosAgora;
  QTableWidget* sgMensagens;
  QLabel* paineis[4];
  QMenu* Direruzi1;
  QMenu* Funcionalidades1;
  QTimer* timerInicializacao;
  QTimer* timerInicializacaoMiqw;
  QTimer* timerUIPulse;
};
