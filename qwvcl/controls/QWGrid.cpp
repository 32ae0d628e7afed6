/*
 * Shows the records of a data source as a grid whose painting does the reading. Drawing the title
 * row builds the map from grid columns to fields and elements; drawing a data row moves the source
 * to that row's record, and the row count is taken again when the data stamp or the index has
 * changed. Keys, scroll bar and incremental search move the current row, and its repaint then
 * refreshes the lookup label. Marks are kept per record number, not per row. The source's files
 * are closed after reading unless a key is held down.
 */
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/ApoioGrades.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/IndiceAutomatico.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "platform/base/Exception.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWControles.h"
#include "qwvcl/recordengine/QWDefIndices.h"
#include "qwvcl/util/Utilqw.h"

using namespace qwvcl::teclas;
using qwvcl::cores::corQt;

namespace {

constexpr uint32_t clHighlight = 0x8000000D, clHighlightText = 0x8000000E, clWindowText = 0x80000008,
                   clBlack = 0x00000000;
// Used twice: AjustaTamanho leaves this many pixels free under the grid, and buscar puts the
// search box there.
constexpr int kAlturaCaixaBusca = 21;

bool mesmoNome(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts keep bytes above 127 from reaching tolower as negative numbers, which it does not
  // accept.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

QWGrid::QWGrid(QWidget* pai) : TCustomGrid(pai) {
  SetFixedCols(0);
  SetRowCount(2);
  SetDefaultRowHeight(17);
  SetFixedRows(1);
  resize(100, 41);
  SetOptions((Options() & ~goRangeSelect) | goDrawFocusSelected | goColSizing | goColMoving | goThumbTracking);
  // DrawCell paints background, text and focus itself, so the base grid must not draw them too.
  DefaultDrawing = false;
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu is created by DoEnter, so there may be none yet when the request comes.
    if (menu_) menu_->popup(mapToGlobal(p));
  });
}

QWGrid::~QWGrid() = default;

// Guards the code that goes on to use qwds_ or campoDaColuna, neither of which can work without a
// source and its table.
bool QWGrid::comTabela() const { return qwds_ && qwds_->getTabela(); }

// Makes no checks of its own: it needs a table and a column below MaxColunas that AjustaColunas
// has already mapped.
QWDefineCampos& QWGrid::campoDaColuna(int c) const {
  return qwds_->getTabela()->CamposDef[ColCampo[static_cast<std::size_t>(c)]];
}

// A null source is accepted: the next title paint goes through AjustaColunas, which takes the grid
// back to one column and two rows.
void QWGrid::SetQWDS(QWDataSource* ds) {
  if (ds == qwds_) return;
  qwds_ = ds;
  Invalidate();
}

void QWGrid::SetQWLK(bool ligado) {
  // The label is written while the current cell is drawn, so that cell is repainted to fill or
  // clear it by the new setting.
  if (ligado != qwlk_ && QWLKLabel && Row() > 0) InvalidateCell(Col(), Row());
  qwlk_ = ligado;
}

std::string QWGrid::BuscaTexto() const { return qwvcl::grades::textoDaBusca(buscaTexto_); }

void QWGrid::FechaDB() {
  if (qwds_) qwds_->FecharArquivos();
}

// ---- Column map and size -----------------------------------------------------------

