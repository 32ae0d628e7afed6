/*
 * Opens the chosen archive and restores it through TQWBStudio, lending the engine windows for
 * progress and for the choice of group. abrir() checks the file, configures a new engine, fills
 * the lists and only then shows the destination box; executar() gathers the request, has it
 * checked and confirmed, and starts the restore on that same engine. The two share copia, sigla
 * and pastaAtual with the base dialog, so opening has to succeed before executing. The button
 * handlers turn refusals into messages and move the focus to the field concerned.
 */
#include "server/tasks/maintenance/ui/TDPRestorStudio.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/base/UiHooks.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "server/core/ui/TEvolucaoBase1.h"
#include "server/core/ui/TfrmSelecionaGrupo.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/tasks/maintenance/RestauracaoCopias.h"
#include "server/tasks/maintenance/TQWBStudio.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The engine's progress in the server's progress window, whose modal loop
// runs the work.
class TProgressoJanela final : public TProgressoQWB {
 public:
  explicit TProgressoJanela(QWidget* dono) : dono_(dono) {}

  void executar(const std::string& titulo, const std::string& texto, const std::function<void()>& trabalho) override {
    TEvolucaoBase1 janela(dono_);
    janela_ = &janela;
    // Clears janela_ however the function ends, even by exception. Declared after janela, it is
    // destroyed first, so the pointer never outlives the window.
    struct Soltar {
      TEvolucaoBase1*& j;
      ~Soltar() { j = nullptr; }
    } soltar{janela_};
    janela.Timer1OnTimer = [&] {
      // Stopped before the work starts: avancar() processes events, and a timer still running
      // could start the work a second time.
      janela.pararTemporizador();
      trabalho();
      janela.close();
    };
    janela.exibir(titulo, texto);
  }
  void iniciar(const std::string& titulo, const std::string& texto, int64_t passos) override {
    // Outside executar() there is no window, and progress is dropped.
    if (!janela_) return;
    // The gauge counts in int: large step counts are scaled down.
    escala_ = 1;
    while (passos / escala_ > 1000000) escala_ *= 10;
    acumulado_ = 0;
    janela_->iniciar(titulo, texto);
    // With 25,000,000 steps the scale goes from 1 to 10 to 100, and the gauge gets 250,000 steps.
    janela_->setTotalPassos(static_cast<int>(passos / escala_));
  }
  bool avancar(int64_t passos) override {
    // True means carry on, so work without a window is not interrupted.
    if (!janela_) return true;
    acumulado_ += passos;
    if (acumulado_ >= escala_) {
      janela_->avancarPassos(static_cast<int>(acumulado_ / escala_));
      // The remainder waits for the next call: at scale 100, 250 steps move the gauge by 2 and
      // leave 50.
      acumulado_ %= escala_;
    }
    // The work holds the window's event loop, so without this the window could neither repaint nor
    // receive the request to stop.
    QCoreApplication::processEvents();
    return !janela_->interrupcaoSolicitada();
  }
  void mostrarTexto(const std::string& texto) override {
    if (janela_) janela_->Label5->setText(q(texto));
  }
  // Nothing to do: executar() closes the window when the work returns.
  void fechar(const std::string&) override {}
  bool interrompido() const override { return janela_ && janela_->interrupcaoSolicitada(); }

 private:
  QWidget* dono_;
  TEvolucaoBase1* janela_ = nullptr;
  int64_t escala_ = 1;
  int64_t acumulado_ = 0;
};

// The choice among an archive's work groups in the group window.
class TEscolhaGrupoJanela final : public TEscolhaGrupoQWB {
 public:
  explicit TEscolhaGrupoJanela(QWidget* dono) : dono_(dono) {}
  std::string escolher(const std::vector<std::string>& grupos) override {
    TfrmSelecionaGrupo janela(dono_);
    for (const auto& g : grupos) janela.lbListaBases->addItem(q(g));
    if (janela.lbListaBases->count() > 0) janela.lbListaBases->setCurrentRow(0);
    // Nobody can choose without a screen: no group.
    if (qwvcl::ui::isWindowless()) return {};
    janela.exec();
    return janela.grupoSelecionado;
  }

 private:
  QWidget* dono_;
};

}  // namespace

