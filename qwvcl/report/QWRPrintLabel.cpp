// Label rendering: what a label says on the page being prepared, how it is
// fitted to its width, and how it lands on the page picture or, in text
// mode, in the text page.
//
// Inside this file label texts are single-byte Windows-1252, as the text
// grid holds them; they become UTF-8 only where a width is measured or text
// is drawn.
#include <algorithm>
#include <cstdlib>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/report/DigitosBarCode.h"
#include "qwvcl/report/LinhaCodigoBarras.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/QuebraTexto.h"

namespace {

// The metrics object is built on the first call and then shared, so every width in this file is
// measured by the same one.
const plat::emf::GdiFontMetrics& metricas() {
  static const plat::emf::GdiFontMetrics m;
  return m;
}

// Callers cut and measure in Windows-1252, where one byte is one character, so a cut cannot fall
// inside a UTF-8 sequence; the conversion happens only here, on the finished piece.
int largura(const plat::emf::Font& f, const std::string& texto1252) {
  return metricas().textWidth(f, plat::cp1252::toUtf8(texto1252));
}

// Works on a copy of Font, so asking for another size leaves the label's own font alone. Bold is
// taken from Fonte.
plat::emf::Font fonteDoLabel(const QWRLabel& l, int tamanho) {
  QWRFontePlataforma f = l.Font;
  f.Size = tamanho;
  return QWRFont::CriaFonte(f, l.Fonte.Bold());
}

// ltBarCodeDig is left out: it is handled as text, so its height follows its font and it adds
// nothing to the page's barcode lines.
bool ehCodigoBarras(qwRLabelTSys s) { return s == ltBarCode || s == ltBarCodeDraw || s == ltBarCodeGuias; }

// Step 3 of the head: the label's height follows its font (its width when
// turned), except for barcodes.
void ajustaAltura(QWRLabel& l) {
  if (ehCodigoBarras(l.System())) return;
  // Size 10 gives 15 either way. desenha calls this twice, before and after the shrinking, so the
  // final height belongs to the size really used.
  if (l.Angulo() != 0)
    l.Width = l.Font.Size + 5;
  else
    l.Height = l.Font.Size + 5;
}

// Position 1 puts the piece before the first character, and 0 is taken the same way. With "abc",
// position 5 becomes index 3 and appends.
std::string insere(std::string s, std::size_t pos, const std::string& o) {
  // A 1-based insertion point past the end appends, as the text routines do.
  const std::size_t p = pos == 0 ? 0 : std::min(pos - 1, s.size());
  return s.insert(p, o);
}

std::string numero(int n) { return std::to_string(n); }

// The 44-digit barcode of a 48-digit line: its four check digits removed.
std::string semDigitos(std::string s) {
  // Each position allows for the digits already removed: 12, 23, 34 and 45 here are digits 12, 24,
  // 36 and 48 of the original line. A shorter text loses only the positions it has.
  for (std::size_t pos : {12u, 23u, 34u, 45u})
    if (pos - 1 < s.size()) s.erase(pos - 1, 1);
  return s;
}

void registraPagina(std::vector<std::string>& lista, const std::string& pagina) {
  // The pages are kept in text order, not number order: "10" comes before "2". The insertion point
  // relies on the list already being in that order.
  lista.insert(std::lower_bound(lista.begin(), lista.end(), pagina), pagina);
}

// The text a label cut to its width keeps: its shortest beginning that,
// followed by "W", is wider than the width; the whole text when none is.
std::string corta(const std::string& texto, int w, const plat::emf::Font& f) {
  // With letters 6 wide, a "W" 10 wide and a width of 30, the beginnings measure 10, 16, 22, 28
  // and 34, so four letters are kept. A width smaller than one "W" keeps nothing.
  for (std::size_t n = 0; n <= texto.size(); ++n)
    if (largura(f, texto.substr(0, n) + "W") > w) return texto.substr(0, n);
  return texto;
}

// A line break counts as overflow whatever the width, so a short text of two lines is also sent to
// be wrapped or cut.
bool transborda(const std::string& texto, int w, const plat::emf::Font& f) {
  return texto.find_first_of("\r\n") != std::string::npos || largura(f, texto) > w;
}

}  // namespace

