// The editable grid's column map and painting.
//
// The base grid paints every cell in each pass, so nothing here repaints
// synchronously: what a paint finds changed (the row count, the insert row,
// a new view) is queued with update() and painted by the next pass, and a
// pass queues nothing when nothing changed, so painting comes to rest.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/Strings.h"
#include "qwvcl/controls/ApoioGrades.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWGridEdit.h"
#include "qwvcl/util/Utilqw.h"

using qwvcl::cores::corQt;

namespace {

constexpr uint32_t clHighlight = 0x8000000D, clHighlightText = 0x8000000E, clInfoBk = 0x80000018, clYellow = 0x0000FFFF;

// Gives the ";"-part number n of a text, counting from 0: in "X;120;80", n = 0 is "X" and n = 1 is
// "120". The flag DesmStr fills is not needed here.
std::string parte(const std::string& texto, int n) {
  bool mais = false;
  return DesmStr(texto, n, mais);
}

// The lookup table of a field, or none.
QWTable* tabelaLK(const QWDefineCampos& f) { return dynamic_cast<QWTable*>(f.getLKTabela()); }

}  // namespace

// ---- Column map ---------------------------------------------------------------------------------

std::string QWGridEdit::AjustaColunas(int c) {
  // While this is false ColWidthsChanged ignores width changes, so the widths set below cannot be
  // written into Colunas from a half-built map. The early returns leave it false.
  mapaMontado_ = false;
  if (!QWDS) {
    SetColCount(2);
    SetColWidths(0, 12);
    TCustomGrid::SetRowCount(2);
    resize(150, 60);
    UltimoIndice = UltimoFiltro = UltimoDestaque = "-1";
    RecalculaColunas = true;
    return {};
  }
  SetColWidths(0, 12);
  QWTable* t = QWDS->getTabela();
  if (!t) return {};
  // The next free grid column; column 0 is the indicator.
  int n = 1;
  if (RecalculaColunas) {
    auto limite = [&n] {
      if (n > MaxColunas - 1) throw plat::Exception("Muitas colunas para edi\u00e7\u00e3o em QWGridEdit");
    };
    for (std::size_t j = 0; j < Colunas.size(); ++j) {
      const int f = QWDS->CodCampoTabela(parte(Colunas[j], 0));
      if (f < 0) continue;
      QWDefineCampos& fd = campo(f);
      // Each element takes its own column followed by its lookup return columns: 3 elements with 2
      // return fields give 3 * (1 + 2) = 9 columns. An element count of 0 still gives one.
      for (int m = 0; m < std::max(fd.getElementos(), 1); ++m) {
        limite();
        const auto i = static_cast<std::size_t>(n);
        ColCampo[i] = static_cast<int16_t>(f);
        ColElemento[i] = static_cast<int16_t>(m);
        // -2 marks a column without a lookup and -1 a value column whose field has one; a return
        // column holds the lookup table's field index, or -1 when the name is unknown.
        ColCampoLK[i] = -2;
        ColLK[i] = false;
        ColLinha[i] = static_cast<int16_t>(j);
        ColElementoSeguinte[i] = m != 0;
        ColNumerica[i] = qwvcl::grades::colunaNumerica(fd.getTipo());
        if (fd.getLKTabela() && !fd.getLKCampo().empty()) {
          ColCampoLK[i] = -1;
          QWTable* lk = tabelaLK(fd);
          const std::string& retorno = fd.getLKCamposRetorno();
          for (int k = 0; k < CountStr(retorno); ++k) {
            // n still points at the element's own column here, so it advances before each return
            // column; the increment after this loop then steps past the last one.
            ++n;
            limite();
            const auto l = static_cast<std::size_t>(n);
            // A name that is no field of the lookup table gives an empty column.
            const int campoLK = lk ? lk->CodCampoTabela(parte(retorno, k)) : -1;
            ColCampo[l] = static_cast<int16_t>(f);
            ColElemento[l] = static_cast<int16_t>(m);
            ColLK[l] = true;
            ColLinha[l] = static_cast<int16_t>(j);
            ColElementoSeguinte[l] = m != 0;
            ColCampoLK[l] = static_cast<int16_t>(campoLK);
            ColNumerica[l] = campoLK >= 0 && qwvcl::grades::colunaNumerica(lk->CamposDef[campoLK].getTipo());
          }
        }
        ++n;
      }
    }
    SetColCount(n);
    // No line of Colunas gave a column. The grid keeps one blank column, and the flag stays set so
    // that the next paint tries again.
    if (n <= 1) {
      SetColCount(2);
      RecalculaColunas = true;
      return {};
    }
  } else {
    n = ColCount();
  }

  // The elements of one field share a width: the first element column whose
  // width is no longer the default gives it to all of them.
  int larguraElementos = 0, idElementos = -1;
  // The search stops at the first match, so one field at most is evened out per call: element
  // columns of 80, 120 and 80 with getTamanhoNaConsulta() 10 all become 120. When the map is being
  // rebuilt, the widths from Colunas or the defaults replace this one.
  for (int l = 1; l < n && idElementos < 0; ++l) {
    const auto i = static_cast<std::size_t>(l);
    if (ColLK[i]) continue;
    QWDefineCampos& fd = campo(ColCampo[i]);
    if (fd.getElementos() != 0 && ColWidths(l) != 8 * fd.getTamanhoNaConsulta()) {
      larguraElementos = ColWidths(l);
      idElementos = fd.ID();
    }
  }
  const int larguraForm = formulario() ? formulario()->width() : width();
  // A column may grow to what the viewport would measure if the form filled the screen, plus 5:
  // screen 1920, viewport 600 and form 800 allow 1725.
  const int maxima = qwvcl::telaDaJanela(*this).width() + viewport()->width() - larguraForm + 5;
  std::string resultado;
  int retorno = 0;  // the k-th return column of its field
  for (int l = 1; l < n; ++l) {
    const auto i = static_cast<std::size_t>(l);
    QWDefineCampos& fd = campo(ColCampo[i]);
    QWTable* lk = ColLK[i] ? tabelaLK(fd) : nullptr;
    const QWDefineCampos* fLK = lk && ColCampoLK[i] >= 0 ? &lk->CamposDef[ColCampoLK[i]] : nullptr;
    // Restarts at every value column, so a value with two return columns, then another value,
    // counts 0, 0, 1, 0.
    retorno = ColLK[i] ? (l > 1 && ColLK[i - 1] ? retorno + 1 : 0) : 0;
    std::string titulo;
    int largura = ColWidths(l);
    if (ColLK[i]) {
      titulo = "(" + (fLK ? parte(fLK->getTitulo(), ColElemento[i]) : std::string()) + ")";
    } else {
      titulo = parte(fd.getTitulo(), ColElemento[i]);
      if (fd.ID() == idElementos) largura = larguraElementos;
    }
    if (RecalculaColunas) {
      const std::string& linha = Colunas[static_cast<std::size_t>(ColLinha[i])];
      // Part 0 of the line is the field name, part 1 the value column's width and parts 2 onwards
      // those of the return columns: "X;120;80;40" gives 120, 80 and 40. A part that is absent,
      // not a number or 0 means the default width.
      const int dada = plat::strToIntDef(parte(linha, ColLK[i] ? retorno + 2 : 1), 0);
      if (dada != 0) {
        largura = dada;
      } else if (ColLK[i]) {
        largura = fLK ? 8 * const_cast<QWDefineCampos*>(fLK)->getTamanhoNaConsulta() : 0;
        if (fLK && fLK->getTipo() == qwHiperTexto) largura = 200;
      } else {
        largura = 8 * fd.getTamanhoNaConsulta();
        if (fd.getTipo() == qwHiperTexto) largura = 200;
        if (fd.getTipo() == qwCaractere) largura += 12;
      }
    }
    // The inner max keeps the upper bound from falling below 20, which std::clamp requires. A
    // return column with no field arrives as 0 and leaves as 20.
    largura = std::clamp(largura, 20, std::max(maxima, 20));
    if (largura != ColWidths(l)) SetColWidths(l, largura);
    if (l == c) resultado = titulo;
  }
  // Reached only when every column was laid out; after an exception the map still counts as
  // unbuilt and is made again.
  RecalculaColunas = false;
  mapaMontado_ = true;
  return resultado;
}

