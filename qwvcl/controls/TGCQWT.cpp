/*
 * Shows the field definitions of a QWTable as a grid, one field per row and one property per
 * column, and edits them in memory. Text goes from the cell editor through TextoEditado to
 * AplicaLinha, which calls the setters; properties picked from a list or set in a form go through
 * AbreDialogo instead. Both ways end in PreencheGrade, which rebuilds the cells from the
 * definitions, so the table and not the grid holds the truth. The column number is the shared key:
 * headings, edit rules, greying, filling and applying must agree on it. EstruturaAlterada records
 * changes that still need SalvaEstrutura.
 */
#include "qwvcl/controls/TGCQWT.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <charconv>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/EstruturaCabecalho.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/controls/TConfLista1.h"
#include "qwvcl/controls/TGcqwtblk1.h"
#include "qwvcl/controls/TStringGrid.h"
#include "qwvcl/controls/TTCQWT.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/NomesTiposCampos.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

constexpr int kF2 = 113;
// Colours are 0x00BBGGRR, red in the lowest byte: 0x000000FF is red and 0x00FF0000 blue.
constexpr uint32_t kVermelho = 0x000000FF, kFucsia = 0x00FF00FF, kAzul = 0x00FF0000, kPrata = 0x00C0C0C0,
                   kCinza = 0x00808080, kMarrom = 0x00000080;

// The position in this list is the column number, from 0 for "CAMPO" to 28 for "LKIndiceConsulta".
// A column put in the middle shifts the case numbers in PodeEditar, Cinza and AbreDialogo, the
// cells of PreencheGrade and AplicaLinha, and the widths in showEvent.
constexpr const char* kCabecalhos[TGCQWT::NumColunas] = {"CAMPO",
                                                         "Nome",
                                                         "Tipo",
                                                         "Titulo",
                                                         "Tam",
                                                         "TamEnt",
                                                         "Elem",
                                                         "Req",
                                                         "Dec",
                                                         "Formato",
                                                         "Digitos",
                                                         "Opcoes",
                                                         "LIns",
                                                         "Alt",
                                                         "DtBl",
                                                         "DtPr",
                                                         "DtTb",
                                                         "Cns",
                                                         "CnsPrm",
                                                         "CnsOrd",
                                                         "Rel",
                                                         "RelPrm",
                                                         "RelOrd",
                                                         "MaxVal",
                                                         "MinVal",
                                                         "LKTabela",
                                                         "LKCampo",
                                                         "LKCamposRetorno",
                                                         "LKIndiceConsulta"};

// Indexed by the value of getDigitos(), and listaEscolha offers exactly these four; the order must
// follow TiposDigitos.
constexpr const char* kDigitos[] = {"tdLivre", "tdDigitos", "tdAlfa", "tdDigitosAlfa"};

// A range test over the enum, so it depends on the declaration order: a type added between qwCNPJ
// and qwUF becomes a fixed format too.
bool formatoFixo(QWTiposCampos t) { return t >= qwCNPJ && t <= qwUF; }
bool tipoData(QWTiposCampos t) { return t == qwData || t == qwDataMesAno || t == qwDataAno; }
bool autoInc(QWTiposCampos t) { return t == qwCodigoAutoInc || t == qwCodigoAutoIncLong; }
bool semTamanho(QWTiposCampos t) { return t == qwHiperTexto || t == qwCaractere || tipoData(t) || formatoFixo(t); }
// A field with a non-zero getElementos() takes no link whatever its type.
bool semLink(const QWDefineCampos& c) {
  const QWTiposCampos t = c.getTipo();
  return t == qwHiperTexto || t == qwCaractere || autoInc(t) || c.getElementos() != 0;
}

std::string marca(bool v) { return v ? "X" : ""; }
// Just a lone X counts, in either case; other text, an empty cell included, reads as unmarked.
bool marcado(const std::string& s) { return s == "X" || s == "x"; }

// Takes a comma or a point as the decimal mark, whatever the locale: "1,5" gives 1.5. The whole
// text must be used up, so "1.234,5" becomes "1.234.5", stops at the second point and raises, as
// does an empty text.
double real(const std::string& s) {
  std::string t = plat::replaceAll(plat::trim(s), ",", ".");
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    throw plat::Exception("'" + s + "' is not a valid floating point value");
  return v;
}

QColor corQt(uint32_t c) { return qwvcl::cores::corQt(c); }
// The inactive caption's text, which Qt's palette does not name.
QColor textoLegendaInativa() { return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText); }