uint32_t QWReport::DefineColor(uint32_t cor) const { return Colorido ? cor : 0; }

plat::emf::Brush& QWReport::DefineBrush(plat::emf::Brush& brush) const {
  // The caller's brush itself is changed and the same object returned; without colour the
  // background becomes white, as DefineColor turns the ink black.
  if (!Colorido) brush.color = 0xFFFFFF;
  return brush;
}

void QWReport::CriaFonteVertical(const QWRLabel& label, plat::emf::Font& fonte) {
  // Starting from a fresh font keeps settings of an earlier use from surviving in the caller's
  // object.
  fonte = plat::emf::Font{};
  fonte.face = label.Font.Name;
  fonte.height = plat::emf::fontHeightForPoints(label.Font.Size);
  fonte.weight = label.Fonte.Bold() ? 700 : 400;
  // Escapement is counted in tenths of a degree, so 900 turns the text a quarter turn and it runs
  // upwards from its starting point.
  fonte.escapement = 900;
}

// Each byte from 170 to 178 becomes one blank, so the length does not change and columns worked
// out from the original text still hold. Bytes 170 and 171 are ones escreveNaGrade itself writes
// as marks.
std::string QWReport::ConvComando(std::string texto) {
  for (char& c : texto) {
    // Where char is signed, bytes above 127 are negative and the range test below would never
    // match without this conversion.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 170 && b <= 178) c = ' ';
  }
  return texto;
}

// Justifies a line by widening its inner gaps until it has as many characters as "W"s fit in the
// width. With room for 10, "AB CD E" lacks 3: each of its two gaps gets one more blank and the
// last also takes the remainder, giving "AB  CD   E".
std::string QWReport::AlinhaLabelTextoDireita(const std::string& texto, int largura_, const plat::emf::Font& fonte) {
  // The lower limit of 1 avoids a division by zero when "W" measures nothing.
  const int c = largura_ / std::max(1, largura(fonte, "W"));
  std::string s = texto;
  // For a text of blanks only, the search returns npos, npos + 1 is 0, and the whole text is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  const int len = static_cast<int>(s.size());
  if (len >= c) return s;
  const int extra = c - len;
  // Blanks before the first word are indentation: they are neither counted as gaps nor widened.
  const std::size_t primeiro = s.find_first_not_of(' ');
  if (primeiro == std::string::npos) return s;
  int lacunas = 0;
  std::size_t ultima = 0;
  for (std::size_t i = primeiro; i < s.size(); ++i)
    if (s[i] == ' ') {
      ++lacunas;
      ultima = i;
    }
  if (lacunas == 0) return s;
  int por = extra / lacunas;
  // When every gap would need five or more extra blanks, the line is left ragged.
  if (por >= 5) return s;
  // With fewer missing blanks than gaps, the gaps are widened by one from the left until the
  // missing count is used up; postos stops the rest.
  if (por == 0) por = 1;
  std::string r;
  int postos = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    r.push_back(s[i]);
    if (s[i] != ' ' || i < primeiro) continue;
    for (int k = 0; k < por && postos < extra; ++k, ++postos) r.push_back(' ');
    // The last gap takes what the division left over, so the result has exactly c characters.
    if (i == ultima)
      for (; postos < extra; ++postos) r.push_back(' ');
  }
  return r;
}

void QWReport::DesenhaFrame(int left, int top, int right, int bottom, const QWFrame& frame,
                            plat::emf::MetafileCanvas* canvas) {
  if (ModoTexto() || !canvas) return;
  if (!frame.DrawTop() && !frame.DrawBottom() && !frame.DrawLeft() && !frame.DrawRight()) return;
  canvas->setPen(plat::emf::Pen{DefineColor(frame.Color()), frame.Width(), static_cast<uint32_t>(frame.Style())});
  auto linha = [&](int x1, int y1, int x2, int y2) {
    canvas->moveTo(x1, y1);
    canvas->lineTo(x2, y2);
  };
  if (frame.DrawTop()) linha(left, top, right, top);
  if (frame.DrawBottom()) linha(left, bottom, right, bottom);
  if (frame.DrawLeft()) linha(left, top, left, bottom);
  if (frame.DrawRight()) linha(right, top, right, bottom);
  // The frame's pen is replaced by a default one, so its colour, width and style do not carry over
  // to what is drawn next. The pen that was set before the call is not brought back.
  canvas->setPen(plat::emf::Pen{});
}

