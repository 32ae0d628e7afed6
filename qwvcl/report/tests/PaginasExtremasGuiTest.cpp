// Pages whose pictures carry legal but absurd numbers, through the report's
// own paths: saved to a report file, read back and shown by the preview; a
// picture page rasterised for the PDF. They are refused with a message,
// never drawn into a crash or a run out of memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/base/LittleEndian.h"
#include "platform/base/UiHooks.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/RelatorioPaginas.h"
#include "qwvcl/report/ui/Preview.h"

using apoioteste::erroDe;
using apoioteste::PastaAtual;
using relatoriopaginas::leArquivo;
using relatoriopaginas::Relatorio;
namespace fs = std::filesystem;

namespace {

class PaginasExtremasGui : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
  }
  void TearDown() override { plat::ui::setLogSink({}); }
  PastaAtual pasta;
  std::vector<std::string> log;
};

// A page whose reference device is 4 pixels wide and 1 millimetre high:
// the report file keeps it as it is, and the preview draws its frames and
// logs why the page is left out instead of bringing the process down.
TEST_F(PaginasExtremasGui, PageOfAnAbsurdReferenceDeviceIsLeftOutOfThePreview) {
  static const plat::emf::GdiFontMetrics metricas;
  Relatorio r(0);
  QWRPrinter& s = *r.rep->Spool();
  plat::emf::MetafileCanvas c(s.larguraTela, s.alturaTela, metricas);
  c.textOut(40, 40, "pagina 1");
  std::vector<uint8_t> figura = c.finish();
  plat::writeLE<int32_t>(figura.data() + 72, 4);
  plat::writeLE<int32_t>(figura.data() + 84, 1);
  s.figura = figura;
  s.linhasTexto.assign(12, std::string());
  ++s.numPaginas;
  s.AddPage();
  const fs::path arquivo = pasta.path() / "ESTRANHO.QWR";
  r.rep->SaveToFile(arquivo.string());

  Relatorio lido(0);
  ASSERT_EQ(erroDe([&] { lido.rep->ReadFromFile(arquivo.string()); }), "");
  ASSERT_EQ(lido.rep->Spool()->numPaginas, 1);
  lido.rep->Spool()->GetPage(1);
  EXPECT_EQ(lido.rep->Spool()->figura, figura);

  TPreview1 previa;
  previa.SetSpool(lido.rep->Spool());
  previa.show();
  QApplication::processEvents();
  const QImage imagem = previa.PaintBox1->grab().toImage();
  EXPECT_EQ(imagem.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.find("escala do dispositivo de refer\u00eancia fora dos limites") !=
                                  std::string::npos;
                         }),
            log.end());
}

// A picture page whose frame is 50000 pixels square: the PDF export refuses
// to rasterise it, saying why, and the previous file stays.
TEST_F(PaginasExtremasGui, PicturePageBeyondAnyPaperIsNotRasterised) {
  static const plat::emf::GdiFontMetrics metricas;
  Relatorio r(1);
  QWRPrinter& s = *r.rep->Spool();
  plat::emf::MetafileCanvas c(50000, 50000, metricas);
  c.textOut(40, 40, "enorme");
  s.figura = c.finish();
  s.linhasTexto.assign(12, std::string());
  ++s.numPaginas;
  s.AddPage();
  *AcessoRelatorio::listaPaginas(*r.rep) = {2};
  const fs::path pdf = pasta.path() / "enorme.pdf";
  std::ofstream(pdf, std::ios::binary) << "anterior";
  EXPECT_EQ(erroDe([&] { r.rep->SaveToFile(pdf.string()); }),
            "P\u00e1gina grande demais para gerar como imagem: 50000 x 50000 pixels, o limite \u00e9 67108864 "
            "pixels.");
  EXPECT_EQ(leArquivo(pdf), "anterior");
}

}  // namespace