QPushButton* botao(QWidget* pai, const char* texto, int x, int y, int w) {
  auto* b = new QPushButton(QString::fromUtf8(texto), pai);
  b->setGeometry(x, y, w, 22);
  b->setFlat(true);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(13);
  b->setFont(f);
  qwvcl::cores::aplicarCorTexto(*b, kAzul);
  // A click leaves the focus where it was, so pressing a button does not by itself close the cell
  // editor through its FocusOut.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QLabel* rotulo(QWidget* pai, int x, int y, uint32_t cor) {
  auto* l = new QLabel(pai);
  l->move(x, y);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  l->setFont(f);
  qwvcl::cores::aplicarCorTexto(*l, cor);
  return l;
}

// The chooser's caption and its two context lines: the table and the field.
void apresentarEscolha(TTCQWT& d, const char* titulo, const QWTable& tabela, const QWDefineCampos& c) {
  d.setWindowTitle(QString::fromUtf8(titulo));
  d.Label1->setText(QString::fromStdString("Tabela: " + tabela.Name() + ":" + tabela.NomeOpcao));
  d.Label2->setText(QString::fromStdString("Campo: " + c.getDisplayName()));
  // These labels are sized to their text by hand, or a longer name would be cut off.
  d.Label1->adjustSize();
  d.Label2->adjustSize();
}

}  // namespace

// The editor's grid: its own drawing, the cell editor and the keys.
class GradeEstrutura : public TStringGrid {
 public:
  // With DefaultDrawing off the grid neither fills nor frames cells, so desenharCelula has to
  // paint the whole cell. The editor is a child of the viewport because CellRect gives viewport
  // coordinates.
  GradeEstrutura(TGCQWT& dono, QWidget* pai) : TStringGrid(pai), dono_(dono) {
    DefaultDrawing = false;
    editor_ = new QLineEdit(viewport());
    editor_->setFrame(false);
    editor_->hide();
    // textEdited comes from the user's typing and not from setText(), so loading a cell into the
    // editor is not reported as an edit.
    QObject::connect(editor_, &QLineEdit::textEdited, editor_, [this](const QString& t) {
      protegido([&] { dono_.TextoEditado(colEditor_, rowEditor_, t.toStdString()); });
    });
    editor_->installEventFilter(this);
  }

  QLineEdit* editor() const { return editor_; }

  // Opens the editor over the current cell. A null inicial keeps the cell's text (F2, Enter);
  // otherwise inicial replaces it, as when the user just starts typing. False means the cell does
  // not take text and the caller may treat the key in another way.
  bool abrir(const QString& inicial) {
    if (!dono_.EdicaoLigada() || !dono_.PodeEditar(Col(), Row())) return false;
    // The edited cell is remembered because the current cell may change before the closing report
    // is made.
    colEditor_ = Col();
    rowEditor_ = Row();
    editor_->setGeometry(CellRect(Col(), Row()));
    editor_->setText(inicial.isNull() ? QString::fromStdString(Cells(Col(), Row())) : inicial);
    // "?" stands for no report yet, so the first report after opening cannot count as a repeat and
    // apply the row.
    dono_.TextoEdicao = "?";
    editor_->show();
    editor_->setFocus();
    // setText() sends no textEdited, so the first typed character is reported here. Without this,
    // typing one character and closing would give a single report and the row would not be
    // applied.
    if (!inicial.isNull()) dono_.TextoEditado(colEditor_, rowEditor_, inicial.toStdString());
    return true;
  }

  // Ends the edit and keeps the text. For a typed "12" the reports are "1", "12" and, from here,
  // "12" again, which makes TextoEditado apply the row. Closing without typing gives one report,
  // so nothing is applied.
  void fechar() {
    if (!editor_->isVisible()) return;
    // Hidden before the focus moves: the FocusOut this causes then finds the editor invisible and
    // does not call fechar() again.
    editor_->hide();
    setFocus();
    // The closing report repeats the last text: the row is applied.
    dono_.TextoEditado(colEditor_, rowEditor_, editor_->text().toStdString());
  }

 protected:
  void DrawCell(QPainter& p, int c, int r, const QRect& rect, TGridDrawState s) override {
    // The current cell stays highlighted when the grid loses the focus, except in the fixed row
    // and column.
    dono_.desenharCelula(p, c, r, rect, s.Fixed, s.Focused || (s.Selected && !s.Fixed));
  }

  bool SelectCell(int c, int r) override {
    // The open edit is finished first, so its row is applied before edicao_ is set for the new
    // cell.
    fechar();
    dono_.edicao_ = dono_.PodeEditar(c, r);
    return true;
  }

  void KeyDown(int& Key, TShiftState Shift) override {
    // A dialog has precedence over the text editor. A column that has neither lets the key go on
    // to the base grid. Key = 0 marks it as used.
    if (Key == kF2 || Key == qwvcl::teclas::VK_RETURN) {
      if (dono_.AbreDialogo()) {
        Key = 0;
        return;
      }
      if (abrir({})) {
        Key = 0;
        return;
      }
    }
    // With the editor closed, Escape closes the window; closeEvent may still refuse.
    if (Key == qwvcl::teclas::VK_ESCAPE && !editor_->isVisible()) {
      Key = 0;
      dono_.close();
      return;
    }
    TStringGrid::KeyDown(Key, Shift);
  }