void QWReport::PintaImagem(const QWRImage& imagem, int left, int top) {
  if (!canvasPagina || imagem.Picture.empty()) return;
  const int x = left + imagem.Left, y = top + imagem.Top;
  int w = imagem.Width, h = imagem.Height;
  // Without Stretch the component's own Width and Height are ignored and the picture is drawn at
  // the size it states for itself, which needs it to be parsed first.
  if (!imagem.Stretch) {
    const plat::emf::Picture p = plat::emf::Picture::read(imagem.Picture);
    w = p.widthPx();
    h = p.heightPx();
  }
  canvasPagina->stretchMetafile(plat::emf::Rect{x, y, x + w, y + h}, imagem.Picture);
}

// One label drawn once: the call's place and options, and what the steps
// work out for the ones after them (the text, the label's rectangle, its
// font). The steps run in the order of PrintLabel below.
struct QWReport::DesenhoLabel {
  QWReport& r;
  QWRLabel& l;
  // Null when the report has no spool, so the steps test it before use, except registraTotal and
  // guardaCodigoBarras, whose callers have tested it.
  QWRPrinter* s;
  const qwRLabelTSys sys;
  const int left, top, right, bottom;
  plat::emf::MetafileCanvas* canvas;
  // These two refer to the caller's variables. They are written only when the label wraps into
  // more than one line; otherwise the caller keeps the values it passed.
  int16_t& linhas;
  int16_t& altura;
  const bool continuacao;
  // numeroLinha counts the pieces of a wrapped label from 1; -1 asks text mode for an empty text.
  const int numeroLinha, height;

  std::string texto{};  // Windows-1252
  int H0 = 0;           // the label's height once its font is final
  int X = 0, Y = 0, W = 0;
  plat::emf::Font fonteLabel{};
  // texto is cut, wrapped and decorated on the way, while the later lines of a wrapped label and
  // the barcode digits need the caption whole.
  std::string legenda{};  // the caption the text came from, Windows-1252

  void desenha();

  // The label's text: the bound field's value, the System value or the
  // caption; a field or System value becomes the caption.
  void defineTexto();
  std::string valorDoSistema(const std::string& legendaAtual) const;
  // An AutoSizeFonte label shrinks 15 -> 12 -> 10 -> 7 while too wide; a
  // continuation line takes size 7.
  void encolheFonte();
  // A label showing a total remembers the page, its rectangle, height and
  // text row, so the total can be drawn again at the same place.
  void registraTotal();
  // The text of this line: wrapped, cut or whole; false when the label
  // wrapped into more lines. Shared by both modes.
  bool ajustaTexto();

  void escreveNaGrade();
  void desenhaNaPagina();
  void preparaCores();
  // Barcode labels: the guide boxes drawn, the code's blanks and dots put
  // in, the digits' font chosen; a drawn barcode leaves no text.
  void formataCodigoBarras();
  void escreveTexto();
  void escreveGirado(const std::string& utf8);
  // The barcode line of the page's text lines, at most ten per page.
  void guardaCodigoBarras();
  // The frame of a wrapped label stays open towards its next line.
  void desenhaMoldura(bool linhaUnica);
};

void QWReport::PrintLabel(QWRLabel* label, int left, int top, int right, int bottom, plat::emf::MetafileCanvas* canvas,
                          int16_t& linhas, int16_t& altura, bool continuacao, int numeroLinha, int height) {
  // A disabled label leaves linhas and altura untouched too.
  if (!label->Enabled) return;
  DesenhoLabel d{*this,  *label, Spool(), label->System(), left,        top,         right,
                 bottom, canvas, linhas,  altura,          continuacao, numeroLinha, height};
  d.desenha();
}