// Rebuilds Colunas from the columns on screen: a value column starts a line with its name and
// width, and the return columns after it append theirs. Later elements are skipped, so the first
// element's width stands for the whole field.
void QWGridEdit::ColWidthsChanged() {
  // Only the form designer writes widths back; at run time they last until
  // the map is built again.
  if (!mapaMontado_ || !formulario() || !formulario()->DesignTime()) return;
  // Filled apart from Colunas, because the loop still takes the field names from the old lines
  // through ColLinha.
  std::vector<std::string> linhas;
  for (int l = 1; l < ColCount() && l < MaxColunas; ++l) {
    const auto i = static_cast<std::size_t>(l);
    if (ColElementoSeguinte[i]) continue;
    const std::string largura = std::to_string(ColWidths(l));
    if (!ColLK[i])
      linhas.push_back(parte(Colunas[static_cast<std::size_t>(ColLinha[i])], 0) + ";" + largura);
    else if (!linhas.empty())
      linhas.back() += ";" + largura;
  }
  Colunas = linhas;
}

// ---- Painting -----------------------------------------------------------------------------------

void QWGridEdit::paintEvent(QPaintEvent* e) {
  TCustomGrid::protegido([this] {
    ajustarAltura();
    // Done before the base class paints, so the cells of this pass already have the new column
    // count and widths.
    if (comTabela() && RecalculaColunas) AjustaColunas(0);
  });
  plat::FlagRestore pintando(emPintura_, true);
  TCustomGrid::paintEvent(e);
}