TDPRestorStudio::TDPRestorStudio(QWidget* owner) : TDPRestor1(owner) {
  cbGrupos = new QComboBox(gbDestino);
  auto* rotulo = new QLabel(QStringLiteral("Grupo de trabalho &existente"), gbDestino);
  rotulo->setBuddy(cbGrupos);
  // Relies on the base constructor having given gbDestino a grid with rows 0 and 1 in use; the
  // group choice goes in row 2.
  auto* destino = static_cast<QGridLayout*>(gbDestino->layout());
  destino->addWidget(rotulo, 2, 0);
  destino->addWidget(cbGrupos, 2, 1);
  btExecutar->setDefault(true);
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // Fires once per showing. When a file name was set beforehand, the dialog opens it by itself
    // once it is on screen.
    Timer1->stop();
    if (ArquivoRestaurar.empty()) return;
    cbOrigem->setCurrentText(q(ArquivoRestaurar));
    btnAbrirClick();
  });
  // At most one of the two names a destination.
  connect(cbGrupos, &QComboBox::currentIndexChanged, this, [this](int indice) {
    // Row 0 counts as no existing group, as it does in executar().
    if (indice > 0) edNovoGrupo->clear();
  });
  // textEdited comes only from the user's typing, not from clear(), so the two handlers do not set
  // each other off.
  connect(edNovoGrupo, &QLineEdit::textEdited, this, [this](const QString& texto) {
    if (!texto.isEmpty()) cbGrupos->setCurrentIndex(0);
  });
}

TDPRestorStudio::~TDPRestorStudio() = default;

void TDPRestorStudio::showEvent(QShowEvent* event) {
  TDPRestor1::showEvent(event);
  Timer1->start();
}

std::string TDPRestorStudio::pastaSistemas() {
  std::string pasta = TPersisteSistema().getPastaSistemas();
  // Callers append folder names directly: "C:\SIS" becomes "C:\SIS\", and with sigla EFQW
  // pastaSistema() gives "C:\SIS\EFQW\".
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta;
}

std::string TDPRestorStudio::pastaSistema() const { return pastaSistemas() + sigla + "\\"; }

void TDPRestorStudio::btnAbrirClick() {
  try {
    abrir();
  } catch (const restauracao::ErroRestauracao& e) {
    mostrarErro(e.what(), cbOrigem);
  } catch (const std::exception& e) {
    // The failure may come halfway through opening, so the lists, the label and the engine are all
    // dropped together.
    esvaziarListas();
    lbSelecionaArquivos->clear();
    copia.reset();
    mostrarErro(e.what(), cbOrigem);
  }
}

void TDPRestorStudio::abrir() {
  const std::string arquivo = cbOrigem->currentText().toStdString();
  // Checked before copia is replaced. The sigla it returns has to be stored first, because
  // pastaSistema() below builds the path from it.
  sigla = restauracao::validarArquivo(arquivo, sigla);
  copia = std::make_unique<TQWBStudio>();
  // The windows and folders are all set before carregarArquivo(), the first call that works on the
  // file.
  copia->setProgresso(std::make_unique<TProgressoJanela>(this));
  copia->setEscolhaGrupo(std::make_unique<TEscolhaGrupoJanela>(this));
  copia->setSilencioso(true);
  copia->setSistema(sigla);
  copia->setDiretorioSistemaDestino(pastaSistema());
  copia->setArquivoCopia(arquivo);
  if (!copia->carregarArquivo()) throw plat::Exception("Erro validando arquivo da Cópia de Segurança.");
  const std::string grupo = copia->selecionarGrupo();
  lbSelecionaArquivos->setText(q(restauracao::textoInformacao(copia->getDataCopia(), grupo)));
  const std::vector<std::string> empresas = copia->carregarEmpresas();
  carregarListaEmpresas(empresas);
  if (empresas.empty()) throw plat::Exception("Nenhuma empresa e ou dados nesta cópia para o grupo de trabalho atual.");
  mostrarCaixas(true);
  clbEmpresas->setCurrentRow(0);
  // Called directly too, so the files load even if row 0 was already current and sent no signal.
  clbEmpresasClick();
  edNovoGrupo->setFocus();
  // Refilling sends index changes of -1 or 0 only, so a name typed in edNovoGrupo survives it.
  cbGrupos->clear();
  for (const auto& g : restauracao::gruposExistentes(pastaSistema())) cbGrupos->addItem(q(g));
  cbGrupos->setCurrentIndex(0);
  // Set last: until a first archive has opened completely, it is empty and cbOrigemExit() writes
  // nothing.
  pastaAtual = pastaSistema();
}