void QWReport::DesenhoLabel::desenha() {
  l.Font.Size = l.Fonte.Size();
  // Taken before encolheFonte runs, so this minimum reflects the label's set size and not a
  // shrunken one.
  if (s && l.Font.Size < s->menorTamanhoLabel) s->menorTamanhoLabel = l.Font.Size;
  ajustaAltura(l);
  defineTexto();

  // Read before the shrinking changes Fonte; the guard below puts this value back so that the next
  // drawing starts again from the full size.
  const int tamanhoFonte = l.Fonte.Size();
  encolheFonte();
  l.Font.Size = l.Fonte.Size();
  ajustaAltura(l);
  H0 = l.Height;

  // The size is restored on every way out, errors included.
  struct RestauraTamanho {
    QWRLabel& l;
    int t;
    ~RestauraTamanho() {
      l.Fonte.SetSize(t);
      l.Font.Size = t;
    }
  } restaura{l, tamanhoFonte};

  // Only the first drawing registers a label. While the totals are being filled in, the same label
  // is drawn again on the same page, and registering it then would raise the repeated-label error.
  // The combined page number and total is registered on page 1 only.
  if (!r.atualizandoTotais && s &&
      ((sys == ltPageNumberPageTotal && s->numPaginas == 1) || sys == ltPageTotal || sys == ltFolhaTotal))
    registraTotal();

  if (r.ModoTexto() && sys == ltBarCodeGuias) {
    texto.clear();
    l.Caption.clear();
  }

  X = left + l.Left;
  Y = top + l.Top;
  W = l.Width;
  fonteLabel = fonteDoLabel(l, l.Fonte.Size());
  // Taken after defineTexto, so it already holds the field or System value when there is one.
  legenda = plat::cp1252::fromUtf8(l.Caption);

  if (r.ModoTexto())
    escreveNaGrade();
  else
    desenhaNaPagina();
}

void QWReport::DesenhoLabel::defineTexto() {
  texto = plat::cp1252::fromUtf8(l.Caption);
  // Both a source and a field name are needed to count as bound; a label with only one of them
  // falls back to its System value or caption.
  const bool ligado = l.DataSource() && !l.DataField().empty();
  if (ligado) {
    // A bound label with DataUsTitle set keeps its caption. Otherwise the value is read directly
    // or, when DataFieldLK is filled in, through that second field.
    if (!l.DataUsTitle())
      texto = plat::cp1252::fromUtf8(l.DataFieldLK().empty()
                                         ? l.DataSource()->GT(l.DataField(), l.DataElemento())
                                         : l.DataSource()->GTLK(l.DataField(), l.DataFieldLK(), l.DataElementoLK()));
  } else {
    texto = valorDoSistema(texto);
  }
  // A plain caption is not written back, so it does not go through the two conversions.
  if (ligado || sys != ltNone) l.Caption = plat::cp1252::toUtf8(texto);
}

std::string QWReport::DesenhoLabel::valorDoSistema(const std::string& legendaAtual) const {
  const int paginas = s ? s->numPaginas : 0;
  const int numPagina = s ? s->numeroPagina : 0;
  switch (sys) {
    case ltTime: return "Hora:" + plat::timeToStr(plat::now());
    case ltDate: return "Data:" + plat::dateToStr(plat::now());
    case ltDateTime: return "Data/Hora:" + plat::dateTimeToStr(plat::now());
    case ltPageNumber: {
      const int n = r.origemNumeroPagina ? (s ? s->contadorPaginas : 0) : paginas;
      // PageNumberFirst 0 means no shift. With 5 as the first number, the third page shows 5 + 3 -
      // 1 = 7.
      return plat::cp1252::fromUtf8("P\u00e1gina:") + numero(r.PageNumberFirst == 0 ? n : r.PageNumberFirst + n - 1);
    }
    case ltReportTitle: return plat::cp1252::fromUtf8(r.Titulo());
    case ltBarCode: return CalculaDigitosBarCode(legendaAtual);
    case ltPageNumberPageTotal:
      if (r.atualizandoTotais)
        return plat::cp1252::fromUtf8("P\u00e1gina:") + numero(r.paginaAtualizando) + "/" + numero(numPagina);
      // Page 1 stays empty in the first drawing because the total is not known yet; the totals
      // pass fills it with the form "1/12". Other pages show just their number.
      return paginas == 1 ? "" : plat::cp1252::fromUtf8("P\u00e1gina:") + numero(numPagina);
    // Empty until the totals pass, which draws the label again once the count is known.
    case ltPageTotal: return r.atualizandoTotais ? numero(numPagina) : "";
    case ltFolhaNumber: {
      const int f = s ? s->folhaSinalizada : 0;
      // With duplex on, 3 gives "3" and -3 gives "Folha:3". With duplex off, both give "Folha:3".
      return (f >= 0 && r.PrinterSettings.FrenteVerso()) ? numero(f) : "Folha:" + numero(std::abs(f));
    }
    case ltFolhaTotal: return r.atualizandoTotais ? numero(s ? s->numeroFolha : 0) : "";
    case ltBarCodeDig: return CalculaDigitosBarCodeDig(legendaAtual);
    case ltBarCodeGuias: return CalculaDigitosBarCodeGuias(legendaAtual, l.Tag);
    case ltNone:
    case ltBarCodeDraw: break;
  }
  return legendaAtual;
}