std::string QWGrid::AjustaColunas(int c) {
  if (!qwds_) {
    SetColCount(1);
    SetRowCount(2);
    resize(100, 41);
    // Both values mean "nothing read yet": no data row has number -1, and the index name "-1"
    // makes lerLinha see a change and count again.
    UltimaLinhaLida = -1;
    UltimoIndice = "-1";
    RecalculaColunas = true;
    return {};
  }
  QWTable* t = qwds_->getTabela();
  if (!t) return {};
  // The widths set below are the grid's own adjustments. ColWidthsChanged could take them for the
  // user's if a mouse button is down, so the flag is put back at the end.
  const bool layoutSalvo = LayoutAlterado;
  const int campos = t->CamposDef.Count();
  // Columns follow the fields' query order, one per element and at least one per field. With marks
  // on, a field B of order 0 without elements and a field A of order 1 with 3 elements, column 0
  // holds the marks, 1 is B, 2 to 4 are A's elements 0 to 2, and n ends at 5. A field of order -1
  // matches no j and gets no column.
  int n = Marcacao ? 1 : 0;
  for (int j = 0; j < campos; ++j)
    for (int k = 0; k < campos; ++k) {
      QWDefineCampos& campo = t->CamposDef[k];
      if (campo.getConsOrdem().Ordem != j || !campo.getConsulta()) continue;
      for (int m = 0; m < std::max(campo.getElementos(), 1); ++m) {
        if (RecalculaColunas) {
          // Tested before the write, so no index reaches MaxColunas. The throw leaves
          // RecalculaColunas set, and the next title paint tries again.
          if (n >= MaxColunas) throw plat::Exception("Muitas colunas para consulta em QWGrid");
          const auto i = static_cast<std::size_t>(n);
          ColCampo[i] = static_cast<int16_t>(k);
          ColElemento[i] = static_cast<int16_t>(m);
          ColNumerica[i] = qwvcl::grades::colunaNumerica(campo.getTipo()) ? 1 : 0;
        }
        ++n;
      }
    }
  if (n != ColCount() && n != 0) SetColCount(n);
  // Comes about only without marks, as the mark column alone makes n 1. One blank column stays,
  // and the map is built again on the next call.
  if (n == 0) {
    SetColCount(1);
    RecalculaColunas = true;
    return {};
  }
  if (FixedCols() == 0 && Marcacao) SetFixedCols(1);
  if (Marcacao) SetColWidths(0, 16);
  const int inicio = Marcacao ? 1 : 0;
  // A user's new width of one element column goes to every element of it.
  int largura = -1, idLigado = -1;
  for (int l = inicio; l < n; ++l) {
    const QWDefineCampos& campo = campoDaColuna(l);
    // LarguraColunaLista holds the width the last pass ended with, so a different width here means
    // the column was resized since. The search stops at the first such column.
    if (campo.getElementos() > 0 && ColWidths(l) != campo.LarguraColunaLista) {
      largura = ColWidths(l);
      idLigado = campo.ID();
      break;
    }
  }
  const QFontMetrics fm(font());
  const int larguraTela = qwvcl::telaDaJanela(*this).width();
  // The widest a column may get: the screen less what the window has around the viewport, plus 5.
  // A 1920 screen, an 800 window and a 760 viewport give 1920 - 40 + 5 = 1885.
  const int limite = larguraTela - (window()->width() - viewport()->width()) + 5;
  std::string resultado;
  for (int l = inicio; l < n; ++l) {
    QWDefineCampos& campo = campoDaColuna(l);
    bool mais = false;
    const std::string titulo = DesmStr(campo.getTitulo(), ColElemento[static_cast<std::size_t>(l)], mais);
    if (campo.getElementos() > 0 && campo.ID() == idLigado) SetColWidths(l, largura);
    // A rebuilt map may put another field in this column, so the width comes from the field: the
    // stored one or, when that is 0, 8 pixels per unit of its query size (size 10 gives 80).
    if (RecalculaColunas)
      SetColWidths(l, campo.LarguraColunaLista != 0 ? campo.LarguraColunaLista : 8 * campo.getTamanhoNaConsulta());
    const int larguraTitulo = fm.horizontalAdvance(QString::fromStdString(titulo)) + 10;
    // The title's width is a minimum and the limit comes after it, so the limit wins. A title 95
    // pixels wide needs 105 and widens an 80 pixel column to that.
    if (ColWidths(l) < larguraTitulo) SetColWidths(l, larguraTitulo);
    if (ColWidths(l) > limite) SetColWidths(l, limite);
    if (l == c) resultado = titulo;
    // Keeps the final width, which the next pass compares with the column to detect a resize. It
    // is capped because the field holds 16 bits.
    campo.LarguraColunaLista = static_cast<int16_t>(std::min(ColWidths(l), static_cast<int>(INT16_MAX)));
  }
  RecalculaColunas = false;
  LayoutAlterado = layoutSalvo;
  return resultado;
}

// Takes the parent's width and a height of whole rows, with room left for the search box. With a
// client height of 400, rows of 17 + 1 and 4 pixels that belong to no row, (400 - 21 - 4) / 18
// gives 20 rows and a height of 4 + 360 = 364.
void QWGrid::AjustaTamanho() {
  QWidget* pai = parentWidget();
  if (!pai) return;
  const QRect cliente = pai->contentsRect();
  bool mudou = false;
  if (cliente.width() != width()) {
    resize(cliente.width(), height());
    mudou = true;
  }
  const int passo = DefaultRowHeight() + 1;
  const int excesso = height() - GridHeight();
  const int linhas = (cliente.height() - kAlturaCaixaBusca - excesso) / passo;
  if (GridHeight() != linhas * passo) {
    resize(width(), 36);
    resize(width(), std::max(excesso + linhas * passo, 0));
    mudou = true;
  }
  if (mudou) Invalidate();
}