// Shrinks the grid so that its viewport ends on a row boundary. With rows of 18 the step is 19: a
// viewport of 200 becomes 190, or 189 when some columns do not fit and e is 1.
void QWGridEdit::ajustarAltura() {
  // A whole number of rows, always.
  const int passo = DefaultRowHeight() + 1;
  const int e = VisibleColCount() + FixedCols() < ColCount() ? 1 : 0;
  int cliente = viewport()->height();
  if ((cliente + e) % passo == 0) return;
  // Later adjustments start from the first height seen, not from the shrunk one. Otherwise, when e
  // goes from 1 to 0, a viewport of 189 would drop to 171 instead of returning to 190, losing a
  // row at each change.
  if (alturaLembrada_ >= 0)
    cliente = alturaLembrada_;
  else
    alturaLembrada_ = cliente;
  const int nova = cliente / passo * passo - e;
  if (nova > 0 && nova != viewport()->height()) resize(width(), height() - viewport()->height() + nova);
}

void QWGridEdit::mostrarNumeroRegistro() {
  // The standard record form shows the current record's number in the hint
  // of its Panel2.
  QWFormulario* form = formulario();
  if (!comTabela() || !form || !form->CadastroPadrao() || !hasFocus()) return;
  QWidget* painel = form->findChild<QWidget*>(QStringLiteral("Panel2"));
  if (!painel) return;
  painel->setToolTip(QString());
  // Record numbers start at 0 and are shown from 1. In any other state the hint stays empty, as
  // cleared above.
  if (QWDS->RegistroAtual() >= 0 && QWDS->estado() == qwBrowse)
    painel->setToolTip(QStringLiteral("Registro: ") + QString::number(QWDS->RegistroAtual() + 1));
}