void QWReport::DesenhoLabel::encolheFonte() {
  if (!(l.AutoSizeFonte && l.Alignment == taLeftJustify && !l.AutoStretch())) return;
  if (continuacao) {
    l.Fonte.SetSize(7);
    return;
  }
  // Turned text runs along the height, so that is the room its measured length must fit.
  const int disponivel = l.Angulo() != 0 ? l.Height : l.Width;
  const std::string atual = plat::cp1252::fromUtf8(l.Caption);
  // A size the steps do not know (a label exempt by its Tag) ends the
  // shrinking where it stands.
  while (largura(fonteDoLabel(l, l.Fonte.Size()), atual) > disponivel) {
    const int t = l.Fonte.Size();
    const int menor = t == 15 ? 12 : t == 12 ? 10 : t == 10 ? 7 : 0;
    // At size 7 there is no smaller step, so the loop ends even if the text is still too wide;
    // ajustaTexto then cuts it when the label is not turned.
    if (menor == 0) break;
    l.Fonte.SetSize(menor);
  }
}

void QWReport::DesenhoLabel::registraTotal() {
  if (std::find(r.labelsTotalPaginas.begin(), r.labelsTotalPaginas.end(), &l) == r.labelsTotalPaginas.end()) {
    r.labelsTotalPaginas.push_back(&l);
    // Makes adicionaPagina leave three blocks of padding after a page instead of one, so that the
    // page can grow in place when its totals are filled in.
    s->preenchimentoGrande = true;
  }
  const std::string pagina = numero(s->numPaginas);
  // One label may stand only once on a page. This test also keeps registraPagina from storing a
  // duplicate.
  if (std::find(l.listaPaginas.begin(), l.listaPaginas.end(), pagina) != l.listaPaginas.end())
    throw plat::Exception("QWErroFinalMesmo total de p\u00e1ginas/folhas indicado em uma p\u00e1gina.");
  registraPagina(l.listaPaginas, pagina);
  const int ret[4] = {left, top, right, bottom};
  for (int i = 0; i < 4; ++i)
    if (l.retGravado[i] != 0 && l.retGravado[i] != ret[i])
      throw plat::Exception("QWErroFinalMesmo label de total de p\u00e1ginas indicado em p\u00e1ginas diferentes e "
                            "posi\u00e7\u00f5es diferentes.");
  std::copy(ret, ret + 4, l.retGravado);
  if (l.alturaGravada != -1 && l.alturaGravada != height)
    throw plat::Exception("QWErroFinalMesmo label de total de p\u00e1ginas indicado em p\u00e1ginas diferentes e "
                          "alturas diferentes.");
  l.alturaGravada = height;
  // -1 means no row recorded yet. The row is compared in text mode only, though it is stored in
  // both modes.
  if (r.ModoTexto() && l.linhaTextoGravada != -1 && l.linhaTextoGravada != r.linhaTextoAtual)
    throw plat::Exception("QWErroFinalMesmo label de total de p\u00e1ginas indicado em linhas diferentes.");
  l.linhaTextoGravada = r.linhaTextoAtual;
}

