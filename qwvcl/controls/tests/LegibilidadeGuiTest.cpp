// What an office user must be able to read and recognise: the type-ahead
// box's text, the pictures of the order and filter buttons without an icon
// theme, the pie chart's labels.

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "qwvcl/controls/ApoioGrades.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/controls/QWGrafico.h"

namespace {

// The contrast ratio of two colours as the accessibility guidelines measure
// it: 1 for equal colours, 21 for black on white; 4.5 is the least for text.
double contraste(const QColor& a, const QColor& b) {
  auto luminancia = [](const QColor& c) {
    auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
  };
  const double la = luminancia(a), lb = luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(LegibilidadeGui, TheTypeAheadBoxTextIsReadableOnAqua) {
  QWidget pai;
  auto caixa = qwvcl::grades::novaCaixaBusca(&pai);
  ASSERT_FALSE(caixa->isEnabled());  // it never takes the grid's focus
  const QPalette& p = caixa->palette();
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), QColor(0, 255, 255));
  EXPECT_GE(contraste(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base)), 4.5);
}

// Without an icon theme the order and filter buttons get pictures of their
// own, not one of the style's pictures for something else.
TEST(LegibilidadeGui, OrderAndFilterHavePicturesThatMeanThem) {
  const QString tema = QIcon::themeName();
  const QStringList caminhos = QIcon::themeSearchPaths();
  QIcon::setThemeSearchPaths({});
  QIcon::setThemeName(QStringLiteral("nenhum"));
  auto imagem = [](const QIcon& i) { return i.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
  for (const qwvcl::Figura f : {qwvcl::Figura::Ordenar, qwvcl::Figura::Filtrar}) {
    const QImage nossa = imagem(qwvcl::figura(f));
    EXPECT_FALSE(nossa.isNull());
    for (int sp = QStyle::SP_TitleBarMenuButton; sp <= static_cast<int>(QStyle::SP_TabCloseButton); ++sp) {
      const QIcon doEstilo = QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(sp));
      if (doEstilo.isNull()) continue;
      EXPECT_NE(nossa, imagem(doEstilo)) << "figure " << static_cast<int>(f) << " is the style's picture " << sp;
    }
  }
  EXPECT_NE(imagem(qwvcl::figura(qwvcl::Figura::Ordenar)), imagem(qwvcl::figura(qwvcl::Figura::Filtrar)));
  QIcon::setThemeSearchPaths(caminhos);
  QIcon::setThemeName(tema);
}

TEST(LegibilidadeGui, PieLabelsAreAtLeastEightPoints) { EXPECT_GE(QWGrafico::FonteFatias().pointSizeF(), 8.0); }

}  // namespace