// Runs before every cell that DrawCell paints with a data source. It opens the data source if
// needed, notices a changed view and makes room for a new record, each once per change because the
// remembered names and flags are updated on the spot.
bool QWGridEdit::prologoDesenho(const QRect& celula) {
  if (MemoFixo()) PrepararMemoFixo(celula);
  atualizarDica();
  QWDS->SetControles(false);
  if (QWDS->estado() == qwInactive && QWDS->getTabela()) QWDS->Open(true);
  if (desenhandoInsercao_ || (ocupado && !vistaMudou_)) return false;
  // Stopped at each cell and started again at the end of DrawCell, so it can only run out after
  // the last cell of a pass.
  timerFechamento_->stop();
  desenhando_ = true;
  const std::string indice = QWDS->getIndiceNome(), filtro = QWDS->getFiltroExpr(), destaque = QWDS->GetDestaqueExpr();
  if (indice != UltimoIndice || filtro != UltimoFiltro || destaque != UltimoDestaque) {
    UltimoIndice = indice;
    UltimoFiltro = filtro;
    UltimoDestaque = destaque;
    // The remembered names start as "-1", so the first comparison normally differs without any
    // change of view; it only records the names.
    if (primeiraVerificacaoVista_) {
      primeiraVerificacaoVista_ = false;
    } else {
      vistaMudou_ = true;
      Invalidate();
    }
  }
  const Estados estado = QWDS->estado();
  if (estado == qwInsert && !insercaoDesenhada_ && Edicao) {
    const int atual = Col();
    const QWTiposCampos tipo =
        atual < MaxColunas ? campo(ColCampo[static_cast<std::size_t>(atual)]).getTipo() : qwTexto;
    // An auto-increment column cannot be edited, so the cursor moves on first. insercaoDesenhada_
    // is still false and a later paint lays out the row. desenhando_ is cleared by hand because
    // DrawCell's guard does not exist yet.
    if (tipo == qwCodigoAutoInc || tipo == qwCodigoAutoIncLong) {
      SomaCol(true);
      desenhando_ = false;
      return false;
    }
    insercaoDesenhada_ = true;
    // Keeps a cell painted during the row changes below from entering this layout again.
    desenhandoInsercao_ = true;
    const bool temRegistros = QWDS->CountReg() > 0;
    if (Row() == RowCount() - 1 && temRegistros && InsereNoFim) {
      // The new record goes below the last row.
      InsereNoFim = false;
      // The old last row, not the new one. With 5 records and the cursor on row 5, the new record
      // gets row 6, which is read from the buffer, and rows 1 to 5 keep their positions.
      linhaInsercao_ = Row();
      TCustomGrid::SetRowCount(RowCount() + 1);
      TCustomGrid::SetRow(Row() + 1);
      desenhandoInsercao_ = false;
    } else {
      // The new record takes the current row; the rows below move down.
      InsereNoFim = false;
      linhaInsercao_ = Row();
      // Without records the grid already has one blank row under the title, and the new record
      // uses it.
      if (temRegistros) TCustomGrid::SetRowCount(RowCount() + 1);
      desenhandoInsercao_ = false;
    }
    Invalidate();
  } else if (estado != qwInsert) {
    insercaoDesenhada_ = false;
  }
  if (estado == qwBrowse) {
    EdicaoAlterada = false;
    EsconderEditores();
  }
  return true;
}

// Text of a column from whatever record the data source's buffer holds, so textoCelula must have
// loaded the right one first. Unless AutoSizeMemo is on, a memo is cut at its first line break and
// ends in dots: "abc", a break and "def" show as "abc...".
std::string QWGridEdit::textoDoBuffer(int c, int r) {
  const auto i = static_cast<std::size_t>(c);
  QWDefineCampos& fd = campo(ColCampo[i]);
  std::string texto;
  if (ColLK[i]) {
    QWTable* lk = tabelaLK(fd);
    if (lk && ColCampoLK[i] >= 0) texto = QWDS->GTLK(fd.getNome(), lk->CamposDef[ColCampoLK[i]].getNome(), 0);
  } else {
    // Tells the data source that the text is for a row other than the current one. The former
    // value goes back on both paths, since an exception from GT leaves through here.
    const bool outra = r != Row();
    const bool antes = QWDS->getDesenhandoOutraLinha();
    QWDS->SetDesenhandoOutraLinha(outra);
    try {
      texto = QWDS->GT(ColCampo[i], ColElemento[i]);
    } catch (...) {
      QWDS->SetDesenhandoOutraLinha(antes);
      throw;
    }
    QWDS->SetDesenhandoOutraLinha(antes);
  }
  if (fd.getTipo() == qwHiperTexto && !ColLK[i] && !AutoSizeMemo) {
    const auto quebra = texto.find_first_of("\r\n");
    if (quebra != std::string::npos && quebra > 0) texto.resize(quebra);
    texto += "...";
  }
  return texto;
}