// Three cases: a later line of a wrapped label picks its piece, a first line that overflows is
// wrapped or cut, and everything else is left whole.
bool QWReport::DesenhoLabel::ajustaTexto() {
  bool linhaUnica = true;
  if (continuacao && numeroLinha >= 2) {
    // The whole caption is wrapped again for each line, so the pieces agree with the first line
    // only while the width and font are the same. A line number past the last piece gives an empty
    // text.
    const auto partes = QuebraTexto(legenda, W, fonteLabel);
    const std::size_t n = static_cast<std::size_t>(numeroLinha);
    texto = n <= partes.size() ? partes[n - 1] : std::string();
    // The last piece is not justified, like the last line of a paragraph.
    if (n < partes.size()) texto = AlinhaLabelTextoDireita(texto, W, fonteLabel);
  } else if (!continuacao && l.Angulo() == 0 && transborda(texto, W, fonteLabel)) {
    if (l.AutoStretch()) {
      const auto partes = QuebraTexto(texto, W, fonteLabel);
      texto = partes.empty() ? std::string() : partes[0];
      if (partes.size() > 1) {
        texto = AlinhaLabelTextoDireita(texto, W, fonteLabel);
        linhaUnica = false;
        // Tells the caller how many lines the label needs: a text split in three draws its first
        // piece now and returns 3, with the height of one line in altura.
        linhas = static_cast<int16_t>(partes.size());
        altura = static_cast<int16_t>(H0);
      }
    } else if (sys != ltBarCodeGuias || r.ModoTexto()) {
      texto = corta(texto, W, fonteLabel);
    }
  }
  return linhaUnica;
}

void QWReport::DesenhoLabel::escreveNaGrade() {
  // Text mode has no place for turned labels, so nothing is written for them.
  if (l.Angulo() != 0) return;
  const int R = r.linhaTextoAtual + l.linhaTexto, C = l.colunaTexto, N = l.larguraCaracter;
  if (canvas) {
    QWRFontePlataforma f = l.Font;
    f.Size = l.Fonte.Size() == 15 ? 12 : l.Fonte.Size();
    canvas->setFont(QWRFont::CriaFonte(f, l.Fonte.Bold()));
    canvas->setTextColor(0);
    canvas->setBrush(plat::emf::Brush{0xFFFFFF, false});
  }
  if (numeroLinha == -1)
    texto.clear();
  else
    ajustaTexto();
  const std::string K = FormFontText(l.Fonte.Size(), l.Fonte.Bold());
  // Measured before ConvComando, which keeps the length, so the columns below suit T as well.
  const int L = static_cast<int>(texto.size());
  const std::string T = ConvComando(texto);
  // While a page is only being prepared, or without a spool, InsTxt gets no spool lines to write
  // to.
  std::vector<std::string>* gravadas = r.preparandoPagina || !s ? nullptr : &s->linhasTexto;
  if (r.opcoes.preparoTela && canvas && !T.empty()) {
    const int tw = largura(fonteLabel, T);
    int x = left + l.leftTexto;
    if (l.Alignment == taRightJustify)
      x += W - tw;
    else if (l.Alignment == taCenter)
      x += (W - tw) / 2;
    canvas->textOut(x, top + l.topoTexto, plat::cp1252::toUtf8(T));
  }
  r.InsTxt(K, R, C, gravadas);
  if (l.Alignment == taRightJustify) {
    // The text area starts six columns after the font command and is N wide. With C = 10, N = 20
    // and a text of 5, right alignment starts at column 31 and centring at 10 + 6 + 7 = 23.
    r.InsTxt(T, R, C + 6 + N - L, gravadas);
  } else if (l.Alignment == taCenter) {
    r.InsTxt(T, R, C + 6 + (N - L) / 2, gravadas);
  } else {
    r.InsTxt(T, R, C + 6, gravadas);
    // A shrinking label keeps its block for the text printer: 171 bytes
    // over its text, the size-7 command, blanks, then 170 bytes.
    if (l.AutoSizeFonte && !l.AutoStretch()) {
      std::string bloco(static_cast<std::size_t>(L), static_cast<char>(171));
      bloco += FormFontText(7, false);
      bloco += std::string(static_cast<std::size_t>(std::max(N, 0)), ' ');
      // m counts the text, the equal run of 171 bytes, six for the command and the blanks. With L
      // = 5 and N = 20 it starts at 36, so a larguraTexto of 40 adds four bytes of 170.
      int m = 2 * L + 6 + std::max(N, 0);
      for (; m < l.larguraTexto; ++m) bloco.push_back(static_cast<char>(170));
      r.InsTxt(bloco, R, C + 6 + L, gravadas);
    }
  }
}