// ---- Rows ---------------------------------------------------------------------------

void QWGrid::posicionar(int linha) {
  qwds_->SetControles(false);
  // Row 0 is the title, so row 1 is position 0. buscar does the reverse when it turns a found
  // position into a row.
  qwds_->SetPosicaoAtual(linha - 1);
  qwds_->Open(true);
  qwds_->Refresh(false);
}

std::string QWGrid::indiceEmVigor() const {
  // The automatic order of the key field (or of the records) is no index for
  // the list: the key field's own search serves.
  return qwvcl::indiceEmVigor(*qwds_);
}

// The stamp is read after the source has moved to the row. Records are counted again only when the
// stamp or the index differs from the last count, so scrolling through unchanged data costs no
// count.
void QWGrid::lerLinha(int r) {
  posicionar(r);
  carimboAtual_ = qwds_->CarimboDados();
  if (carimboAtual_ != carimboVisto_ || indiceEmVigor() != UltimoIndice) recontar();
}

void QWGrid::recontar() {
  FechaDB();
  UltimoIndice = indiceEmVigor();
  // Counts the title too: 50 records give 51. An empty list gives 1, but the grid keeps 2 rows,
  // and DrawCell leaves the second blank because this value is below 2.
  linhasDesejadas_ = static_cast<int>(qwds_->CountReg()) + 1;
  if (Marcacao) {
    // Marks are indexed by record number, so they are sized by the total count and not by the
    // records in view; 100 records give slots 0 to 100. Existing marks are kept, and just the
    // slots from the old QtdMarcados on start from PreMarcados.
    const int n = static_cast<int>(qwds_->CountRegTotal()) + 1;
    Marcados.resize(static_cast<std::size_t>(n), 0);
    for (int i = QtdMarcados; i < n; ++i) {
      // A negative QtdPreMarcados counts as 0 and one beyond the list stops at its end.
      const auto fim = PreMarcados.begin() +
                       std::min<std::size_t>(static_cast<std::size_t>(std::max(QtdPreMarcados, 0)), PreMarcados.size());
      Marcados[static_cast<std::size_t>(i)] = std::find(PreMarcados.begin(), fim, i) != fim ? 1 : 0;
    }
    QtdMarcados = n;
  }
  if (RowCount() != linhasDesejadas_ || RowCount() < 2) SetRowCount(linhasDesejadas_ > 1 ? linhasDesejadas_ : 2);
  // This is the stamp read before counting, so a change made during the count still shows as a
  // difference at the next row read.
  carimboVisto_ = carimboAtual_;
  // The count runs in the middle of a paint. After the first load, rows drawn earlier may show old
  // data, so the grid is painted again.
  if (primeiraCarga_)
    primeiraCarga_ = false;
  else
    Invalidate();
}

// ---- Painting -----------------------------------------------------------------------

void QWGrid::paintEvent(QPaintEvent* e) {
  if (comTabela()) protegido([this] { AjustaTamanho(); });
  TCustomGrid::paintEvent(e);
  // Must follow the base paint: that is where the title row rebuilds the column map after a move.
  // The current column is then found again by field ID and element, since its number may have
  // changed.
  if (idCampoRestaurar_ != -1 && comTabela()) {
    for (int l = FixedCols(); l < ColCount(); ++l)
      if (campoDaColuna(l).ID() == idCampoRestaurar_ &&
          ColElemento[static_cast<std::size_t>(l)] == elementoRestaurar_) {
        SetCol(l);
        break;
      }
    idCampoRestaurar_ = -1;
    Invalidate();
  }
}

void QWGrid::WriteText(QPainter& canvas, const QRect& celula, int DX, int DY, const std::string& texto, bool direita,
                       const QRect& recorte) {
  const QString t = QString::fromStdString(texto);
  const QFontMetrics fm(canvas.font());
  // QRect::right() is the last pixel inside, hence the + 1. A cell at 100 with width 80 and a text
  // of 30 starts at 179 + 1 - 30 - 3 = 147. DX counts only for left-aligned text.
  const int x = direita ? celula.right() + 1 - fm.horizontalAdvance(t) - 3 : celula.left() + DX;
  const int y = celula.top() + DY;
  canvas.save();
  canvas.setClipRect(recorte, Qt::IntersectClip);
  canvas.fillRect(recorte, canvas.brush());
  // DY gives the top of the text, while drawText wants the baseline, so the ascent is added.
  canvas.drawText(QPoint(x, y + fm.ascent()), t);
  canvas.restore();
}