  void KeyPress(char16_t& Key) override {
    // Printable characters, the space included, start an edit with that character; control codes
    // below 32 go to the base grid.
    if (Key >= 32 && abrir(QString(QChar(Key)))) {
      Key = 0;
      return;
    }
    TStringGrid::KeyPress(Key);
  }

  bool eventFilter(QObject* alvo, QEvent* e) override {
    if (alvo == editor_) {
      if (e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
          protegido([&] { fechar(); });
          return true;
        }
        if (k == Qt::Key_Escape) {
          // Escape skips fechar(), so the row is not applied. The typed text is already in the
          // cell through TextoEditado, so PreencheGrade has to put the old value back.
          editor_->hide();
          setFocus();
          protegido([&] { dono_.PreencheGrade(); });
          return true;
        }
      } else if (e->type() == QEvent::FocusOut && editor_->isVisible()) {
        protegido([&] { fechar(); });
      }
    }
    return TStringGrid::eventFilter(alvo, e);
  }

 private:
  TGCQWT& dono_;
  QLineEdit* editor_;
  int colEditor_ = 1, rowEditor_ = 1;
};

// Edits the caller's table in place, without a copy, so the table must outlive the window. The
// window deletes itself on closing and therefore has to be created with new.
TGCQWT::TGCQWT(QWidget* owner, QWTable& tabela) : QWidget(owner, Qt::Window), TabelaEditada(&tabela) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("GCQWT"));
  setWindowTitle(QStringLiteral("Gerenciador de Campos em Tabelas QWTable"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  QFont fonte(QStringLiteral("MS Sans Serif"));
  fonte.setPixelSize(12);
  setFont(fonte);
  move(64, 51);
  resize(1213, 562);

  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(41);
  Panel1->setAutoFillBackground(true);
  qwvcl::cores::aplicarCorFundo(*Panel1, kPrata);
  Panel2 = new QWidget(this);
  Panel3 = new QWidget(this);
  Panel3->setFixedHeight(71);
  Panel3->setAutoFillBackground(true);
  qwvcl::cores::aplicarCorFundo(*Panel3, kPrata);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Panel2, 1);
  layout->addWidget(Panel3);

  auto* grade = new GradeEstrutura(*this, Panel2);
  SG = grade;
  auto* layoutGrade = new QVBoxLayout(Panel2);
  layoutGrade->setContentsMargins(0, 0, 0, 0);
  layoutGrade->addWidget(SG);
  SG->SetDefaultRowHeight(20);
  QFont pequena(QStringLiteral("Small Fonts"));
  pequena.setPixelSize(12);
  SG->setFont(pequena);
  SG->SetFixedCols(1);
  SG->SetFixedRows(1);
  // Columns may be sized but not moved: goColMoving is left out because a cell's meaning hangs on
  // its column number.
  SG->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goDrawFocusSelected |
                 goColSizing | goThumbTracking);

  Label1 = rotulo(Panel1, 6, 5, kVermelho);
  Label2 = rotulo(Panel1, 7, 21, kVermelho);
  SpeedButton1 = botao(Panel1, "&Adiciona", 358, 10, 67);
  SpeedButton3 = botao(Panel1, "&Insere", 431, 10, 60);
  SpeedButton2 = botao(Panel1, "&Elimina", 493, 10, 60);
  Label5 = rotulo(Panel3, 5, 2, kFucsia);
  Label3 = rotulo(Panel3, 5, 35, kVermelho);
  Label4 = rotulo(Panel3, 5, 52, kVermelho);
  Edit1 = new QLineEdit(Panel3);
  Edit1->setGeometry(352, 18, 178, 24);
  Label6 = rotulo(Panel3, 321, 26, kVermelho);
  Label6->setText(QStringLiteral("Fi&ltro"));
  Label6->adjustSize();
  // As the label's buddy, Edit1 gets the focus from the label's Alt+L shortcut.
  Label6->setBuddy(Edit1);
  SpeedButton4 = botao(Panel3, "A&tualizar", 320, 47, 80);
  SpeedButton5 = botao(Panel3, "&Salva Estrutura", 405, 47, 101);
  SpeedButton6 = botao(Panel3, "&Fechar", 511, 47, 64);
  qwvcl::vestirBotoes(*this);
  qwvcl::enfileirarBotoes({SpeedButton1, SpeedButton3, SpeedButton2});
  qwvcl::enfileirarBotoes({SpeedButton4, SpeedButton5, SpeedButton6});

  // Wraps a handler so that an exception ends in a message; none may leave a slot into Qt's event
  // loop.
  auto seguro = [](auto f) {
    return [f] {
      try {
        f();
      } catch (const std::exception& e) {
        Bip();
        ShowMensagem(e.what());
      }
    };
  };
  connect(SpeedButton1, &QPushButton::clicked, this, seguro([this] { SpeedButton1Click(); }));
  connect(SpeedButton3, &QPushButton::clicked, this, seguro([this] { SpeedButton3Click(); }));
  connect(SpeedButton2, &QPushButton::clicked, this, seguro([this] { SpeedButton2Click(); }));
  connect(SpeedButton4, &QPushButton::clicked, this, seguro([this] { PreencheGrade(); }));
  connect(SpeedButton5, &QPushButton::clicked, this, seguro([this] { SalvaEstrutura(); }));
  connect(SpeedButton6, &QPushButton::clicked, this, &QWidget::close);
  // Leaving the filter (or Enter in it) highlights the matching names.
  connect(Edit1, &QLineEdit::editingFinished, this, seguro([this] {
            SG->setFocus();
            // The highlight is worked out while painting, in desenharCelula; this call serves to
            // repaint the grid.
            PreencheGrade();
          }));

  if (TabelaEditada->CamposDef.Count() == 0) edicao_ = false;
}

