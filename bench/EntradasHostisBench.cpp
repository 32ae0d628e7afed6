// What hostile inputs cost now that they are refused, each beside the
// ordinary input of the same reader, which is the reference:
// - an NF-e of about 1 MB whose one element holds 100,000 attributes (it took
//   half a minute inside libxml2) beside an NF-e of the same size made of
//   ordinary items;
// - report pages with one drawing record of a million triangles, a polygon
//   of a million points or a polyline of four million (a minute and
//   gigabytes to play), beside an ordinary page.
// Run the release build: build/release/bench/bench_entradas_hostis.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/Records.h"
#include "platform/emf/tests/DrawingRecords.h"
#include "platform/xml/Xml.h"

namespace {

using namespace plat::emf;
using emf_test::poly16;

// ---- XML -------------------------------------------------------------------

std::string nfeComAtributos(std::size_t n) {
  std::string t = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe";
  for (std::size_t i = 0; i < n; ++i) t += " a" + std::to_string(i) + "=\"1\"";
  return t + "/></NFe>";
}

// Items as an invoice lists them, up to about `bytes`.
std::string nfeComItens(std::size_t bytes) {
  std::string t = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">";
  for (int i = 1; t.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    t += "<det nItem=\"" + n + "\"><prod><cProd>" + n + "</cProd><xProd>Parafuso sextavado M8 " + n +
         "</xProd><NCM>73181500</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom>"
         "<vUnCom>1.25</vUnCom><vProd>12.50</vProd></prod></det>";
  }
  return t + "</infNFe></NFe>";
}

void lerXml(benchmark::State& state, const std::string& texto, bool recusado) {
  for (auto _ : state) {
    bool refused = false;
    try {
      const auto doc = plat::xml::Document::parse(texto);
      benchmark::DoNotOptimize(&doc);
    } catch (const plat::Exception&) {
      refused = true;
    }
    if (refused != recusado) {
      state.SkipWithError(recusado ? "the document was read" : "the document was refused");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texto.size()));
  state.counters["bytes"] = static_cast<double>(texto.size());
}

void BM_XmlNfeComum(benchmark::State& state) {
  static const std::string texto = nfeComItens(nfeComAtributos(100000).size());
  lerXml(state, texto, false);
}
BENCHMARK(BM_XmlNfeComum)->Unit(benchmark::kMillisecond);

void BM_XmlCemMilAtributos(benchmark::State& state) {
  static const std::string texto = nfeComAtributos(100000);
  lerXml(state, texto, true);
}
BENCHMARK(BM_XmlCemMilAtributos)->Unit(benchmark::kMillisecond);

// ---- EMF -------------------------------------------------------------------

// A page as reports draw them: a box, lines, a header and a column of texts.
std::vector<uint8_t> paginaComum(const TextMeasure& medida) {
  MetafileCanvas c(793, 1056, medida);
  c.setBrush(Brush{0xEEEEEE, false});
  c.fillRect(Rect{40, 40, 753, 90});
  c.setPen(Pen{0, 1, PS_SOLID});
  c.setFont(Font{"Courier New", fontHeightForPoints(10), 400, 0});
  c.textOut(50, 50, "Relação de produtos                    Página:1");
  for (int linha = 0; linha < 60; ++linha) {
    const int y = 100 + linha * 15;
    c.textOut(50, y, std::to_string(linha + 1) + "  Parafuso sextavado M8        UN     10,0000      12,50");
    c.moveTo(40, y + 14);
    c.lineTo(753, y + 14);
  }
  return c.finish();
}

enum Desenho { kComum, kMilhaoDeTriangulos, kPoligonoDeUmMilhao, kLinhaDeQuatroMilhoes };

void BM_EmfPagina(benchmark::State& state) {
  GdiFontMetrics medida;
  std::vector<uint8_t> pagina = paginaComum(medida);
  switch (state.range(0)) {
    case kMilhaoDeTriangulos:
      pagina = emf_test::withRecordsBeforeText(pagina,
                                               {poly16(EMR_POLYPOLYGON16, std::vector<uint32_t>(1000000, 3), 3000000)});
      state.SetLabel("um milhão de triângulos");
      break;
    case kPoligonoDeUmMilhao:
      pagina = emf_test::withRecordsBeforeText(pagina, {poly16(EMR_POLYGON16, {}, 1000000)});
      state.SetLabel("polígono de um milhão de pontos");
      break;
    case kLinhaDeQuatroMilhoes:
      pagina = emf_test::withRecordsBeforeText(pagina, {poly16(EMR_POLYLINE16, {}, 4000000)});
      state.SetLabel("linha de quatro milhões de pontos");
      break;
    default: state.SetLabel("página comum (referência)");
  }
  const bool recusada = state.range(0) != kComum;
  QImage imagem(793, 1056, QImage::Format_RGB32);
  for (auto _ : state) {
    bool refused = false;
    imagem.fill(Qt::white);
    QPainter pintor(&imagem);
    try {
      const Picture p = Picture::read(pagina);
      benchmark::DoNotOptimize(play(p, pintor, QRectF(0, 0, 793, 1056)));
    } catch (const plat::Exception&) {
      refused = true;
    }
    if (refused != recusada) {
      state.SkipWithError(recusada ? "the page was played" : "the page was refused");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(pagina.size());
}
BENCHMARK(BM_EmfPagina)
    ->Arg(kComum)
    ->Arg(kMilhaoDeTriangulos)
    ->Arg(kPoligonoDeUmMilhao)
    ->Arg(kLinhaDeQuatroMilhoes)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pages measure and draw their texts with Qt's fonts: a display is not
  // needed for that.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