void TDPRestorStudio::btExecutarClick() {
  try {
    executar();
  } catch (const restauracao::ErroRestauracao& e) {
    // A null focus leaves the cursor where it is. Sending it to the origin box also drops the
    // archive, through cbOrigemEnter().
    QWidget* foco = nullptr;
    switch (e.foco) {
      case restauracao::Foco::Origem: foco = cbOrigem; break;
      case restauracao::Foco::NovoGrupo: foco = edNovoGrupo; break;
      case restauracao::Foco::NovoCodigo: foco = edNovoCodigo; break;
      case restauracao::Foco::Nenhum: break;
    }
    mostrarErro(e.what(), foco);
  }
}

// Works on the archive that abrir() left in copia, and leaves the dialog open whenever a step is
// refused.
void TDPRestorStudio::executar() {
  restauracao::TPedidoRestauracao pedido;
  pedido.arquivo = cbOrigem->currentText().toStdString();
  pedido.pastaSistema = pastaSistema();
  if (cbGrupos->currentIndex() > 0) pedido.grupoExistente = cbGrupos->currentText().toStdString();
  pedido.novoGrupo = edNovoGrupo->text().toStdString();
  pedido.novoCodigo = edNovoCodigo->text().toStdString();
  for (int i = 0; i < clbEmpresas->count(); ++i) {
    // Name and tick are added together, so both vectors share the row as index.
    pedido.empresas.push_back(clbEmpresas->item(i)->text().toStdString());
    pedido.marcadas.push_back(clbEmpresas->item(i)->checkState() == Qt::Checked);
  }
  // verificarPedido() receives this question as a callback. It shows the advice, skipped without a
  // screen, then asks; only Yes returns true, and No is the default.
  const auto destino = restauracao::verificarPedido(pedido, [this] {
    TDPVrfErr1 aviso(this);
    aviso.setWindowTitle(windowTitle());
    QStringList linhas;
    for (const auto& l : restauracao::linhasAviso()) linhas << q(l);
    aviso.Memo1->setPlainText(linhas.join(QLatin1Char('\n')));
    if (!qwvcl::ui::isWindowless()) aviso.exec();
    return plat::ui::showMessage({.title = windowTitle().toStdString(),
                                  .text = "ATENÇÃO:É aconselhável restaurar sempre para um 'Novo Grupo de "
                                          "Trabalho'.Confirma mesmo assim?",
                                  .icon = plat::ui::Icon::Warning,
                                  .buttons = plat::ui::Yes | plat::ui::No,
                                  .defaultButton = plat::ui::No}) == plat::ui::Yes;
  });
  // The first row is the general data, because ordenarEmpresas() puts signs such as '_' first.
  // Leaving it unticked needs its own confirmation.
  if (!pedido.marcadas.empty() && !pedido.marcadas.front() &&
      plat::ui::showMessage({.title = windowTitle().toStdString(),
                             .text = "ATENÇÃO: 'DADOS GERAIS PARA TODAS AS EMPRESAS' não selecionado. Confirma mesmo "
                                     "assim?",
                             .icon = plat::ui::Icon::Warning,
                             .buttons = plat::ui::Yes | plat::ui::No,
                             .defaultButton = plat::ui::No}) != plat::ui::Yes)
    throw restauracao::ErroRestauracao("Execução cancelada.", restauracao::Foco::Nenhum);
  // The ticked companies and the new group and code reach the engine before the group is selected
  // again and the restore starts.
  copia->setEmpresas(destino.empresas);
  copia->setNovoGrupo(pedido.novoGrupo);
  copia->setNovoCodigoEmpresa(destino.novoCodigo);
  copia->setDiretorioDadosGerais(pastaSistemas() + "DADOSGERAIS\\");
  // From here the recent origins are written to the destination group's folder instead of the
  // system's.
  pastaAtual = destino.pastaGrupo;
  copia->selecionarGrupo();
  copia->restaurar(destino.pastaGrupo);
  // Reached only when nothing was raised, so an accepted dialog means that restaurar() returned
  // normally.
  accept();
}
