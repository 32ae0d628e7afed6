/*
 * Carries the behaviour the grids share: column alignment, option texts, the cell edge, a second
 * data source on the same view and the incremental search. The search keeps no state here: the
 * caller owns the character array and its counter, which acumularBusca changes, textoDaBusca reads
 * and encerrarBusca clears. The array must start filled with zeros, since the first zero marks the
 * end of the text.
 */
#include "qwvcl/controls/ApoioGrades.h"

#include <QLineEdit>
#include <QPainter>
#include <QRect>

#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/recordengine/QWControles.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/report/ExpExcel.h"

namespace qwvcl::grades {

namespace {
// The high bit makes corQt take the low byte as a palette index instead of reading the value as a
// colour.
constexpr uint32_t clBtnHighlight = 0x80000014, clBtnShadow = 0x80000010;
}  // namespace

bool colunaNumerica(QWTiposCampos tipo) {
  switch (tipo) {
    case qwCodigoChar:
    case qwCodigo:
    case qwCodigoLong:
    case qwCodigoAutoInc:
    case qwCodigoAutoIncLong:
    case qwValor:
    case qwValorDown:
    case qwMoeda:
    case qwMoedaSigned: return true;
    default: return false;
  }
}

std::vector<std::string> textosDasOpcoes(const QWDefineCampos& campo) {
  std::vector<std::string> v;
  const auto& o = campo.getOpcoes();
  // With five lines, indexes 2 and 4 are taken; with fewer than three the loop never runs and the
  // list is empty.
  for (std::size_t i = 2; i < o.size(); i += 2) v.push_back(o[i]);
  return v;
}

// QRect's right() and bottom() are its last pixels inside, so the edge stays within r. The shadow
// is drawn second and wins the two corners it shares with the light lines. save and restore give
// the caller its pen back.
void desenharBorda(QPainter& canvas, const QRect& r) {
  canvas.save();
  canvas.setPen(cores::corQt(clBtnHighlight));
  canvas.drawLine(r.left(), r.bottom(), r.left(), r.top());
  canvas.drawLine(r.left(), r.top(), r.right(), r.top());
  canvas.setPen(cores::corQt(clBtnShadow));
  canvas.drawLine(r.right(), r.top(), r.right(), r.bottom());
  canvas.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
  canvas.restore();
}

void abrirCopiaDaVista(QWDataSource& origem, QWDataSource& copia, const std::string& indice, bool opcoesPorTexto) {
  copia.SetTabela(origem.getTabela());
  copia.SetIndiceNome(indice);
  // A date part of zero means none is set, so the copy keeps its own.
  if (origem.getDiaNomeArq()) copia.SetDiaNomeArq(origem.getDiaNomeArq());
  if (origem.getMesNomeArq()) copia.SetMesNomeArq(origem.getMesNomeArq());
  if (origem.getAnoNomeArq()) copia.SetAnoNomeArq(origem.getAnoNomeArq());
  copia.SetDiretorioTipo(origem.getDiretorioTipo());
  copia.SetPastaExplicita(origem.GetDiretorio());
  copia.Open(true);
  if (opcoesPorTexto) copia.SetOpcoesPorTexto(true);
  copia.SetFiltroExpr(origem.getFiltroExpr());
  copia.SetFiltrado(origem.getFiltrado());
  if (origem.getRange()) {
    // The range's index and both bounds are in place before SetRange turns it on.
    copia.SetRangeIndice(origem.getRangeIndice());
    copia.SetRangeStart(origem.getRangeStart());
    copia.SetRangeEnd(origem.getRangeEnd());
    copia.SetRange(true);
  }
  if (origem.OnFiltro) copia.OnFiltro = origem.OnFiltro;
}

void exportarVista(QWDataSource& origem, std::vector<std::string> colunas) {
  // A copy of its own, so the export's walk leaves the grid's position alone.
  QWDataSource copia;
  try {
    abrirCopiaDaVista(origem, copia, origem.getIndiceNome());
    copia.First();
    TExpExcel exportador;
    // exportar gets a pointer to the by-value list, so whatever it does to the columns stays out
    // of the caller's list.
    exportador.exportar(&copia, &colunas);
  } catch (...) {
    copia.Close();
    throw;
  }
  copia.Close();
}

std::unique_ptr<QLineEdit> novaCaixaBusca(QWidget* pai) {
  auto caixa = std::make_unique<QLineEdit>(pai);
  caixa->setEnabled(false);
  cores::aplicarCorFundo(*caixa, ::cores::clAqua);
  // Disabled only so it never takes the focus from the grid: the typed text
  // is drawn black, not in the light grey of a disabled field, which aqua
  // leaves unreadable.
  QPalette paleta = caixa->palette();
  paleta.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
  caixa->setPalette(paleta);
  caixa->setFrame(false);
  caixa->hide();
  return caixa;
}

bool acumularBusca(std::array<char16_t, 100>& texto, uint16_t& contador, char16_t tecla) {
  if (tecla >= 32) {
    texto[contador] = tecla;
    // The counter stops at 99, the last position, so a write never leaves the array.
    if (contador < 99) ++contador;
    return true;
  }
  if (tecla != 8) return false;
  // With "ab" the counter is 2: positions 2 and 1 are zeroed and "a" stays. On an empty text the
  // counter stays at 0, and the key still counts as handled.
  texto[contador] = 0;
  if (contador > 0) --contador;
  texto[contador] = 0;
  return true;
}

std::string textoDaBusca(const std::array<char16_t, 100>& texto) {
  QString t;
  for (char16_t ch : texto) {
    if (ch == 0) break;
    t.append(QChar(ch));
  }
  return t.toStdString();
}

void encerrarBusca(std::array<char16_t, 100>& texto, uint16_t& contador, QLineEdit* caixa) {
  // The whole array is cleared because acumularBusca writes no zero after a character: the rest of
  // a longer old search would show behind the new one.
  texto.fill(0);
  contador = 0;
  if (!caixa) return;
  caixa->clear();
  caixa->hide();
  caixa->repaint();
}

}  // namespace qwvcl::grades