void QWReport::DesenhoLabel::desenhaNaPagina() {
  if (!canvas) return;
  preparaCores();
  // Must come before formataCodigoBarras: the text is fitted while it is still bare digits, and
  // that step then adds blanks and changes the canvas font.
  const bool linhaUnica = ajustaTexto();
  formataCodigoBarras();
  if (!texto.empty()) escreveTexto();
  // Runs even when the text was emptied, since it takes its digits from legenda.
  if (ehCodigoBarras(sys) && s) guardaCodigoBarras();
  // In the totals pass the frame is already on the page from the first drawing.
  if (r.atualizandoTotais) return;
  desenhaMoldura(linhaUnica);
}

void QWReport::DesenhoLabel::preparaCores() {
  canvas->setFont(fonteLabel);
  canvas->setTextColor(r.DefineColor(l.Fonte.Color()));
  // With shaded lines the canvas keeps the brush it has, and corPincel keeps its earlier value for
  // the fill below.
  if (!r.opcoes.sombreiaLinhas) {
    plat::emf::Brush pincel{l.Color, false};
    r.corPincel = r.DefineBrush(pincel).color;
    canvas->setBrush(pincel);
  }
  QWRBand* banda = l.Band();
  // The background is painted only when the label's colours differ from its band's; otherwise the
  // band's own background shows through.
  if (r.Colorido && banda && (l.Color != banda->Color || l.Fonte.Color() != banda->Fonte.Color())) {
    canvas->setBrush(plat::emf::Brush{r.corPincel, false});
    canvas->fillRect(plat::emf::Rect{X, Y, X + W, Y + H0});
  }
}

void QWReport::DesenhoLabel::formataCodigoBarras() {
  if (sys == ltBarCodeGuias) {
    plat::emf::Font arial;
    arial.face = "Arial";
    arial.height = plat::emf::fontHeightForPoints(8);
    canvas->setFont(arial);
    // A sample text sets the box size. If it measures 90, the boxes start at X, X + 100, X + 200
    // and X + 300, each 95 wide, which leaves 5 between them.
    const int w = largura(arial, "   000000000000  ");
    for (int i = 0; i < 4; ++i) {
      const int x0 = X + i * (w + 10);
      canvas->rectangle(plat::emf::Rect{x0, Y, x0 + w + 5, Y + 16});
    }
    for (int i = 0; i < 4; ++i) {
      // Each box takes the next 12 characters; a short text leaves the remaining boxes empty.
      const std::size_t de = static_cast<std::size_t>(12 * i);
      if (de < texto.size()) canvas->textOut(X + 10 + i * (w + 10), Y + 2, plat::cp1252::toUtf8(texto.substr(de, 12)));
    }
    // The text is already drawn in the boxes, and an empty one keeps desenhaNaPagina from drawing
    // it again.
    texto.clear();
  } else if (sys == ltBarCode) {
    // The positions count the blanks already put in. A 48-digit line becomes four groups of 11
    // digits, each followed by its check digit set apart by a blank.
    for (std::size_t pos : {12u, 14u, 26u, 28u, 40u, 42u, 54u}) texto = insere(texto, pos, " ");
    plat::emf::Font arial;
    arial.face = "Arial";
    arial.height = plat::emf::fontHeightForPoints(8);
    canvas->setFont(arial);
  } else if (sys == ltBarCodeDig) {
    // These positions also count earlier insertions, so their order matters. A 47-digit text comes
    // out in groups of 5.5, 5.6, 5.6, 1 and 14 digits.
    const std::pair<std::size_t, const char*> ins[] = {{6, "."},  {12, "  "}, {19, "."}, {26, "  "},
                                                       {33, "."}, {40, "  "}, {43, "  "}};
    for (const auto& [pos, o] : ins) texto = insere(texto, pos, o);
    plat::emf::Font arial;
    arial.face = "Arial";
    arial.height = plat::emf::fontHeightForPoints(10);
    canvas->setFont(arial);
  } else if (sys == ltBarCodeDraw) {
    texto.clear();
  }
}

