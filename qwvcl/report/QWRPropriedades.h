#pragma once
// The four small persistent objects of a report: the paper (size,
// orientation, margins in tenths of a millimetre and their size on the
// screen), the frame lines of a page, band or label, the print settings, and
// the report font of a band or label (only the sizes text mode can print).
// Every refused value raises plat::Exception with the user's text and leaves
// the property as it was. GUI thread only, with their component.
#include <cstdint>
#include <string>

#include "platform/emf/Types.h"

class QWReport;
class QWRComponente;
class QWRBand;
class QWRLabel;

enum TPaperSize { tpPadrao = 0, tpDefinido = 1 };
enum QWPaperOrienta { toHorizontal = 0, toVertical = 1 };
// Pen styles as GDI numbers them (PS_SOLID ... PS_DASHDOTDOT).
enum TPenStyle { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4 };

// The platform font of a band or label: what a canvas selects.
struct QWRFontePlataforma {
  std::string Name = "Courier New";
  int Size = 12;       // points
  uint32_t Color = 0;  // COLORREF
  bool Bold = false;
  int Charset = 1;  // DEFAULT_CHARSET
};

class QWPaper {
 public:
  // report: the owner (not owned), repainted after every change; may be none.
  explicit QWPaper(QWReport* report);

  TPaperSize PaperSize() const { return paperSize_; }
  void SetPaperSize(TPaperSize v);
  int PaperHeight() const { return paperHeight_; }
  void SetPaperHeight(int v);
  int PaperWidth() const { return paperWidth_; }
  void SetPaperWidth(int v);
  QWPaperOrienta Orientacao() const { return orientacao_; }
  void SetOrientacao(QWPaperOrienta o);
  int MargemTop() const { return margemTop_; }
  void SetMargemTop(int v);
  int MargemLeft() const { return margemLeft_; }
  void SetMargemLeft(int v);
  int MargemRight() const { return margemRight_; }
  void SetMargemRight(int v);
  int MargemBottom() const { return margemBottom_; }
  void SetMargemBottom(int v);

  // Page size in screen pixels at 96 per inch, truncated; margins rounded up.
  int PaperHeightScreen() const;
  int PaperWidthScreen() const;
  int MargemTopScreen() const;
  int MargemLeftScreen() const;
  int MargemRightScreen() const;
  int MargemBottomScreen() const;
  // The conversions themselves (tenths of a millimetre to pixels).
  static int paraTelaTruncado(int decimos);
  static int paraTelaArredondado(int decimos);

  // Tenths of a millimetre the request dialog took off the height (635 or 0).
  int ReducaoAltura = 0;

 private:
  void repinta();

  QWReport* report_;
  TPaperSize paperSize_ = tpPadrao;
  int paperHeight_ = 2794, paperWidth_ = 2100;
  QWPaperOrienta orientacao_ = toHorizontal;
  int margemTop_ = 42, margemLeft_ = 30, margemRight_ = 21, margemBottom_ = 126;
  // The user's values, kept while the paper is the standard one.
  int defWidth_ = 2100, defHeight_ = 2794, defLeft_ = 30, defRight_ = 21, defTop_ = 42, defBottom_ = 126;
};

class QWFrame {
 public:
  // control: the report, band or label drawn with it (not owned); may be none.
  explicit QWFrame(QWRComponente* control) : control_(control) {}

  bool DrawTop() const { return drawTop_; }
  void SetDrawTop(bool v);
  bool DrawLeft() const { return drawLeft_; }
  void SetDrawLeft(bool v);
  bool DrawBottom() const { return drawBottom_; }
  void SetDrawBottom(bool v);
  bool DrawRight() const { return drawRight_; }
  void SetDrawRight(bool v);
  uint32_t Color() const { return color_; }
  void SetColor(uint32_t c);
  int Width() const { return width_; }
  void SetWidth(int v);  // 1 to 5
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s);

 private:
  void repinta();
  QWRComponente* control_;
  bool drawTop_ = false, drawLeft_ = false, drawBottom_ = false, drawRight_ = false;
  uint32_t color_ = 0;
  int width_ = 1;
  TPenStyle style_ = psSolid;
};

class QWRPrint {
 public:
  QWRPrint();
  int NumCopy() const { return numCopy_; }
  void SetNumCopy(int n);  // 1 to 99
  int FirstPage() const { return firstPage_; }
  void SetFirstPage(int n) { firstPage_ = n; }
  int LastPage() const { return lastPage_; }
  void SetLastPage(int n) { lastPage_ = n; }
  int AlternPage() const { return alternPage_; }
  // 0 to 3; shows a warning when the choice does not match the duplex setting.
  void SetAlternPage(int n);
  bool FrenteVerso() const { return frenteVerso_; }
  void SetFrenteVerso(bool on);  // refused without the permission
  bool PermiteFrenteVerso() const { return permiteFrenteVerso_; }
  // Also switches FrenteVerso off: copy the permission first, then the value.
  void SetPermiteFrenteVerso(bool on);

 private:
  int numCopy_ = 1, firstPage_ = 0, lastPage_ = 0, alternPage_ = 0;
  bool frenteVerso_ = false, permiteFrenteVerso_ = false;
};

class QWRFont {
 public:
  // Bound to exactly one band or label (not owned; it owns this object).
  explicit QWRFont(QWRBand* band) : band_(band) {}
  explicit QWRFont(QWRLabel* label) : label_(label) {}

  uint32_t Color() const { return color_; }
  void SetColor(uint32_t c);
  int Size() const { return size_; }
  // 7, 10, 12 or 15; a label with Tag 999 or 9999 and a band take any size.
  void SetSize(int s);
  bool Bold() const { return bold_; }
  void SetBold(bool b);

  // Every label of the band's form whose parent is the band takes its font
  // again from its own and its band's settings.
  void AtualizaParent();

  // The font description the metafile canvas selects: the font's face and
  // height, weight 700 or 400, no escapement.
  static plat::emf::Font CriaFonte(const QWRFontePlataforma& font, bool bold);

 private:
  QWRFontePlataforma* fonte();
  void alterado();
  QWRBand* band_ = nullptr;
  QWRLabel* label_ = nullptr;
  uint32_t color_ = 0;
  int size_ = 0;
  bool bold_ = false;
};