void QWGrid::DrawEdge(QPainter& canvas, const QRect& r) { qwvcl::grades::desenharBorda(canvas, r); }

void QWGrid::DrawCell(QPainter& canvas, int c, int r, const QRect& rect, TGridDrawState estado) {
  std::string texto;
  int32_t registro = -1;
  bool destacado = false;
  if (r == 0) {
    // Each title cell runs the whole column pass and gets back its own title; data cells depend on
    // the map this leaves.
    texto = AjustaColunas(c);
  } else if (comTabela() && c < MaxColunas) {
    // The first cell drawn of a row moves the source; the others reuse that record because
    // UltimaLinhaLida is set at the end. Code that moves the source elsewhere has to reset it to
    // -1, as buscar does.
    if (r != UltimaLinhaLida) lerLinha(r);
    if (linhasDesejadas_ >= 2) {
      const QWDefineCampos& campo = campoDaColuna(c);
      texto = qwds_->GT(ColCampo[static_cast<std::size_t>(c)], ColElemento[static_cast<std::size_t>(c)]);
      registro = qwds_->getQuantidadeRegistros() > 0 ? qwds_->RegistroAtual() : -1;
      if (campo.getTipo() == qwHiperTexto) {
        const auto quebra = texto.find_first_of("\r\n");
        // A cell shows just the first line: "abc", a line break and "def" become "abc...". A text
        // that starts with a break is not cut, and the dots are added to one-line texts too.
        if (quebra != std::string::npos && quebra > 0) texto.resize(quebra);
        texto += "...";
      }
      destacado = qwds_->Destacado();
    }
    // With a key held down the files stay open from cell to cell, so repeated moves do not reopen
    // them; KeyUp closes them.
    if (!teclaPressionada_) FechaDB();
  }
  canvas.setFont(font());
  if (estado.Fixed || r == 0) {
    canvas.setBrush(corQt(FixedColor));
    canvas.fillRect(rect, corQt(FixedColor));
    canvas.setPen(corQt(cores::clNavy));
    if (!(Marcacao && c == 0)) {
      WriteText(canvas, rect, 2, 2, texto, false, rect);
      DrawEdge(canvas, rect);
    } else if (r == 0) {
      if (ImagemMarcacao) canvas.drawImage(rect, *ImagemMarcacao);
    } else {
      QRect quadro = rect.adjusted(3, 3, -3, -3);
      canvas.fillRect(quadro, corQt(cores::clWindow));
      // registro is -1 when the source has no record, and a record newer than the last count may
      // lie beyond the marks; both are drawn unmarked.
      if (registro >= 0 && registro < QtdMarcados && Marcados[static_cast<std::size_t>(registro)] == 1) {
        quadro = rect.adjusted(4, 4, -4, -4);
        canvas.fillRect(quadro, corQt(clBlack));
      }
      DrawEdge(canvas, quadro);
    }
  } else {
    uint32_t corTexto = semCor, corFundo = semCor;
    bool aplicar = false;
    std::string conteudo = texto;
    // The handler may change the text and both colours; semCor means it chose none. On the current
    // cell its colours replace the highlight only if it also sets aplicar, on other cells they
    // count without it.
    if (OnDrawGridCell) OnDrawGridCell(r, c, corTexto, corFundo, aplicar, qwds_, conteudo);
    // While the scroll thumb is dragged no cell is drawn as current, which also spares the label's
    // reads at each step.
    const bool atual = (estado.Selected || estado.Focused) && !desenharSemSelecao_;
    uint32_t fundo, frente;
    if (atual) {
      fundo = clHighlight;
      frente = clHighlightText;
      if (aplicar && corFundo != semCor) fundo = corFundo;
      if (aplicar && corTexto != semCor) frente = corTexto;
    } else {
      fundo = Color;
      frente = clWindowText;
      if (corFundo != semCor) fundo = corFundo;
      if (corTexto != semCor) frente = corTexto;
    }
    // Comes last so that a highlighted record keeps its text colour over the selection and the
    // handler's choice.
    if (destacado) frente = cores::clFuchsia;
    canvas.setBrush(corQt(fundo));
    canvas.setPen(corQt(frente));
    WriteText(canvas, rect, 2, 2, conteudo, c < MaxColunas && ColNumerica[static_cast<std::size_t>(c)], rect);
    if (estado.Focused && !desenharSemSelecao_) DrawFocusRect(canvas, rect);
    if (atual) atualizarLabel(c);
  }
  UltimaLinhaLida = r;
}