void QWReport::DesenhoLabel::escreveTexto() {
  const std::string utf8 = plat::cp1252::toUtf8(texto);
  if (l.Angulo() != 0) {
    escreveGirado(utf8);
    return;
  }
  // Measured with the font now on the canvas, which a barcode step may have changed from
  // fonteLabel. With W = 100 and a text of 40, right alignment starts at X + 60 and centring at X
  // + 30.
  const int tw = canvas->textWidth(utf8);
  int x = X;
  if (l.Alignment == taRightJustify)
    x = X + W - tw;
  else if (l.Alignment == taCenter)
    x = X + (W - tw) / 2;
  canvas->textOut(x, Y, utf8);
}

void QWReport::DesenhoLabel::escreveGirado(const std::string& utf8) {
  const bool negrito = l.Fonte.Bold();
  bool& tem = negrito ? r.temFonteRotacionadaBold : r.temFonteRotacionadaNormal;
  plat::emf::Font& rot = negrito ? r.fonteRotacionadaBold : r.fonteRotacionadaNormal;
  // The report keeps one vertical font per weight, built when first needed.
  if (!tem) {
    r.CriaFonteVertical(l, rot);
    tem = true;
  }
  const plat::emf::Font anterior = canvas->font();
  canvas->setFont(rot);
  const int tw = largura(fonteLabel, texto);
  // The text climbs from y, so left alignment starts at the bottom edge and right alignment starts
  // tw below the top, to end there. With H0 = 100 and tw = 40, centring starts at Y + 70 and ends
  // at Y + 30.
  int y = Y + H0;
  if (l.Alignment == taRightJustify)
    y = Y + tw;
  else if (l.Alignment == taCenter)
    y = Y + H0 - (H0 - tw) / 2;
  canvas->textOut(X, y, utf8);
  canvas->setFont(anterior);
}

void QWReport::DesenhoLabel::guardaCodigoBarras() {
  // Checked before the write below, so the count cannot pass the ten places.
  if (s->numTextosExtras >= 10)
    throw plat::Exception("QWErroFinalExcedeu 10 c\u00f3digos de barras por p\u00e1gina em " + r.Titulo());
  // Uses the untouched caption, because texto has blanks in it or is empty by now.
  const std::string digitos = sys == ltBarCodeDraw ? CalculaDigitosBarCodeDraw(legenda) : semDigitos(legenda);
  const bool guia = sys == ltBarCodeGuias;
  // For guides the bars go 25 below the label's top, clear of the boxes, which are 16 high.
  s->textosExtras[s->numTextosExtras++] = LinhaCodigoBarras(digitos, guia ? X : X + 5, guia ? Y + 25 : Y + 8);
}

void QWReport::DesenhoLabel::desenhaMoldura(bool linhaUnica) {
  QWFrame& fr = l.Frame;
  if (!continuacao && linhaUnica) {
    r.DesenhaFrame(X, Y, X + W, Y + H0, fr, canvas);
  } else if (!continuacao) {
    const bool baixo = fr.DrawBottom();
    fr.SetDrawBottom(false);
    // A first line with more to come uses the caller's height instead of H0 and leaves the bottom
    // side open. The flag is put back afterwards because the frame belongs to the label.
    r.DesenhaFrame(X, Y, X + W, Y + height, fr, canvas);
    fr.SetDrawBottom(baixo);
  } else {
    const bool cima = fr.DrawTop(), baixo = fr.DrawBottom();
    fr.SetDrawTop(false);
    fr.SetDrawBottom(false);
    // One pixel more at each end lets the sides meet those of the neighbouring lines.
    r.DesenhaFrame(X, Y - 1, X + W, Y + H0 + 1, fr, canvas);
    fr.SetDrawTop(cima);
    fr.SetDrawBottom(baixo);
  }
}
