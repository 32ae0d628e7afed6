// The same back end writes PDF: a page played into QPdfWriter keeps its text,
// which an independent reader (poppler) finds again.
#include <poppler-document.h>
#include <poppler-page.h>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/tests/SamplePage.h"
#include "platform/testing/TempDir.h"

namespace {

TEST(PdfGui, PlayedPageKeepsItsTextInThePdf) {
  vorn_test::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "pagina.pdf").string());
  plat::emf::GdiFontMetrics metrics;
  const auto picture = plat::emf::Picture::read(emf_test::samplePage(metrics));
  {
    // The inner block ends before the file is loaded. The painter, declared last, is destroyed
    // first and ends the painting, and then the writer closes the PDF. Reading it any earlier
    // could find it incomplete.
    QPdfWriter pdf(file);
    pdf.setResolution(96);
    // 793 points at 96 pixels per inch are about 1057 device pixels, so the picture, 793 wide,
    // fits in three quarters of the page's width.
    pdf.setPageSize(QPageSize(QSizeF(793, 1056), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&pdf);
    const auto result = plat::emf::play(picture, painter, QRectF(0, 0, picture.widthPx(), picture.heightPx()));
    EXPECT_EQ(result.unknown + result.damaged, 0u);
  }
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.toStdString()));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages(), 1);
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  // The UTF-8 bytes come without a closing zero, so the string is built from the range.
  const auto utf8 = page->text().to_utf8();
  const std::string text(utf8.begin(), utf8.end());
  EXPECT_NE(text.find("Página:1"), std::string::npos) << text;
}

}  // namespace