// Tells whether a cell takes typed text. Row 1 is field 0, row 0 holds the headings. The columns
// that are refused outright are set through AbreDialogo; the others depend on the field's type.
// Column 0 and numbers past the last column end in the default case as false.
bool TGCQWT::PodeEditar(int col, int row) const {
  const QWDefCampos& campos = TabelaEditada->CamposDef;
  if (campos.Count() == 0 || row < 1 || row > campos.Count()) return false;
  const QWTiposCampos t = campos[row - 1].getTipo();
  switch (col) {
    case 2:
    case 10:
    case 11:
    case 19:
    case 22:
    case 25:
    case 26:
    case 27:
    case 28: return false;
    case 9: return t == qwClassificacao;
    case 4:
    case 5: return !semTamanho(t);
    case 6: return t != qwHiperTexto && !autoInc(t);
    case 8: return t == qwValor || t == qwValorDown;
    case 12:
    case 13: return !autoInc(t);
    case 14:
    case 15:
    case 16: return tipoData(t);
    case 23:
    case 24: return aceitaLimites(t);
    default: return col >= 1 && col < NumColunas;
  }
}

// Tells whether a cell is painted as not applying to the field. This is a separate rule from
// PodeEditar: columns 10, 11 and 25 to 28 can be plain here though they take no typed text,
// because a dialog opens on them. A table without fields is wholly grey, while a row outside the
// fields is not.
bool TGCQWT::Cinza(int col, int row) const {
  const QWDefCampos& campos = TabelaEditada->CamposDef;
  if (campos.Count() == 0) return true;
  if (row < 1 || row > campos.Count()) return false;
  const QWDefineCampos& c = campos[row - 1];
  const QWTiposCampos t = c.getTipo();
  switch (col) {
    case 10: return t != qwTexto;
    case 11: return t != qwCaractere;
    case 9: return t != qwClassificacao;
    case 4: return semTamanho(t);
    case 5: return t != qwTexto;
    case 6: return t == qwHiperTexto || autoInc(t);
    case 8: return t != qwValor && t != qwValorDown;
    case 12:
    case 13: return autoInc(t);
    case 14:
    case 15:
    case 16: return !tipoData(t);
    case 23:
    case 24: return !aceitaLimites(t);
    case 25:
    case 26:
    case 27:
    case 28: return semLink(c);
    default: return false;
  }
}

// Adds up the current definitions at each call, so it follows unsaved changes too.
int TGCQWT::TamanhoRegistro() const {
  int soma = 0;
  for (int i = 0; i < TabelaEditada->CamposDef.Count(); ++i) soma += TabelaEditada->CamposDef[i].getTamanhoTotal();
  return soma;
}

