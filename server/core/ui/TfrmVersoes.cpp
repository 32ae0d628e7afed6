/*
 * Fills a read-only grid with one row per downloaded version and lets the user read a version's
 * summary or start its installer. The constructor loads fCentral once, and from then on the grid's
 * row number serves as the index into fCentral.versoes(), so the rows must stay in list order.
 * Selecting a row moves the one summary button to it; the button and a double-click both act on
 * the current row.
 */
#include "server/core/ui/TfrmVersoes.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "server/core/ui/TfrmVisualizadorResumo.h"

namespace {

// Unpacks red, green and blue from bits 16-23, 8-15 and 0-7: 0xEEEBC8 gives 238, 235, 200.
QColor cor(int32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

TfrmVersoes::TfrmVersoes(QWidget* owner, TCentralVersoes::VersaoInstalada versaoInstalada)
    : QDialog(owner), fCentral(std::move(versaoInstalada)) {
  setWindowTitle("Central de instalação de versões");
  resize(620, 320);
  auto* rotulo = new QLabel("Versões disponíveis:", this);
  rotulo->setGeometry(8, 6, 200, 18);
  grid = new QTableWidget(this);
  grid->setGeometry(8, 26, 604, 286);
  grid->setColumnCount(5);
  grid->setHorizontalHeaderLabels({"Sistema", "Versão", "Revisão", "Caminho Instalação", "Ver Resumo"});
  const int larguras[] = {60, 50, 60, 340, 80};
  for (int c = 0; c < 5; ++c) grid->setColumnWidth(c, larguras[c]);
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);

  fCentral.carregar();
  const auto& versoes = fCentral.versoes();
  grid->setRowCount(static_cast<int>(versoes.size()));
  for (int r = 0; r < static_cast<int>(versoes.size()); ++r) {
    const auto& v = versoes[static_cast<size_t>(r)];
    const QString textos[] = {QString::fromStdString(v.sigla), QString::fromStdString(v.versao),
                              QString::fromStdString(v.revisao), QString::fromStdString(v.caminhoArquivo), QString()};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(textos[c]);
      item->setBackground(cor(TCentralVersoes::corFundo(v.estado)));
      // A negative value means the state has no text colour of its own, and the cell keeps the
      // grid's default.
      if (const int32_t fonte = TCentralVersoes::corFonte(v.estado); fonte >= 0) item->setForeground(cor(fonte));
      grid->setItem(r, c, item);
    }
  }
  // One real button, carried to the selected row's summary cell.
  btnVerResumo = new QPushButton("Ver", grid->viewport());
  btnVerResumo->setVisible(!versoes.empty());
  connect(btnVerResumo, &QPushButton::clicked, this, [this] { btnVerResumoClick(); });
  connect(grid, &QTableWidget::currentCellChanged, this, [this] { posicionarBotao(); });
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { gridDblClick(); });
  if (!versoes.empty()) grid->setCurrentCell(0, 0);
  posicionarBotao();
}

TfrmVersoes::~TfrmVersoes() = default;

void TfrmVersoes::posicionarBotao() {
  const int linha = grid->currentRow();
  if (linha < 0 || fCentral.versoes().empty()) return;
  // visualRect answers in viewport coordinates, and the viewport is the button's parent, so no
  // conversion is needed. In a summary cell 80 wide the 60 pixel button starts 10 pixels in; its
  // height never falls below 10.
  const QRect celula = grid->visualRect(grid->model()->index(linha, 4));
  btnVerResumo->setGeometry(celula.x() + (celula.width() - 60) / 2, celula.y() + 3, 60,
                            std::max(celula.height() - 6, 10));
}

void TfrmVersoes::btnVerResumoClick() {
  const int linha = grid->currentRow();
  if (linha < 0 || linha >= static_cast<int>(fCentral.versoes().size())) return;
  const auto& v = fCentral.versoes()[static_cast<size_t>(linha)];
  TfrmVisualizadorResumo visualizador(this);
  visualizador.setVersao(v.versao);
  visualizador.setResumo(v.resumo);
  visualizador.setSistema(v.sigla);
  visualizador.exec();
}

// With no row selected currentRow is -1, and that value goes to instalar as it is; on an empty
// list the result is naoIniciado.
TCentralVersoes::Resultado TfrmVersoes::gridDblClick() { return fCentral.instalar(grid->currentRow()); }
