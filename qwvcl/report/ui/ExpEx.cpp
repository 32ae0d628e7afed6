/*
 * Shows a page of text one character per grid cell and lets the user choose the columns at which
 * lines are split. The array of marks is the shared state: showing the dialog loads it from the
 * marks file, double clicks and the clear button change it, the grid's drawing reads it, and
 * closing writes it back. The key must be set before the dialog is shown, because loading and
 * saving both use it. The function at the end runs the whole sequence and returns the marks.
 */
#include "qwvcl/report/ui/ExpEx.h"

#include <QFrame>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TStringGrid.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

constexpr uint32_t kVermelho = 0x000000FF;

// The grid of characters: a marked column on red, the character centred
// at the top of its cell.
class GradeQuebras : public TStringGrid {
 public:
  // Default drawing is switched off because DrawCell paints background, character and focus
  // itself.
  GradeQuebras(QWidget* pai, const MarcasQuebra& marcas) : TStringGrid(pai), marcas_(marcas) { DefaultDrawing = false; }

 protected:
  void DrawCell(QPainter& canvas, int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override {
    using qwvcl::cores::corQt;
    // Selection or focus takes precedence over a mark, so a marked column's cell shows red only
    // while it is neither selected nor focused.
    uint32_t fundo = Color, texto = 0x80000008;  // clWindowText
    if (AState.Selected || AState.Focused) {
      fundo = 0x8000000D;  // clHighlight
      texto = 0x8000000E;  // clHighlightText
    } else if (std::find(marcas_.begin(), marcas_.end(), ACol) != marcas_.end()) {
      fundo = kVermelho;
    }
    canvas.fillRect(ARect, corQt(fundo));
    canvas.setPen(corQt(texto));
    canvas.drawText(ARect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                    QString::fromStdString(Cells(ACol, ARow)));
    if (AState.Focused) DrawFocusRect(canvas, ARect);
  }

 private:
  // A reference to the dialog's own array, not a copy: a repaint picks up changed marks, but
  // whoever changes them must call Invalidate.
  const MarcasQuebra& marcas_;
};

}  // namespace

TRExpEx1::TRExpEx1(QWidget* owner) : FormaDialogo(owner, "RExpEx1", 1132, 522) {
  // Free is -1 because 0 is a valid column.
  Marcas.fill(-1);
  setWindowTitle(
      QString::fromUtf8("Relat\u00f3rios - Exporta\u00e7\u00e3o Excel - Defini\u00e7\u00e3o das Quebras de Colunas"));
  move(0, y());

  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 0, 1132, 61);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setGeometry(4, 4, 900, 53);
  Memo1->setReadOnly(true);
  Memo1->setPlainText(QString::fromUtf8(
      ">>> Para marcar/desmarcar colunas a quebrar, e gerar uma c\u00e9lula no Excel, utilize click-duplo.\n"
      ">>> Ser\u00e3o consideradas no m\u00e1ximo 32 quebras.\n"
      ">>> Na convers\u00e3o somente ser\u00e3o implementadas as quebras nas linhas em que o conte\u00fado da "
      "coluna da quebra seja espa\u00e7o.\n"
      ">>> Podem ser necess\u00e1rios ajustes finos de tamanho de colunas diretamente no Excel."));
  BitBtn2 = new QPushButton(QStringLiteral("&Limpar"), Panel1);
  BitBtn2->setGeometry(920, 18, 95, 25);
  BitBtn2->setAutoDefault(false);
  BitBtn1 = new QPushButton(QStringLiteral("&Confirma"), Panel1);
  BitBtn1->setGeometry(1027, 18, 95, 25);
  BitBtn1->setAutoDefault(false);
  // On a screen narrower than the design the window takes the screen's
  // width: the buttons stay at its right edge, the text beside them and the
  // grid (which scrolls) narrow.
  if (const int largura = std::min(width(), qwvcl::areaDaTela().width() - 8); largura < width()) {
    setFixedWidth(largura);
    Panel1->resize(largura, Panel1->height());
    BitBtn1->move(largura - 10 - BitBtn1->width(), BitBtn1->y());
    BitBtn2->move(BitBtn1->x() - 12 - BitBtn2->width(), BitBtn2->y());
    // With a screen area 1024 wide, largura is 1016, BitBtn1 goes to x 911, BitBtn2 to 804, and
    // the text shrinks from 900 to 784.
    Memo1->resize(std::min(Memo1->width(), BitBtn2->x() - 16 - Memo1->x()), Memo1->height());
  }
  connect(BitBtn2, &QPushButton::clicked, this, seguro(&TRExpEx1::BitBtn2Click));
  connect(BitBtn1, &QPushButton::clicked, this, seguro(&TRExpEx1::BitBtn1Click));

  Panel3 = new QFrame(this);
  // width() is read after the narrowing above, so panel and grid follow the reduced window.
  Panel3->setGeometry(0, 61, width(), 522 - 61);
  auto* grade = new GradeQuebras(Panel3, Marcas);
  SG1 = grade;
  SG1->setGeometry(0, 0, width(), 522 - 61);
  SG1->SetFixedRows(0);
  SG1->SetFixedCols(0);
  SG1->SetColCount(kColunas);
  SG1->SetRowCount(kLinhas);
  // At the design size, 160 columns of 7 take 1120 of the 1132 pixels, and 35 rows of 12 take 420
  // of 461.
  SG1->SetDefaultColWidth(7);
  SG1->SetDefaultRowHeight(12);
  SG1->SetOptions(goRangeSelect);
  QFont fonte(QStringLiteral("Small Fonts"));
  fonte.setPixelSize(9);
  SG1->setFont(fonte);
  SG1->OnDblClick = [this](TCustomGrid*) { SG1DblClick(); };
}