// Gives the text of a cell, either from the values being typed or by moving the data source to the
// row's record, reading it and putting back the saved position and buffer on every way out.
std::string QWGridEdit::textoCelula(int c, int r, bool lerRegistro, bool& destacado) {
  destacado = false;
  if (!lerRegistro) {
    // The row being inserted or edited: the values typed so far.
    std::string texto = textoDoBuffer(c, r);
    if (ColLK[static_cast<std::size_t>(c)] && texto == "0") texto.clear();
    return texto;
  }
  // Rows below an inserted one are shifted by one. With the new record on row 3, row 2 reads
  // position 1 and row 4 reads position 2, the record that stood on row 3 before.
  const int posicao = insercaoDesenhada_ && r > linhaInsercao_ ? r - 2 : r - 1;
  const bool navegando = QWDS->estado() == qwBrowse;
  const QWDataSource::LeituraGuardada guardada = QWDS->GuardarLeitura();
  std::string texto;
  try {
    QWDS->SetPosicaoAtual(r - 1);
    if (!navegando) QWDS->SetLeituraSilenciosa(true);
    QWDS->Open(true);
    QWDS->SetLeituraSilenciosa(false);
    QWDS->SetPosicaoAtual(posicao);
    // Not done while a row is inserted or edited: the record count lacks the new record, and its
    // row would be taken away. No records asks for 1 row, but the grid keeps 2, and the second is
    // blanked below.
    if (navegando || !Edicao) {
      linhasDesejadas_ = static_cast<int>(QWDS->CountReg()) + 1;
      if (RowCount() != linhasDesejadas_ || RowCount() < 2) {
        TCustomGrid::SetRowCount(linhasDesejadas_ > 1 ? linhasDesejadas_ : 2);
        Invalidate();
      }
    }
    if (!navegando || QWDS->CountReg() > 0) {
      // The first cell of a row reads the record and the others restore that snapshot, so a row
      // costs one read however many columns it has.
      if (posicao == posicaoCache_) {
        QWDS->RestaurarLeitura(cache_);
      } else {
        posicaoCache_ = posicao;
        // The handler is taken out so that reads made only for painting do not call it. It has to
        // be put back on both the normal and the failing path.
        auto depoisLer = std::move(QWDS->AfterRead);
        QWDS->AfterRead = nullptr;
        QWDS->SetCongelarEmEdicao(false);
        if (!navegando) QWDS->SetLeituraSilenciosa(true);
        try {
          QWDS->Refresh(false);
        } catch (...) {
          // The position was noted before the read. Left in place after a failure, it would make
          // the next cell of this row show another row's snapshot.
          posicaoCache_ = -1;
          QWDS->SetLeituraSilenciosa(false);
          QWDS->SetCongelarEmEdicao(true);
          QWDS->AfterRead = std::move(depoisLer);
          throw;
        }
        // Kept beside the snapshot, because the row's other cells do not read again and take the
        // highlight from here.
        cacheDestacado_ = QWDS->Destacado();
        QWDS->SetLeituraSilenciosa(false);
        QWDS->SetCongelarEmEdicao(true);
        QWDS->AfterRead = std::move(depoisLer);
        cache_ = QWDS->GuardarLeitura();
      }
      texto = textoDoBuffer(c, r);
      destacado = cacheDestacado_;
    }
    if (linhasDesejadas_ < 2) {
      texto.clear();
      destacado = false;
    }
  } catch (...) {
    QWDS->SetLeituraSilenciosa(false);
    QWDS->RestaurarLeitura(guardada);
    throw;
  }
  QWDS->RestaurarLeitura(guardada);
  return texto;
}

