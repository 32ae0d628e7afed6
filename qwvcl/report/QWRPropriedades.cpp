/*
 * Holds the checks, saved values and unit conversions behind the paper, frame, print and font
 * settings of a report. The range-checked setters test a value before storing it, and a change to
 * paper or frame then repaints the owner if there is one. The paper keeps two sets of figures,
 * those in force and the user's own, and PaperSize decides which set a setter may touch. A font
 * change goes to both the setting and the platform font, then to the label itself or to the band's
 * labels.
 */
#include "qwvcl/report/QWRPropriedades.h"

#include <cmath>

#include "platform/base/Exception.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/util/MiscelanMensagens.h"

// ---- QWPaper ----

QWPaper::QWPaper(QWReport* report) : report_(report) {}

void QWPaper::repinta() {
  if (report_) report_->Repaint();
}

void QWPaper::SetPaperHeight(int v) {
  // On standard paper the argument is ignored; 2794 is 22 times 127, so it passes both checks
  // below. On user-defined paper 2800 would be refused, leaving a remainder of 6.
  if (paperSize_ == tpPadrao) v = 2794;
  if (v < 500 || v > 4000)
    throw plat::Exception("'PaperHeight' No minimo 500 e no m\u00e1ximo 4000 d\u00e9cimos de milimetro");
  // A whole number of half inches holds a whole number of 1/6-inch lines.
  if (v % 127 != 0) throw plat::Exception("'PaperHeight' informe m\u00faltiplos de 127.");
  if (paperSize_ == tpDefinido) defHeight_ = v;
  paperHeight_ = v;
  repinta();
}

void QWPaper::SetPaperWidth(int v) {
  if (paperSize_ == tpPadrao) v = 2100;
  if (v < 500 || v > 5000)
    throw plat::Exception("'PaperWidth' No minimo 500 e no m\u00e1ximo 5000 d\u00e9cimos de milimetro");
  if (paperSize_ == tpDefinido) defWidth_ = v;
  paperWidth_ = v;
  repinta();
}

namespace {
// There is no range check here. With standard paper the requested value is dropped and the saved
// one stays untouched, ready for the return to tpDefinido.
void margem(TPaperSize tipo, int v, int padrao, int& atual, int& salvo) {
  if (tipo == tpDefinido) {
    atual = v;
    salvo = v;
  } else {
    atual = padrao;
  }
}
}  // namespace

void QWPaper::SetMargemTop(int v) { margem(paperSize_, v, 42, margemTop_, defTop_), repinta(); }
void QWPaper::SetMargemLeft(int v) { margem(paperSize_, v, 30, margemLeft_, defLeft_), repinta(); }
void QWPaper::SetMargemRight(int v) { margem(paperSize_, v, 21, margemRight_, defRight_), repinta(); }
void QWPaper::SetMargemBottom(int v) { margem(paperSize_, v, 126, margemBottom_, defBottom_), repinta(); }

void QWPaper::SetOrientacao(QWPaperOrienta o) {
  orientacao_ = o;
  // Going back to toHorizontal does not give the permission back here.
  if (o == toVertical && report_) report_->SetPermiteModoTexto(false);
  repinta();
}

void QWPaper::SetPaperSize(TPaperSize v) {
  if (v == tpDefinido) {
    // The mode must change before the setters run, or they would replace the saved values with the
    // standard ones.
    paperSize_ = tpDefinido;
    // Copies first: each setter saves its value as it goes.
    const int w = defWidth_, h = defHeight_, l = defLeft_, r = defRight_, t = defTop_, b = defBottom_;
    SetPaperWidth(w);
    SetPaperHeight(h);
    SetMargemLeft(l);
    SetMargemRight(r);
    SetMargemTop(t);
    SetMargemBottom(b);
  } else {
    // Saves only when leaving tpDefinido; a repeated tpPadrao would otherwise overwrite the user's
    // values with the standard figures.
    if (paperSize_ == tpDefinido) {
      defWidth_ = paperWidth_;
      defHeight_ = paperHeight_;
      defLeft_ = margemLeft_;
      defRight_ = margemRight_;
      defTop_ = margemTop_;
      defBottom_ = margemBottom_;
    }
    // Assigned directly because paperSize_ may still be tpDefinido, and the setters would then
    // save these figures as the user's.
    paperHeight_ = 2794;
    paperWidth_ = 2100;
    margemTop_ = 42;
    margemBottom_ = 126;
    margemLeft_ = 30;
    margemRight_ = 21;
    paperSize_ = tpPadrao;
  }
  repinta();
}

// 2794 gives exactly 1056 pixels, while 2100 gives 793.7 and becomes 793.
int QWPaper::paraTelaTruncado(int decimos) {
  return static_cast<int>(std::trunc(static_cast<double>(decimos) / 254.0 * 96.0));
}

// Rounds up, not to the nearest: a margin of 30 is 11.34 pixels and becomes 12.
int QWPaper::paraTelaArredondado(int decimos) {
  return static_cast<int>(std::ceil(static_cast<double>(decimos) / 254.0 * 96.0));
}

