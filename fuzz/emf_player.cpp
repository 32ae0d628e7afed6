// A report page (an enhanced metafile, as a .QWR holds it) read and played
// onto an image, as the preview and the PDF export do.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/tests/SamplePage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn_fuzz::ensureGuiApplication();
  // The font database is read here, once: on a busy machine its first
  // reading alone passes the time allowed to one input.
  (void)QFontMetricsF(plat::emf::GdiFontMetrics::qtFont(plat::emf::Font{})).ascent();
  std::filesystem::path seeds;
  if (vorn_fuzz::seedFolder(seeds)) {
    plat::emf::GdiFontMetrics metrics;
    const auto page = emf_test::samplePage(metrics, 200, 100);
    vorn_fuzz::writeSeed("pagina", std::string_view(reinterpret_cast<const char*>(page.data()), page.size()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto picture = plat::emf::Picture::read(std::span<const uint8_t>(data, size));
    (void)picture.widthPx();
    (void)picture.heightPx();
    QImage image(120, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    plat::emf::play(picture, painter, QRectF(0, 0, 120, 160));
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