// ---- Lookup label -------------------------------------------------------------------

void QWGrid::limparLabel() {
  if (QWLKLabel) QWLKLabel->clear();
  if (QWLKLabelContinua) QWLKLabelContinua->hide();
}

void QWGrid::atualizarLabel(int c) {
  if (!QWLKLabel) return;
  if (!qwlk_ || linhasDesejadas_ < 2 || !comTabela()) {
    limparLabel();
    return;
  }
  const QWDefineCampos& campo = campoDaColuna(c);
  const auto i = static_cast<std::size_t>(c);
  // A field with a complete lookup shows the looked-up values, a hypertext field its whole text,
  // which the cell shows shortened, and other fields empty the label.
  if (campo.getLKTabela() && !campo.getLKCampo().empty() && !campo.getLKCamposRetorno().empty()) {
    AtualizaLKMemo(ColCampo[i], ColElemento[i]);
  } else if (campo.getTipo() == qwHiperTexto) {
    QWLKLabel->setText(QString::fromStdString(qwds_->GT(ColCampo[i], ColElemento[i])));
    AtualizaQWLKLabelContinua();
  } else {
    limparLabel();
  }
  // The label's reads opened the memo file or lookups again.
  if (!teclaPressionada_) FechaDB();
}

void QWGrid::AtualizaLKMemo(int campo, int elemento) {
  if (!QWLKLabel || !comTabela()) return;
  const QWDefineCampos& def = qwds_->getTabela()->CamposDef[campo];
  std::string texto;
  bool mais = true;
  for (int k = 0; mais; ++k) {
    const std::string nome = DesmStr(def.getLKCamposRetorno(), k, mais);
    // DesmStr reports through mais whether another name follows. An empty last name ends the loop
    // without a lookup. Two values "Ana" and "Sol" give "Ana  Sol  ", each followed by two spaces.
    if (nome.empty() && !mais) break;
    texto += qwds_->GTLK(def.getNome(), nome, elemento) + "  ";
  }
  QWLKLabel->setText(QString::fromStdString(texto));
  AtualizaQWLKLabelContinua();
}

void QWGrid::AtualizaQWLKLabelContinua() {
  if (!QWLKLabel) return;
  if (QWLKLabelContinua && !QWLKLabel->text().isEmpty()) {
    // The height the text takes wrapped at the label's width.
    const QFontMetrics fm(QWLKLabel->font());
    const int altura =
        fm.boundingRect(QRect(0, 0, std::max(QWLKLabel->width(), 1), INT_MAX), Qt::TextWordWrap, QWLKLabel->text())
            .height();
    if (QWLKLabel->height() < altura) {
      // Only x is set, so the marker overlaps the last 12 pixels of the label and keeps its own
      // height on the form.
      QWLKLabelContinua->move(QWLKLabel->x() + QWLKLabel->width() - 12, QWLKLabelContinua->y());
      QWLKLabelContinua->show();
    } else {
      QWLKLabelContinua->hide();
    }
  }
  if (QWLKLabelContinua && QWLKLabel->text().isEmpty()) QWLKLabelContinua->hide();
}

// ---- Keys and the scroll bar -------------------------------------------------------

void QWGrid::KeyDown(int& Key, TShiftState Shift) {
  espacoTratado_ = false;
  if (Key == 32 && (Shift & ssShift) && Marcacao && QtdMarcados > 0) {
    MarcarTodos();
    // The same key press still reaches KeyPress, which would toggle the current row on top of the
    // change just made; the flag makes it skip that.
    espacoTratado_ = true;
    return;
  }
  // Keeps the files open until KeyUp, through the repaints that the row moves below cause.
  teclaPressionada_ = true;
  const int visiveis = VisibleRowCount();
  if (!(Shift & (ssShift | ssAlt | ssCtrl))) {
    switch (Key) {
      case VK_UP:
        if (Row() > 1) SetRow(Row() - 1);
        return;
      case VK_DOWN:
        if (Row() < RowCount() - 1) SetRow(Row() + 1);
        return;
      // A page up stops at row 1, never on the title: with 10 rows visible, row 12 goes to 2 and
      // row 11 to 1.
      case VK_PRIOR: SetRow(Row() - visiveis < 2 ? 1 : Row() - visiveis); return;
      case VK_NEXT: SetRow(Row() + visiveis < RowCount() - 1 ? Row() + visiveis : RowCount() - 1); return;
      default: break;
    }
  } else if (Shift & ssCtrl) {
    switch (Key) {
      case VK_HOME: SetRow(1); return;
      case VK_END: SetRow(RowCount() - 1); return;
      case VK_UP:
      // Swallowed, so that the base grid does not act on them.
      case VK_DOWN: return;
      default: break;
    }
  }
  TCustomGrid::KeyDown(Key, Shift);
}

