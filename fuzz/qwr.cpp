// A report file (.QWR) received by e-mail or left by a desktop program:
// loaded into a report and every page read back with its picture played, as
// the preview does. The report's spool lives in the target's scratch folder.
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <filesystem>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"

namespace fs = std::filesystem;

namespace {

fs::path folder;

std::unique_ptr<QWReport> novoRelatorio(QWidget& form) {
  auto rep = QWReport::criar(&form);
  rep->SetTitulo("Balancete");
  return rep;
}

// The reports the tests build: a graphic one of two pages, and a text-mode
// one on vertical paper with a filled block and more text lines.
void escreverSementes() {
  fs::path seeds;
  if (!vorn_fuzz::seedFolder(seeds)) return;
  static const plat::emf::GdiFontMetrics metricas;
  for (const bool modoTexto : {false, true}) {
    QWidget form;
    auto rep = novoRelatorio(form);
    rep->SetPermiteModoTexto(modoTexto);
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    const QWPaperOrienta orientacao = modoTexto ? toVertical : toHorizontal;
    rep->Spool()->GravaHeaderFile(2794, 2100, "Balancete", modoTexto, orientacao, false, true, true, false, 30, 21,
                                  false, 0);
    for (int i = 1; i <= 2; ++i) {
      plat::emf::MetafileCanvas c(100, 80, metricas);
      c.textOut(10, 10, "pagina " + std::to_string(i));
      if (modoTexto) {
        c.setBrush(plat::emf::Brush{0x000000FF});
        c.fillRect(plat::emf::Rect{30, 40, 70, 60});
      }
      QWRPrinter& s = *rep->Spool();
      ++s.numPaginas;
      s.figura = c.finish();
      s.linhasTexto = {"PRIMEIRA LINHA TEXTO", "pagina " + std::to_string(i)};
      if (modoTexto) s.linhasTexto.resize(12, "1.234,56  HISTORICO");
      s.AddPage();
    }
    rep->SaveToFile((seeds / (modoTexto ? "texto.qwr" : "balancete.qwr")).string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn_fuzz::ensureGuiApplication();
  folder = vorn_fuzz::scratch("qwr");
  fs::current_path(folder);
  escreverSementes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path arquivo = folder / "entrada.qwr";
  vorn_fuzz::writeFile(arquivo, vorn_fuzz::asText(data, size));
  QWidget form;
  auto rep = novoRelatorio(form);
  try {
    rep->ReadFromFile(arquivo.string());
    QWRPrinter& s = *rep->Spool();
    QImage image(60, 80, QImage::Format_RGB32);
    for (int p = 1; p <= s.numPaginas && p <= 50; ++p) {
      s.GetPage(p);
      try {
        const auto picture = plat::emf::Picture::read(s.figura);
        QPainter painter(&image);
        plat::emf::play(picture, painter, QRectF(0, 0, 60, 80));
      } catch (const plat::Exception&) {
        // A refused input is an outcome the target expects; only a crash counts.
      }
    }
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
