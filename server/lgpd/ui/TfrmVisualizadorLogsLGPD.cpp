/*
 * Shows the log viewer's logic in a Qt dialog. The widgets hold no rules of their own: a choice is
 * passed to fLogica, which updates its lists and grid, and the window then copies that state back
 * into the controls. The event handlers run inside protegido, which reports exceptions and redraws
 * the grid afterwards.
 */
#include "server/lgpd/ui/TfrmVisualizadorLogsLGPD.h"

#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/base/ShowFile.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/controls/AreaTela.h"

// fLogica gets the path before it is moved into fPasta. That relies on fLogica being declared
// first in the class, since the declaration order decides, not the order written here.
TfrmVisualizadorLogsLGPD::TfrmVisualizadorLogsLGPD(QWidget* dono, std::filesystem::path pastaPrograma)
    : QDialog(dono, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      fLogica(pastaPrograma),
      fPasta(std::move(pastaPrograma)) {
  setWindowTitle(QStringLiteral("Consultar Logs LGPD"));
  setFont(QFont(QStringLiteral("Tahoma")));
  resize(1094, 762);
  // Offices run 1366×768 screens: with its title bar the designed height
  // would push "Exportar Log" off the bottom.
  qwvcl::caberNaTela(*this);
  auto* layout = new QVBoxLayout(this);
  auto* filtros = new QHBoxLayout();
  // Builds one filter column, a label above its combo, and returns the combo so that it can be
  // kept in a member.
  auto lista = [&](const QString& titulo) {
    auto* coluna = new QVBoxLayout();
    coluna->addWidget(new QLabel(titulo, this));
    auto* combo = new QComboBox(this);
    coluna->addWidget(combo);
    filtros->addLayout(coluna);
    return combo;
  };
  cbsistema = lista(QStringLiteral("Sistema"));
  cbgrupo = lista(QStringLiteral("Grupo"));
  cbusuario = lista(QStringLiteral("Usu\u00e1rio"));
  cbarquivo = lista(QStringLiteral("Arquivo"));
  btnconsultar = new QPushButton(QStringLiteral("Consultar"), this);
  filtros->addWidget(btnconsultar, 0, Qt::AlignBottom);
  lbCarregando = new QLabel(QStringLiteral("Carregando...."), this);
  lbCarregando->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  lbCarregando->hide();
  filtros->addWidget(lbCarregando, 0, Qt::AlignBottom);
  layout->addLayout(filtros);
  GridLogs = new QTableWidget(this);
  GridLogs->setColumnCount(7);
  GridLogs->verticalHeader()->hide();
  // The titles are row 0 of the logic's grid, so Qt's own header would only add a second, numbered
  // one.
  GridLogs->horizontalHeader()->hide();
  GridLogs->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(GridLogs, 1);
  btnExportar = new QPushButton(QStringLiteral("Exportar Log"), this);
  layout->addWidget(btnExportar, 0, Qt::AlignRight);

  mostrarLista(cbsistema, fLogica.sistema);
  cbsistema->setCurrentIndex(-1);
  mostrarLista(cbgrupo, fLogica.grupo);
  mostrarLista(cbusuario, fLogica.usuario);
  mostrarLista(cbarquivo, fLogica.arquivo);
  btnconsultar->setEnabled(false);
  mostrarGrade();

  // The activated signal comes only from a choice by the user. Refilling a combo from code does
  // not raise it, so mostrarLista cannot set off another selection.
  connect(cbsistema, &QComboBox::activated, this, [this] {
    protegido([this] {
      fLogica.selecionarSistema(cbsistema->currentText().toStdString());
      mostrarLista(cbgrupo, fLogica.grupo);
    });
  });
  connect(cbgrupo, &QComboBox::activated, this, [this] {
    protegido([this] {
      fLogica.selecionarGrupo(cbgrupo->currentText().toStdString());
      mostrarLista(cbusuario, fLogica.usuario);
    });
  });
  connect(cbusuario, &QComboBox::activated, this, [this] {
    protegido([this] {
      fLogica.selecionarUsuario(cbusuario->currentText().toStdString());
      mostrarLista(cbarquivo, fLogica.arquivo);
      // Whether a query is possible is known only after the user's files have been looked up, so
      // the button follows the logic's flag here.
      btnconsultar->setEnabled(fLogica.consultarHabilitado);
    });
  });
  connect(cbarquivo, &QComboBox::activated, this,
          [this] { protegido([this] { fLogica.selecionarArquivo(cbarquivo->currentText().toStdString()); }); });
  connect(btnconsultar, &QPushButton::clicked, this, [this] { protegido([this] { btnconsultarClick(); }); });
  connect(btnExportar, &QPushButton::clicked, this, [this] { protegido([this] { btnExportarClick(); }); });
  // Table and grade share the same indexes, title row included, so the cell position is passed on
  // unchanged.
  connect(GridLogs, &QTableWidget::cellDoubleClicked, this,
          [this](int linha, int coluna) { protegido([&] { fLogica.detalharCelula(linha, coluna); }); });
}

// Runs a handler and turns a std::exception into an error message, so that it does not escape into
// Qt's event loop. The grid is redrawn after a failure too, because the logic may already have
// changed it.
template <typename F>
void TfrmVisualizadorLogsLGPD::protegido(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    plat::ui::MessageRequest r;
    r.text = e.what();
    r.icon = plat::ui::Icon::Error;
    plat::ui::showMessage(r);
  }
  mostrarGrade();
}