// Fills the cell with the canvas brush and writes in its pen and font, which the caller sets
// beforehand. Normally this is one line, but with AutoSizeMemo a memo is wrapped and also sets the
// height of its row.
void QWGridEdit::WriteText(QPainter& canvas, const QRect& celula, int DX, int DY, const std::string& texto,
                           bool direita, const QRect& recorte, int c, int r) {
  const QString t = QString::fromStdString(texto);
  canvas.save();
  canvas.setClipRect(recorte, Qt::IntersectClip);
  canvas.fillRect(recorte, canvas.brush());
  const bool memoInteiro = AutoSizeMemo && r != 0 && c > 0 && c < MaxColunas && comTabela() &&
                           !ColLK[static_cast<std::size_t>(c)] &&
                           campo(ColCampo[static_cast<std::size_t>(c)]).getTipo() == qwHiperTexto;
  if (!memoInteiro) {
    const QFontMetrics fm(canvas.font());
    // QRect::right() is one less than left plus width, hence the + 1. In a cell from 100 with
    // width 80, a text 30 wide starts at 180 - 30 - 3 = 147.
    const int x = direita ? celula.right() + 1 - fm.horizontalAdvance(t) - 3 : celula.left() + DX;
    canvas.drawText(QPoint(x, celula.top() + DY + fm.ascent()), t);
    canvas.restore();
    return;
  }
  // The whole memo, its long lines wrapped, and the row as high as it needs.
  QFont fonte = canvas.font();
  fonte.setPointSize(MemoFonteTamanho);
  canvas.setFont(fonte);
  const QFontMetrics fm(fonte);
  const int x = celula.left() + DX, disponivel = celula.width() - 2, passo = DefaultRowHeight();
  int y = DY, pedacos = 0;
  auto escrever = [&](const QString& linha) {
    canvas.drawText(QPoint(x, celula.top() + y + fm.ascent()), linha);
    y += passo;
  };
  // The two-character break comes first in the pattern so that it counts once, not as an extra
  // empty line.
  QStringList linhas = t.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!linhas.isEmpty() && linhas.back().isEmpty()) linhas.removeLast();
  for (QString resto : linhas) {
    while (fm.horizontalAdvance(resto) > disponivel) {
      // The longest beginning that fits and ends a word (or has no space
      // at all); a word wider than the cell is broken between characters.
      int fim = 0;
      // If "abc def g" fits but "abc def gh" does not, the last prefix ending a word is "abc def "
      // and fim is 8; "ghi" goes to the next line.
      for (int k = 1; k <= resto.size(); ++k) {
        const QString inicio = resto.left(k);
        if (fm.horizontalAdvance(inicio) >= disponivel) break;
        if (inicio.endsWith(QLatin1Char(' ')) || !inicio.contains(QLatin1Char(' '))) fim = k;
      }
      // At least one character is taken each time; in a cell narrower than a character the outer
      // loop would otherwise never end.
      fim = std::max(fim, 1);
      escrever(resto.left(fim));
      ++pedacos;
      resto = resto.mid(fim);
    }
    escrever(resto);
  }
  canvas.restore();
  int altura = passo;
  if (!linhas.isEmpty()) {
    // One step per line plus one per extra piece: 3 lines with 2 extra pieces at 18 make 90. In a
    // viewport of 100 the limit is 78, so it drops to 72 and the row becomes 73.
    altura = (static_cast<int>(linhas.size()) + pedacos) * passo;
    while (altura >= viewport()->height() - 22 && altura > 0) altura -= passo;
    // Never lower than one row, however low the grid.
    altura = std::max(altura + 1, passo + 1);
  }
  SetRowHeights(r, altura);
}

// Paints a title or indicator cell. A title too wide for its cell is tried at 7 points and then
// set at 6, with a larger top margin so that the smaller letters do not sit too high.
void QWGridEdit::desenharFixa(QPainter& canvas, int c, int r, const QRect& rect, std::string texto) {
  int margem = 2;
  const QFontMetrics normal(canvas.font());
  if (normal.horizontalAdvance(QString::fromStdString(texto)) > rect.width() - 4) {
    QFont titulo = *fonteTitulo_;
    titulo.setPointSize(7);
    canvas.setFont(titulo);
    margem = 3;
    if (QFontMetrics(titulo).horizontalAdvance(QString::fromStdString(texto)) > rect.width() - 4) {
      titulo.setPointSize(6);
      canvas.setFont(titulo);
      margem = 5;
    }
  }
  uint32_t fundo = FixedColor;
  // Only the current row is marked: ">" in general, "A" while it is edited and "+" while it is
  // inserted.
  if (c == 0 && r > 0) {
    texto = " ";
    if (r == Row() && !movendo_) mostrarNumeroRegistro();
    if (r == Row() && !movendo_) {
      texto = ">";
      fundo = clYellow;
      if (comTabela() && Edicao && QWDS->estado() == qwEdit) texto = "A";
      if (comTabela() && Edicao && QWDS->estado() == qwInsert) texto = "+";
    }
  }
  if (OnDrawGridCell && QWDS) {
    // The handler sees fixed cells too; its colours are not used for them.
    uint32_t corTexto = semCor, corFundo = semCor;
    bool aplicar = false;
    OnDrawGridCell(r, c, corTexto, corFundo, aplicar, QWDS, texto);
  }
  canvas.setBrush(corQt(fundo));
  canvas.setPen(corQt(cores::clNavy));
  canvas.fillRect(rect, corQt(fundo));
  WriteText(canvas, rect, 2, margem, texto, false, rect, c, r);
  qwvcl::grades::desenharBorda(canvas, rect);
}