void QWGrid::KeyUp(int& Key, TShiftState Shift) {
  FechaDB();
  teclaPressionada_ = false;
  TCustomGrid::KeyUp(Key, Shift);
}

// Scrolling moves the current row, not just the view, so the selection and the label follow the
// bar.
void QWGrid::WMVScroll(int codigo, int posicao) {
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  const int ultima = RowCount() - 1;
  const int visiveis = VisibleRowCount();
  auto polegar = [&](int pos) {
    const int maximo = verticalScrollBar()->maximum();
    if (maximo <= 0) return;  // no range: nothing to map
    // Maps the thumb's share of the range to a row. With a maximum of 100 and 51 rows, 50 gives
    // 25, and 100 gives 51, which is clamped to the last row, 50.
    SetRow(std::clamp(static_cast<int>(static_cast<double>(pos) / maximo * RowCount()), 1, ultima));
  };
  switch (codigo) {
    case SB_LINEUP:
      if (Row() > 1) SetRow(Row() - 1);
      break;
    case SB_LINEDOWN:
      if (Row() < ultima) SetRow(Row() + 1);
      break;
    case SB_TOP: SetRow(1); break;
    case SB_BOTTOM: SetRow(ultima); break;
    case SB_PAGEUP: SetRow(Row() - visiveis < 2 ? 1 : Row() - visiveis); break;
    case SB_PAGEDOWN: SetRow(Row() + visiveis < ultima ? Row() + visiveis : ultima); break;
    case SB_THUMBTRACK:
      desenharSemSelecao_ = true;
      polegar(posicao);
      break;
    case SB_THUMBPOSITION:
      polegar(verticalScrollBar()->sliderPosition());
      // Cleared after the last move, then the cell is repainted so that the selection and the
      // label come back.
      desenharSemSelecao_ = false;
      if (Row() > 0) InvalidateCell(Col(), Row());
      break;
    default: break;
  }
}

// ---- Incremental search -------------------------------------------------------------

void QWGrid::KeyPress(char16_t& Key) {
  if (espacoTratado_) {
    espacoTratado_ = false;
    return;
  }
  // With marks on, the space bar toggles the row and never becomes part of the search text.
  if (Key == u' ' && Marcacao && QtdMarcados > 0) {
    MarcarLinha(Row());
    return;
  }
  if (RowCount() > 2 && comTabela()) {
    if (qwvcl::grades::acumularBusca(buscaTexto_, contadorBusca_, Key)) buscar();
  }
  TCustomGrid::KeyPress(Key);
}

void QWGrid::buscar() {
  QWTable* t = qwds_->getTabela();
  const std::string indice = indiceEmVigor();
  // With neither an index nor a key field there is nothing to search by, so the typed text is
  // dropped.
  if (indice.empty() && t->getCampoChave().empty()) {
    contadorBusca_ = 0;
    buscaTexto_.fill(0);
    return;
  }
  if (timerBusca_) timerBusca_->start();
  // Makes OnTimer1 let one timeout pass, which gives the user longer to type the next letter.
  buscaPendente_ = true;
  if (caixaBusca_) {
    caixaBusca_->setGeometry(x(), y() + height(), width() - 3, kAlturaCaixaBusca);
    caixaBusca_->setText(QString::fromStdString(BuscaTexto()));
    caixaBusca_->show();
    // Drawn at once, because the search that follows holds up the event loop and a normal update
    // would wait for it.
    caixaBusca_->repaint();
  }
  try {
    qwds_->BuscaProxBD(indice, BuscaTexto(), false);
  } catch (const std::exception& e) {
    // Even a failed search may have moved the source, so the cached row and index are dropped
    // before the error goes on.
    UltimaLinhaLida = -1;
    UltimoIndice = "-1";
    throw plat::Exception(e.what());
  }
  // The source now stands on the found record, so the next row drawn must be positioned and
  // counted anew.
  UltimaLinhaLida = -1;
  UltimoIndice = "-1";
  bool moveu = false;
  const int alvo = qwds_->PosicaoAtual() + 1;
  if (alvo != Row()) {
    SetRow(alvo);
    moveu = true;
  }
  std::string primeiro = qwds_->getPrimeiroCampoIndiceAtual();
  if (primeiro.empty()) primeiro = t->getCampoChave();
  // Takes the current column to the field being searched: the first of the index or, without one,
  // the key field. Names are compared without regard to case.
  for (int l = FixedCols(); l < std::min(ColCount(), MaxColunas); ++l) {
    const QWDefineCampos& campo = campoDaColuna(l);
    if (!mesmoNome(campo.getNome(), primeiro)) continue;
    if (l != Col() && campo.getConsOrdem().Ordem != -1 && campo.getConsulta()) {
      SetCol(l);
      moveu = true;
    }
    break;
  }
  if (moveu) InvalidateRow(Row());
}