void TRExpEx1::FormShow() {
  try {
    lerQuebrasExcel(arquivoQuebrasExcel(), Chave, Marcas);
    SG1->Invalidate();
  } catch (const std::exception& e) {
    // A failed read only warns; the dialog still opens and the layout is still loaded.
    mostrarAviso(e);
  }
  carregarLayout();
}

void TRExpEx1::FormClose() {
  try {
    // Written without looking at how the dialog was closed, so marks are not rolled back when the
    // user leaves without confirming.
    gravarQuebrasExcel(arquivoQuebrasExcel(), Chave, Marcas);
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
  salvarLayout();
}

void TRExpEx1::SG1DblClick() {
  const int coluna = SG1->Col();
  // Marks stay in slot order, not column order. With 10, 20, 30 marked, unmarking 20 frees the
  // middle slot, and marking 5 next gives 10, 5, 30.
  auto marca = std::find(Marcas.begin(), Marcas.end(), coluna);
  if (marca != Marcas.end()) {
    *marca = -1;
  } else {
    marca = std::find(Marcas.begin(), Marcas.end(), -1);
    if (marca != Marcas.end()) *marca = coluna;
  }
  SG1->Invalidate();
}

void TRExpEx1::BitBtn2Click() {
  // Any answer other than Yes, including the preselected second button, keeps the marks.
  if (ShowMensagemBox("ATEN\u00c7\u00c3O: Confirma limpeza de todas as marcas de quebra?", windowTitle().toStdString(),
                      mb::YesNo | mb::DefaultButton2) != mb::IdYes)
    return;
  Marcas.fill(-1);
  SG1->Invalidate();
}

void TRExpEx1::BitBtn1Click() {
  // The exception leaves before accept(), so the dialog stays open.
  if (std::all_of(Marcas.begin(), Marcas.end(), [](int m) { return m == -1; }))
    throw plat::Exception("Marque pelo menos uma Quebra.");
  accept();
}

bool TRExpEx1::FormKeyDown(int& tecla, TShiftState shift) {
  if (tecla == qwvcl::teclas::VK_F5 && shift == (ssCtrl | ssShift)) {
    TCalcula1 calculadora(this);
    calculadora.exec();
    return true;
  }
  return FormaDialogo::FormKeyDown(tecla, shift);
}

MarcasQuebra pedirMarcasQuebra(const std::string& titulo, const std::string& chave,
                               const std::vector<std::string>& linhas) {
  TRExpEx1 dialogo;
  dialogo.setWindowTitle(dialogo.windowTitle() + QString::fromStdString(" - " + titulo));
  dialogo.Chave = chave;
  // Row n of the grid shows text line n (line 0 is not exported).
  for (std::size_t i = 0; i < linhas.size() && static_cast<int>(i) + 1 < TRExpEx1::kLinhas; ++i)
    for (std::size_t c = 0; c < linhas[i].size() && c < TRExpEx1::kColunas; ++c)
      dialogo.SG1->SetCells(static_cast<int>(c), static_cast<int>(i) + 1,
                            plat::cp1252::toUtf8(std::string(1, linhas[i][c])));
  // The result of exec() is ignored: the caller gets the marks even without confirmation, and they
  // may all be -1.
  dialogo.exec();
  return dialogo.Marcas;
}