// toVertical swaps the sides only here and in the width: standard paper then measures 793 high by
// 1056 wide. The stored sizes and the margins do not turn.
int QWPaper::PaperHeightScreen() const {
  return paraTelaTruncado(orientacao_ == toVertical ? paperWidth_ : paperHeight_);
}
int QWPaper::PaperWidthScreen() const {
  return paraTelaTruncado(orientacao_ == toVertical ? paperHeight_ : paperWidth_);
}
int QWPaper::MargemTopScreen() const { return paraTelaArredondado(margemTop_); }
int QWPaper::MargemLeftScreen() const { return paraTelaArredondado(margemLeft_); }
int QWPaper::MargemRightScreen() const { return paraTelaArredondado(margemRight_); }
int QWPaper::MargemBottomScreen() const { return paraTelaArredondado(margemBottom_); }

// ---- QWFrame ----

void QWFrame::repinta() {
  if (control_) control_->Repaint();
}
void QWFrame::SetDrawTop(bool v) { drawTop_ = v, repinta(); }
void QWFrame::SetDrawLeft(bool v) { drawLeft_ = v, repinta(); }
void QWFrame::SetDrawBottom(bool v) { drawBottom_ = v, repinta(); }
void QWFrame::SetDrawRight(bool v) { drawRight_ = v, repinta(); }
void QWFrame::SetColor(uint32_t c) { color_ = c, repinta(); }
void QWFrame::SetStyle(TPenStyle s) { style_ = s, repinta(); }
void QWFrame::SetWidth(int v) {
  if (v < 1 || v > 5) throw plat::Exception("Informe 'Width' entre 1 e 5");
  width_ = v;
  repinta();
}

// ---- QWRPrint ----

QWRPrint::QWRPrint() { SetNumCopy(1); }

void QWRPrint::SetNumCopy(int n) {
  if (n < 1 || n > 99) throw plat::Exception("Informe 'NumCopy' entre 1 e 99");
  numCopy_ = n;
}

void QWRPrint::SetAlternPage(int n) {
  if (n < 0 || n > 3) throw plat::Exception("Informe 'AlternPage' entre '0' e '3'.");
  // Both mismatches only warn; the value is stored all the same. A nonzero choice without the
  // duplex permission gives no message.
  if (n == 0 && frenteVerso_)
    ShowMensagem("ATEN\u00c7\u00c3O:Relat\u00f3rio foi gerado como frente e verso e impress\u00e3o "
                 "solicitada como normal. Impressora deve gerenciar recurso de impress\u00e3o frente e "
                 "verso das folhas, para correta numera\u00e7\u00e3o das mesmas.");
  else if (n != 0 && !frenteVerso_ && permiteFrenteVerso_)
    ShowMensagem("ATEN\u00c7\u00c3O:Relat\u00f3rio n\u00e3o foi gerado para frente e verso e "
                 "impress\u00e3o solicitada para p\u00e1ginas alternadas. Numera\u00e7\u00e3o de folhas "
                 "pode ficar incorreta.");
  alternPage_ = n;
}

void QWRPrint::SetFrenteVerso(bool on) {
  if (on && !permiteFrenteVerso_) throw plat::Exception("'PermiteFrenteVerso' n\u00e3o fixada.");
  frenteVerso_ = on;
}

void QWRPrint::SetPermiteFrenteVerso(bool on) {
  permiteFrenteVerso_ = on;
  frenteVerso_ = false;
}

// ---- QWRFont ----

QWRFontePlataforma* QWRFont::fonte() { return label_ ? &label_->Font : &band_->Font; }

// A label repaints; a band's change reaches its labels.
void QWRFont::alterado() {
  // The constructors set either label_ or band_, so a null label_ means the font belongs to a
  // band.
  if (label_)
    label_->Repaint();
  else
    AtualizaParent();
}

void QWRFont::SetColor(uint32_t c) {
  if (c == color_) return;
  color_ = c;
  fonte()->Color = c;
  alterado();
}

void QWRFont::SetSize(int s) {
  // size_ starts at 0, so a first SetSize(12) is not mistaken for no change.
  if (s == size_) return;
  const bool aceito = s == 7 || s == 10 || s == 12 || s == 15;
  if (!aceito && label_ && label_->Tag != 9999 && label_->Tag != 999) {
    // Brings the platform font back in line with size_, which is still unchanged, before the
    // exception leaves.
    label_->Font.Size = size_;
    throw plat::Exception("'Size' 'QWFont' deve ser 7,10,12 ou 15");
  }
  // Both copies are written before alterado(), because a band's labels reread the settings during
  // that call.
  size_ = s;
  fonte()->Size = s;
  alterado();
}

void QWRFont::SetBold(bool b) {
  if (b == bold_) return;
  bold_ = b;
  fonte()->Bold = b;
  alterado();
}

void QWRFont::AtualizaParent() {
  if (!band_) return;
  for (QWRLabel* l : band_->labels()) l->AtualizaFonte();
}

// The weight comes from the bold argument alone; font.Bold, its colour and its charset are not
// read.
plat::emf::Font QWRFont::CriaFonte(const QWRFontePlataforma& font, bool bold) {
  plat::emf::Font f;
  f.face = font.Name;
  f.height = plat::emf::fontHeightForPoints(font.Size);
  f.weight = bold ? 700 : 400;
  f.escapement = 0;
  return f;
}