// Rebuilds the grid from the definitions, discarding cell text that was not applied. Rows are one
// more than the fields: three fields give RowCount 4, with field 0 in row 1. It calls no setter,
// so it may run at any time to bring the view back in line.
void TGCQWT::PreencheGrade() {
  for (int r = 1; r < SG->RowCount(); ++r)
    for (int c = 0; c < SG->ColCount(); ++c) SG->SetCells(c, r, {});
  Label3->clear();
  QWDefCampos& campos = TabelaEditada->CamposDef;
  if (campos.Count() == 0) {
    // Without fields one blank row stays below the headings, since the grid needs a row that is
    // not fixed.
    SG->SetRowCount(2);
    return;
  }
  SG->SetRowCount(campos.Count() + 1);
  for (int i = 0; i < campos.Count(); ++i) {
    QWDefineCampos& c = campos[i];
    const QWTiposCampos t = c.getTipo();
    const int r = i + 1;
    const bool valor = t == qwValor || t == qwValorDown;
    // Listed in column order. The cells left blank are properties the type does not have;
    // "(Object)" marks those set in a dialog.
    const std::string celulas[NumColunas] = {
        c.getDisplayName(),
        c.getDisplayName(),
        NomesTiposCampos[t],
        c.getTitulo(),
        std::to_string(static_cast<unsigned>(c.getTamanho())),
        std::to_string(c.getTamanhoEntrada()),
        t == qwHiperTexto || autoInc(t) ? "" : std::to_string(c.getElementos()),
        marca(c.getRequerido()),
        valor ? std::to_string(c.getDecimais()) : "",
        c.getFormato(),
        kDigitos[c.getDigitos()],
        "(Object)",
        marca(c.getLimpaInsert()),
        marca(c.getAlteracao()),
        marca(c.getDataLimBloqueio()),
        marca(c.getDataLimPeriodo()),
        marca(c.getDataLimTabela()),
        marca(c.getConsulta()),
        marca(c.getConsultaPermite()),
        "(Object)",
        marca(c.getRelatorio()),
        marca(c.getRelatorioPermite()),
        "(Object)",
        aceitaLimites(t) ? plat::floatToStr(c.getMaxVal()) : "",
        aceitaLimites(t) ? plat::floatToStr(c.getMinVal()) : "",
        [&]() -> std::string {
          // No link, or a linked object that is not a QWTable, shows as an empty cell.
          auto* lk = dynamic_cast<QWTable*>(c.getLKTabela());
          return lk ? lk->NomeOpcao + " - " + lk->Name() : "";
        }(),
        c.getLKCampo(),
        c.getLKCamposRetorno(),
        c.getLKIndiceConsulta(),
    };
    for (int col = 0; col < NumColunas; ++col) SG->SetCells(col, r, celulas[col]);
  }
  Label3->setText(
      QString::fromStdString("Tamanho de Registro Atual:  " + plat::strprintf("%10d", TamanhoRegistro()) + " Bytes"));
  Label3->adjustSize();
  SG->Invalidate();
}

// Gets the text at each keystroke and once more on closing. A text equal to the one before it is
// the sign that the edit is over, and only then is the row applied; before that the change lives
// in the cell alone.
void TGCQWT::TextoEditado(int col, int row, const std::string& texto) {
  // Names, types, sizes and element counts mark the structure as unsaved; edits in other columns
  // do not, though they reach the table as well.
  if (col == 1 || col == 2 || col == 4 || col == 6) EstruturaAlterada = true;
  SG->SetCells(col, row, texto);
  if (texto == TextoEdicao && TextoEdicao != "?") AplicaLinha(row);
  TextoEdicao = texto;
}

// Compares the whole row with the field and calls a setter only where they differ. If a value is
// refused, the setters already called keep their effect and the later cells are skipped; the
// refill at the end then shows what the field really holds.
void TGCQWT::AplicaLinha(int row) {
  if (row < 1 || row > TabelaEditada->CamposDef.Count()) return;
  QWDefineCampos& c = TabelaEditada->CamposDef[row - 1];
  auto cel = [&](int col) { return SG->Cells(col, row); };
  // Blank or non-numeric text counts as 0, so "abc" in column 4 asks for size 0.
  auto num = [&](int col) { return plat::strToIntDef(plat::trim(cel(col)), 0); };
  try {
    if (cel(3) != c.getTitulo()) c.setTitulo(cel(3));
    if (cel(1) != c.getDisplayName()) c.setDisplayName(cel(1));
    if (num(4) != c.getTamanho()) c.setTamanho(num(4));
    if (num(5) != c.getTamanhoEntrada()) c.setTamanhoEntrada(num(5));
    if (num(6) != c.getElementos()) c.setElementos(num(6));
    if (marcado(cel(7)) != c.getRequerido()) c.setRequerido(marcado(cel(7)));
    if (num(8) != c.getDecimais()) c.setDecimais(num(8));
    if (cel(9) != c.getFormato()) c.setFormato(cel(9));
    if (marcado(cel(12)) != c.getLimpaInsert()) c.setLimpaInsert(marcado(cel(12)));
    if (marcado(cel(13)) != c.getAlteracao()) c.setAlteracao(marcado(cel(13)));
    if (marcado(cel(14)) != c.getDataLimBloqueio()) c.setDataLimBloqueio(marcado(cel(14)));
    if (marcado(cel(15)) != c.getDataLimPeriodo()) c.setDataLimPeriodo(marcado(cel(15)));
    if (marcado(cel(16)) != c.getDataLimTabela()) c.setDataLimTabela(marcado(cel(16)));
    if (marcado(cel(17)) != c.getConsulta()) c.setConsulta(marcado(cel(17)));
    if (marcado(cel(18)) != c.getConsultaPermite()) c.setConsultaPermite(marcado(cel(18)));
    if (marcado(cel(20)) != c.getRelatorio()) c.setRelatorio(marcado(cel(20)));
    if (marcado(cel(21)) != c.getRelatorioPermite()) c.setRelatorioPermite(marcado(cel(21)));
    // An empty limit is skipped, which also protects types whose limits are not shown. Clearing
    // the cell therefore does not reset the limit; a 0 must be typed.
    if (!cel(23).empty() && real(cel(23)) != c.getMaxVal()) c.setMaxVal(real(cel(23)));
    if (!cel(24).empty() && real(cel(24)) != c.getMinVal()) c.setMinVal(real(cel(24)));
  } catch (const std::exception& e) {
    Bip();
    ShowMensagem(e.what());
  }
  PreencheGrade();
}