void QWGrid::OnTimer1() {
  // Two timeouts of 4 seconds end a search: with the last letter at 0 s, the one at 4 s just
  // clears the flag and the one at 8 s clears the text and the box. Each new letter restarts the
  // timer.
  if (buscaPendente_) {
    buscaPendente_ = false;
    return;
  }
  if (timerBusca_) timerBusca_->stop();
  qwvcl::grades::encerrarBusca(buscaTexto_, contadorBusca_, caixaBusca_.get());
}

// ---- Marks and the mouse -----------------------------------------------------------

void QWGrid::MarcarLinha(int linha) {
  if (!comTabela() || QtdMarcados <= 0) return;
  qwds_->SetControles(false);
  SetRow(linha);
  // The row must be turned into its record first, as the mark belongs to the record number and
  // stays with it when the order of the list changes.
  posicionar(linha);
  if (qwds_->getQuantidadeRegistros() > 0) {
    const int32_t r = qwds_->RegistroAtual();
    if (r >= 0 && r < QtdMarcados) {
      auto& m = Marcados[static_cast<std::size_t>(r)];
      m = m == 1 ? 0 : 1;
    }
  }
  // No file stays open between two rows.
  if (!teclaPressionada_) FechaDB();
  InvalidateRow(linha);
}

void QWGrid::MarcarTodos() {
  if (Marcados.empty()) return;
  // Slot 0 decides for the whole list, so mixed marks become equal: 0 there marks everything, and
  // the next call unmarks it.
  const int16_t valor = Marcados[0] == 1 ? 0 : 1;
  std::fill(Marcados.begin(), Marcados.end(), valor);
  Invalidate();
}

void QWGrid::MouseDown(Qt::MouseButton botao, TShiftState Shift, int X, int Y) {
  TCustomGrid::MouseDown(botao, Shift, X, Y);
  // While this is set, ColWidthsChanged takes a new width for the user's and flags the layout as
  // changed.
  mouseApertado_ = true;
  if (botao != Qt::LeftButton || !Marcacao || QtdMarcados <= 0) return;
  int c, r;
  MouseToCell(X, Y, c, r);
  if (c != 0) return;
  if (r >= 1)
    MarcarLinha(r);
  else if (r == 0)
    MarcarTodos();
}

void QWGrid::MouseUp(Qt::MouseButton botao, TShiftState Shift, int X, int Y) {
  TCustomGrid::MouseUp(botao, Shift, X, Y);
  mouseApertado_ = false;
}

// ---- Columns ------------------------------------------------------------------------

bool QWGrid::BeginColumnDrag(int& Origin, int& Destination, const QPoint& MousePt) {
  colunaInicioArrasto_ = Col();
  if (!comTabela() || Origin >= MaxColunas) return TCustomGrid::BeginColumnDrag(Origin, Destination, MousePt);
  // The elements of a field move together, so a drag may start just at the first or last of its
  // columns: with 3 elements, 0 and 2 are accepted and 1 is refused.
  const int elemento = ColElemento[static_cast<std::size_t>(Origin)];
  return elemento == 0 || elemento >= campoDaColuna(Origin).getElementos() - 1;
}