void QWGridEdit::DrawCell(QPainter& canvas, int c, int r, const QRect& rect, TGridDrawState S) {
  // Painting opens the data source and moves it from record to record, which must not happen in
  // the middle of these operations.
  if ((comTabela() && QWDS->getTabela()->Reindexando) || eliminando_ || editandoMestre_) return;
  // These are members, so a colour the handler chose for the previous cell would otherwise carry
  // over to this one.
  CorFundo_ = CorTexto_ = semCor;
  AplicarCoresSelecao_ = false;
  if (QWDS && !prologoDesenho(rect)) return;
  // Clears the flag on every way out from here on, including an exception raised while a record is
  // read.
  struct FimDesenho {
    QWGridEdit& g;
    ~FimDesenho() { g.desenhando_ = false; }
  } fim{*this};
  // The widest column allowed depends on the viewport, so a new grid width has the map rebuilt by
  // the next title cell or paint.
  if (width() != larguraUltimoDesenho_) {
    RecalculaColunas = true;
    larguraUltimoDesenho_ = width();
  }
  // Set for each cell, because desenharFixa may have left a smaller font on the canvas.
  canvas.setFont(font());
  std::string texto;
  bool destacado = false;
  if (S.Fixed && r == 0) {
    if (c > 0) texto = AjustaColunas(c);
    // Painting the titles drops the snapshot, so the rows after them are read afresh and show
    // changes made since the last pass.
    posicaoCache_ = -1;
  } else if (comTabela() && c < MaxColunas && c > 0 && ColCount() > 1) {
    // False only for the current row of an editable grid outside browsing, whose values are still
    // in the buffer and not in the file.
    const bool ler = QWDS->estado() == qwBrowse || r != Row() || !Edicao;
    texto = textoCelula(c, r, ler, destacado);
  }
  if (S.Fixed) {
    desenharFixa(canvas, c, r, rect, texto);
  } else {
    if (OnDrawGridCell) OnDrawGridCell(r, c, CorTexto_, CorFundo_, AplicarCoresSelecao_, QWDS, texto);
    if (Zebras && r != 0 && r % 2 == 1 && (CorFundo_ == semCor || CorFundo_ == corFigura)) CorFundo_ = clInfoBk;
    const bool editando = QWDS && (QWDS->estado() == qwInsert || QWDS->estado() == qwEdit);
    uint32_t fundo, frente;
    // The selection colours are for browsing only; while a row is edited its cells keep the normal
    // ones. The handler's colours replace them only if it also set AplicarCoresSelecao_.
    if (S.Focused && !movendo_ && !editando) {
      fundo = clHighlight;
      frente = clHighlightText;
      if (AplicarCoresSelecao_ && CorFundo_ != semCor && CorFundo_ != corFigura) fundo = CorFundo_;
      if (AplicarCoresSelecao_ && CorTexto_ != semCor) frente = CorTexto_;
    } else {
      fundo = Color;
      frente = cores::clWindowText;
      if (CorFundo_ != semCor && CorFundo_ != corFigura) fundo = CorFundo_;
      if (CorTexto_ != semCor) frente = CorTexto_;
    }
    // Comes after the other choices, so a highlighted record keeps this text colour even under the
    // selection.
    if (destacado) frente = cores::clFuchsia;
    canvas.setBrush(corQt(fundo));
    canvas.setPen(corQt(frente));
    if (CorFundo_ == corFigura && FiguraCelula) {
      canvas.drawImage(rect, *FiguraCelula);
    } else {
      WriteText(canvas, rect, 2, 2, texto, c < MaxColunas && ColNumerica[static_cast<std::size_t>(c)], rect, c, r);
    }
    if ((S.Selected || S.Focused) && !movendo_) {
      if (CorFundo_ == corFigura && FiguraCelulaSelecionada)
        canvas.drawImage(rect, *FiguraCelulaSelecionada);
      else if (S.Focused && QWDS && QWDS->estado() == qwBrowse)
        DrawFocusRect(canvas, rect);
    }
    // The editor is placed only if the grid is the form's active control and the cell is painted
    // at its full column width; a cut-off cell gets none.
    if (S.Selected && c == Col() && r == Row() && comTabela() && formulario() &&
        formulario()->ActiveControl() == this && rect.width() == ColWidths(c))
      SelecionaEdit(c, r);
    if (MemoFixo() && QWDS && QWDS->estado() == qwBrowse) AtualizarMemoFixo();
  }
  if (QWDS) {
    timerFechamento_->start();
    QWDS->SetCongelarEmEdicao(true);
    QWDS->SetControles(true);
  }
}