// The casts hold because the constructor makes SG a GradeEstrutura; another grid class there would
// break these three methods.
bool TGCQWT::AbreEditor(const QString& inicial) { return static_cast<GradeEstrutura*>(SG)->abrir(inicial); }
QLineEdit* TGCQWT::Editor() const { return static_cast<GradeEstrutura*>(SG)->editor(); }
void TGCQWT::FechaEditor() { static_cast<GradeEstrutura*>(SG)->fechar(); }

// Opens the dialog that belongs to the current column. True means a dialog was shown, even if the
// user cancelled it; false lets KeyDown try the text editor.
bool TGCQWT::AbreDialogo() {
  const int row = SG->Row();
  if (row < 1 || row > TabelaEditada->CamposDef.Count()) return false;
  const QWDefineCampos& c = TabelaEditada->CamposDef[row - 1];
  const int col = SG->Col();
  if (col == 2)
    listaEscolha(true);
  else if (col == 10 && c.getTipo() == qwTexto)
    listaEscolha(false);
  else if (col == 11 && c.getTipo() == qwCaractere)
    opcoes();
  else if (col == 19 || col == 22)
    confLista(col == 22);
  else if (col >= 25 && col <= 28 && !semLink(c))
    link();
  else
    return false;
  PreencheGrade();
  return true;
}

// Picks a type (tipos true) or a digit rule from a list. A current value outside the offered ones
// leaves no line preselected, and a transfer without a selected line changes nothing.
void TGCQWT::listaEscolha(bool tipos) {
  QWDefineCampos& c = TabelaEditada->CamposDef[SG->Row() - 1];
  TTCQWT d(this);
  apresentarEscolha(d, tipos ? "Tipos de Campos em QWTable" : "Digitos de Campos em QWTable", *TabelaEditada, c);
  d.Memo1->hide();
  const int n = tipos ? qwClassificacao + 1 : 4;  // qwMoedaSigned is not offered
  const int atual = tipos ? static_cast<int>(c.getTipo()) : static_cast<int>(c.getDigitos());
  for (int i = 0; i < n; ++i) {
    // The number in the last three characters names the choice whatever the name.
    QListWidgetItem* item = d.AdicionaEscolha(QString::fromStdString(
        std::string(tipos ? NomesTiposCampos[i] : kDigitos[i]) + std::string(200, ' ') + plat::strprintf("%03d", i)));
    if (i == atual) d.ListBox1->setCurrentItem(item);
  }
  d.exec();
  if (!d.Transferiu || d.ListBox1->currentItem() == nullptr) return;
  const std::string linha = d.ListBox1->currentItem()->text().toStdString();
  // Reads back the number written above: entry 7 ends in "007" and gives 7. The 200 blanks keep it
  // away from the name.
  const int escolha = plat::strToIntDef(linha.substr(linha.size() >= 3 ? linha.size() - 3 : 0), 0);
  if (tipos) {
    if (escolha != static_cast<int>(c.getTipo())) {
      c.setTipo(static_cast<QWTiposCampos>(escolha));
      // A new type marks the structure as unsaved; a new digit rule does not.
      EstruturaAlterada = true;
    }
  } else if (escolha != static_cast<int>(c.getDigitos())) {
    c.setDigitos(static_cast<TiposDigitos>(escolha));
  }
}

void TGCQWT::opcoes() {
  QWDefineCampos& c = TabelaEditada->CamposDef[SG->Row() - 1];
  TTCQWT d(this);
  apresentarEscolha(d, "Op\u00e7\u00f5es em QWTable", *TabelaEditada, c);
  // The same dialog serves listaEscolha, which hides the memo; here the list and its label go
  // instead.
  d.ListBox1->hide();
  d.Label3->hide();
  QStringList linhas;
  for (const std::string& l : c.getOpcoes()) linhas << QString::fromStdString(l);
  d.Memo1->setPlainText(linhas.join(QLatin1Char('\n')));
  d.exec();
  if (!d.Transferiu) return;
  std::vector<std::string> novas;
  const QString texto = d.Memo1->toPlainText();
  // Splitting an empty text would give one empty line, so the test is needed to get no options at
  // all. "A" and "B" on two lines give two.
  if (!texto.isEmpty()) {
    for (const QString& l : texto.split(QLatin1Char('\n'))) novas.push_back(l.toStdString());
  }
  c.setOpcoes(novas);
}