// Lets the event loop run for about 100 ms, so that pending repaints reach the screen before or
// after work that blocks this thread.
void TfrmVisualizadorLogsLGPD::aguardar() {
  QEventLoop laco;
  QTimer::singleShot(100, &laco, &QEventLoop::quit);
  laco.exec();
}

void TfrmVisualizadorLogsLGPD::mostrarLista(QComboBox* combo, const TVisualizadorLogsLGPD::Lista& lista) {
  combo->clear();
  for (const auto& item : lista.itens) combo->addItem(QString::fromStdString(item));
  // Adding the first item to an empty combo selects it, so the choice has to be removed after
  // filling.
  combo->setCurrentIndex(-1);
  combo->setEnabled(lista.habilitada);
}

void TfrmVisualizadorLogsLGPD::mostrarGrade() {
  const auto& grade = fLogica.grade;
  // The row count includes the title row: 3 logs give 4 rows. Shrinking it also deletes the items
  // of the dropped rows.
  GridLogs->setRowCount(static_cast<int>(grade.size()));
  for (int c = 0; c < 7; ++c) GridLogs->setColumnWidth(c, TVisualizadorLogsLGPD::largurasColunas()[c]);
  for (int l = 0; l < static_cast<int>(grade.size()); ++l)
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(grade[l][c]));
      if (l == 0) item->setBackground(palette().button());
      // The table takes ownership of the item and deletes the one it replaces, so repeated redraws
      // leave nothing behind.
      GridLogs->setItem(l, c, item);
    }
}

void TfrmVisualizadorLogsLGPD::btnconsultarClick() {
  lbCarregando->show();
  aguardar();
  // Hides the label on every way out, also when consultar throws and the exception travels on to
  // protegido.
  struct Esconder {
    TfrmVisualizadorLogsLGPD& f;
    ~Esconder() { f.lbCarregando->hide(); }
  } esconder{*this};
  fLogica.consultar();
  // Drawn before the second wait so that the result is painted while the label is still visible;
  // protegido's own redraw comes only after this method ends.
  mostrarGrade();
  aguardar();
}

// exportar writes the file and returns its path, which is then handed on for display.
void TfrmVisualizadorLogsLGPD::btnExportarClick() { plat::ui::showFile(fLogica.exportar().string(), "Exportar Log"); }