void QWGrid::ColumnMoved(int de, int para) {
  if (de == para || !comTabela()) return;
  LayoutAlterado = true;
  QWDefCampos& campos = qwds_->getTabela()->CamposDef;
  // The map still describes the columns before the move, so de and para both lead to the right
  // fields here; it is rebuilt at the next title paint.
  QWDefineCampos& movido = campoDaColuna(de);
  const int a = movido.getConsOrdem().Ordem;
  if (colunaInicioArrasto_ >= 0 && colunaInicioArrasto_ < MaxColunas) {
    idCampoRestaurar_ = campoDaColuna(colunaInicioArrasto_).ID();
    elementoRestaurar_ = ColElemento[static_cast<std::size_t>(colunaInicioArrasto_)];
  }
  const int b = campoDaColuna(para).getConsOrdem().Ordem;
  // The fields passed over shift by one and the moved one jumps by their number. With A, B, C, D
  // at 0 to 3 and A moved to C, B gets 0, C gets 1 and A gets 0 + 2, which shows B, C, A, D.
  // Fields not allowed in the query are neither shifted nor counted.
  int mudados = 0;
  for (int k = 0; k < campos.Count(); ++k) {
    QWDefineCampos& f = campos[k];
    const int o = f.getConsOrdem().Ordem;
    if (o == -1 || !f.getConsultaPermite()) continue;
    if (de < para && o > a && o <= b) {
      f.setConsOrdem(QWConsultaOrdem{o - 1});
      ++mudados;
    } else if (de > para && o >= b && o < a) {
      f.setConsOrdem(QWConsultaOrdem{o + 1});
      ++mudados;
    }
  }
  movido.setConsOrdem(QWConsultaOrdem{de < para ? a + mudados : a - mudados});
  RecalculaColunas = true;
  Invalidate();
}

void QWGrid::ColWidthsChanged() {
  if (mouseApertado_) LayoutAlterado = true;
}

// ---- Focus, export and report -------------------------------------------------------

void QWGrid::DoEnter() {
  // Built once, at the first focus with a table and PermiteExcel set; later focus changes keep the
  // same menu.
  if (comTabela() && !menu_ && PermiteExcel) {
    menu_ = new QMenu(this);  // owned by the grid
    QAction* exportar = menu_->addAction(QStringLiteral("E&xportar para Excel"));
    exportar->setObjectName(QStringLiteral("ExportaExcel1"));
    exportar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(exportar, &QAction::triggered, this, [this] { protegido([this] { EventoExportaExcel(); }); });
    QAction* relatorio = menu_->addAction(QString::fromUtf8("&Relat\u00f3rio"));
    relatorio->setObjectName(QStringLiteral("TRelatorio1"));
    relatorio->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(relatorio, &QAction::triggered, this, [this] { protegido([this] { EventoRelatorio(); }); });
    // The shortcuts work while the grid has the focus, the menu closed.
    for (QAction* a : {exportar, relatorio}) {
      a->setShortcutContext(Qt::WidgetShortcut);
      addAction(a);
    }
  }
  // The search box sits under the grid, in its parent; a grid without one
  // searches without showing it.
  if (parentWidget()) {
    // The box and the timer live only while the grid has the focus; DoExit destroys them, so code
    // that uses them tests for null.
    caixaBusca_ = qwvcl::grades::novaCaixaBusca(parentWidget());
    caixaBusca_->setText(QString::fromStdString(BuscaTexto()));
  }
  timerBusca_ = std::make_unique<QTimer>();
  timerBusca_->setInterval(4000);
  connect(timerBusca_.get(), &QTimer::timeout, this, [this] { protegido([this] { OnTimer1(); }); });
  buscaTexto_.fill(0);
  contadorBusca_ = 0;
  buscaPendente_ = desenharSemSelecao_ = teclaPressionada_ = false;
  limparLabel();
}

void QWGrid::DoExit() {
  caixaBusca_.reset();
  if (timerBusca_) timerBusca_->stop();
  timerBusca_.reset();
  limparLabel();
}

void QWGrid::verificarComando(const char* semRegistros) {
  // Must come first, since the two tests after it use qwds_.
  if (!comTabela())
    throw plat::Exception("Falta infomar 'QWDataSource' e ou 'Tabela' em '" + objectName().toStdString() + "'.");
  if (qwds_->estado() != qwBrowse)
    throw plat::Exception("Para uso desta op\u00e7\u00e3o estado do grid deve ser qwBrowse.");
  if (qwds_->CountReg() == 0) throw plat::Exception(semRegistros);
}

void QWGrid::EventoExportaExcel() {
  verificarComando("N\u00e3o h\u00e1 registros para exporta\u00e7\u00e3o.");
  std::vector<std::string> colunas;
  // Takes the names from the column map, so the export has the fields in screen order, without the
  // mark column.
  for (int l = Marcacao ? 1 : 0; l < std::min(ColCount(), MaxColunas); ++l)
    colunas.push_back(campoDaColuna(l).getNome());
  qwvcl::grades::exportarVista(*qwds_, std::move(colunas));
}

void QWGrid::EventoRelatorio() {
  verificarComando("N\u00e3o h\u00e1 registros para relat\u00f3rio.");
  if (vg.OnRelatorio) vg.OnRelatorio(qwds_);
}