// Columns 19 and 22 share this form; relatorio is true for 22. The form gets the table itself, so
// there is nothing to copy back here.
void TGCQWT::confLista(bool relatorio) {
  TConfLista1 d(this);
  d.QWTable1 = TabelaEditada;
  d.ModoRelatorio = relatorio;
  d.setWindowTitle(QString::fromStdString((relatorio ? "Configura Relat\u00f3rio " : "Configura Consulta ") +
                                          TabelaEditada->Name()));
  d.exec();
}

// Hands the present link to the form and takes it back only on a transfer. An unchanged link
// returns early, so the setters do not run for nothing.
void TGCQWT::link() {
  const int pos = SG->Row() - 1;
  QWDefineCampos& c = TabelaEditada->CamposDef[pos];
  TGcqwtblk1 d(this);
  d.TabelaEditada = TabelaEditada;
  d.PosicaoCampo = pos;
  d.TabelaLK = c.getLKTabela();
  d.ComboBox1->setEditText(QString::fromStdString(c.getLKCampo()));
  d.ComboBox2->setEditText(QString::fromStdString(c.getLKCamposRetorno()));
  d.ComboBox3->setEditText(QString::fromStdString(c.getLKIndiceConsulta()));
  d.exec();
  if (!d.Transferiu) return;
  const std::string campo = d.ComboBox1->currentText().toStdString();
  const std::string retorno = d.ComboBox2->currentText().toStdString();
  const std::string indice = d.ComboBox3->currentText().toStdString();
  if (d.TabelaLK == c.getLKTabela() && campo == c.getLKCampo() && retorno == c.getLKCamposRetorno() &&
      indice == c.getLKIndiceConsulta())
    return;
  c.setLKTabela(d.TabelaLK);
  c.setLKCampo(campo);
  c.setLKCamposRetorno(retorno);
  c.setLKIndiceConsulta(indice);
}

void TGCQWT::SpeedButton1Click() {
  TabelaEditada->CamposDef.Add();
  EstruturaAlterada = true;
  PreencheGrade();
}

void TGCQWT::SpeedButton3Click() {
  // Inserts before the current row's field: row 3 gives position 2, and the old field 2 moves
  // down. In an empty table the clamp leaves position 0.
  const int pos = std::clamp(SG->Row() - 1, 0, TabelaEditada->CamposDef.Count());
  TabelaEditada->CamposDef.Insert(pos);
  EstruturaAlterada = true;
  PreencheGrade();
}

void TGCQWT::SpeedButton2Click() {
  if (TabelaEditada->CamposDef.Count() == 0) {
    ShowMensagem("Nenhum Campo");
    return;
  }
  if (ShowMensagemBox("Aten\u00e7\u00e3o: Confirma Elimina\u00e7\u00e3o do Campo?", "Eliminar",
                      mb::YesNo | mb::DefaultButton2) != mb::IdYes)
    return;
  const int pos = SG->Row() - 1;
  if (pos < 0 || pos >= TabelaEditada->CamposDef.Count()) return;
  TabelaEditada->CamposDef.Delete(pos);
  EstruturaAlterada = true;
  PreencheGrade();
}

// Returns true only when the file was written. A cancelled file dialog or a failed write keeps
// EstruturaAlterada as it was, so closeEvent still asks about unsaved changes.
bool TGCQWT::SalvaEstrutura() {
  const auto nome = plat::ui::saveFileName(
      {"Salvar Estruturas QW", TabelaEditada->getNomeArquivoEstrutura() + ".h",
       "Arquivos de Estrutura (ST*.H)|ST*.H|Arquivos Header (*.H)|*.H|Todos os Arquivos (*.*)|*.*", "H"});
  if (!nome || nome->empty()) return false;
  if (!GravaEstrutura(*TabelaEditada, *nome)) return false;
  EstruturaAlterada = false;
  return true;
}

void TGCQWT::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  {
    const QRect area = qwvcl::areaDaTela();
    // Stretches the window from its own corner to the screen's, less 40 pixels in height.
    // QRect::right() is the last pixel, hence the + 1: an area 1920 wide from 0 with the window at
    // x 64 gives 1919 + 1 - 64 = 1856.
    resize(area.right() + 1 - x(), area.bottom() + 1 - y() - 40);
  }
  // The columns must exist before their widths and headings are set.
  SG->SetColCount(NumColunas);
  const QFontMetrics fm(font());
  for (int c = 0; c < NumColunas; ++c) {
    // Starts from the width of the heading; the lines below replace or widen some columns. As the
    // widths begin afresh here, the added amounts do not pile up when the window is shown again.
    SG->SetColWidths(c, fm.horizontalAdvance(QString::fromUtf8(kCabecalhos[c])) + 10);
    SG->SetCells(c, 0, kCabecalhos[c]);
  }
  SG->SetColWidths(0, 100);
  SG->SetColWidths(1, 100);
  SG->SetColWidths(2, fm.horizontalAdvance(QStringLiteral("qwInscricaoEstadual")) + 7);
  SG->SetColWidths(3, 90);
  SG->SetColWidths(9, 70);
  SG->SetColWidths(10, SG->ColWidths(10) + 20);
  SG->SetColWidths(23, 70);
  SG->SetColWidths(24, 60);
  for (int c = 25; c <= 28; ++c) SG->SetColWidths(c, SG->ColWidths(c) + 25);
  Label1->setText(QString::fromStdString("Tabela: " + TabelaEditada->Name()));
  Label2->setText(QString::fromStdString("Op\u00e7\u00e3o: " + TabelaEditada->NomeOpcao));
  // Set on showing and left alone by PreencheGrade, so it can be compared with the current size in
  // Label3.
  Label4->setText(
      QString::fromStdString("Tamanho de Registro Inicial: " + plat::strprintf("%10d", TamanhoRegistro()) + " Bytes"));
  for (QLabel* l : {Label1, Label2, Label4}) l->adjustSize();
  if (TabelaEditada->CamposDef.Count() > 0)
    PreencheGrade();
  else
    edicao_ = false;
}

void TGCQWT::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Coming back to the window refreshes the cells, in case the table was changed from another one.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) PreencheGrade();
}

void TGCQWT::closeEvent(QCloseEvent* e) {
  // Comes before the test because applying the open edit may itself set EstruturaAlterada.
  FechaEditor();
  if (EstruturaAlterada && ShowMensagemBox("ATEN\u00c7\u00c3O:Falta salvar estrutura.Confirma Saida?", "MENSAGEM",
                                           mb::YesNo | mb::DefaultButton2) != mb::IdYes) {
    // Asked once: the next close goes through.
    EstruturaAlterada = false;
    e->ignore();
    return;
  }
  e->accept();
}

// Shows the cell's text, the field's type and its total size. It runs during painting, so it must
// touch Label5 only; a grid repaint from here would call it again without end.
void TGCQWT::atualizarDescricao(int col, int row) {
  if (row < 1 || row > TabelaEditada->CamposDef.Count()) return;
  QWDefineCampos& c = TabelaEditada->CamposDef[row - 1];
  Label5->setText(QString::fromStdString(SG->Cells(col, row) + " <> " + NomesTiposCampos[c.getTipo()] + " <> " +
                                         std::to_string(c.getTamanhoTotal())));
  Label5->adjustSize();
  Label5->update();
}

// Paints one whole cell. Fixed cells get a raised edge and return early; the others are coloured
// by Cinza and by whether they are current.
void TGCQWT::desenharCelula(QPainter& p, int col, int row, const QRect& r, bool fixa, bool focada) {
  const QString texto = QString::fromStdString(SG->Cells(col, row));
  const QRect area = r.adjusted(2, 2, 0, 0);
  if (fixa) {
    p.fillRect(r, corQt(SG->FixedColor));
    QColor corTexto = corQt(0x80000008);
    // A name matches when it contains the filter text, in upper or lower case; the heading row is
    // left out.
    if (col == 0 && row >= 1 && !Edit1->text().isEmpty() && texto.toLower().contains(Edit1->text().toLower()))
      corTexto = corQt(kAzul);
    p.setPen(corTexto);
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texto);
    // A raised inner edge.
    p.setPen(QColor(Qt::white));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(corQt(0x80000010));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    return;
  }
  const bool cinza = Cinza(col, row);
  QColor fundo = corQt(SG->Color), corTexto = corQt(0x80000008);
  if (focada) {
    // A grey cell keeps a colour of its own under the cursor, so the user still sees that it does
    // not apply.
    fundo = cinza ? corQt(kMarrom) : corQt(0x8000000D);
    corTexto = cinza ? textoLegendaInativa() : corQt(0x8000000E);
  } else if (cinza) {
    fundo = corQt(kCinza);
    corTexto = textoLegendaInativa();
  }
  p.fillRect(r, fundo);
  p.setPen(corTexto);
  p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texto);
  if (focada) {
    p.save();
    p.setPen(QPen(corTexto, 1, Qt::DotLine));
    // A one-pixel pen draws the outline one pixel beyond the width and height: a 100 by 20
    // rectangle would cover 101 by 21, so both are cut by one to stay in the cell.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
    // Painting the current cell is what makes the description follow the cursor.
    atualizarDescricao(col, row);
  }
}
