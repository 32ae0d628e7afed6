// What hostile inputs cost now that they are refused, each beside the
// ordinary input of the same reader, which is the reference:
// - an NF-e of about 1 MB whose one element holds 100,000 attributes (it took
//   half a minute inside libxml2) beside an NF-e of the same size made of
//   ordinary items;
// - report pages with one drawing record of a million triangles, a polygon
//   of a million points or a polyline of four million (a minute and
//   gigabytes to play), beside an ordinary page.
// Run the release build: build/release/bench/bench_entradas_hostis.
//
// And beside the same ordinary inputs:
// - report pages of 200,000 rectangles or ellipses over the whole page
//   without a pen (plain or hatched), 50,000 turned texts of 20 large
//   letters, 200,000 excluded clip rectangles or 65,536 small bitmaps each
//   stretched over the page (from seconds to minutes), beside the ordinary
//   page and a page of 200,000 small rectangles;
// - a profile with a comment of 100 MB and a profile that is a FIFO (seconds
//   and most of a gigabyte; for ever), beside an ordinary conf.ini;
// - PDFs of 100,000 pages sharing one content stream of 16 MB and of 1,000
//   pages sharing one compressed stream of 200,000 text operations (minutes
//   and hundreds of thousands of files), beside an ordinary PDF of 20
//   pages, split by ExtratorTextoPdf's conversion.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/Records.h"
#include "platform/emf/tests/DrawingRecords.h"
#include "platform/xml/Xml.h"

#include "platform/ini/IniFile.h"
#include "tools/pdftext/Conversor.h"

namespace {

using namespace plat::emf;
using emf_test::poly16;
using emf_test::record;
using emf_test::repeated;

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

// A page of records as the hostile pages hold them, each played as above.
enum Enchimento {
  kPaginaComum,
  kRetangulosPequenos,
  kRetangulosSemCaneta,
  kElipsesSemCaneta,
  kRetangulosHachurados,
  kTextosGirados,
  kRecortesExcluidos,
  kBitmapsEsticados
};

void BM_EmfPreenchimento(benchmark::State& state) {
  GdiFontMetrics medida;
  std::vector<uint8_t> pagina = paginaComum(medida);
  const auto semCaneta = record(EMR_SELECTOBJECT, {kStockObject | NULL_PEN});
  const auto hachura = record(EMR_CREATEBRUSHINDIRECT, {1, BS_HATCHED, 0x0000FF, 5});
  switch (state.range(0)) {
    case kRetangulosPequenos:
      pagina = emf_test::withRecordsBeforeText(pagina,
                                               repeated({semCaneta}, 200000, record(EMR_RECTANGLE, {40, 40, 50, 50})));
      state.SetLabel("200.000 retângulos pequenos (referência)");
      break;
    case kRetangulosSemCaneta:
      pagina = emf_test::withRecordsBeforeText(pagina,
                                               repeated({semCaneta}, 200000, record(EMR_RECTANGLE, {0, 0, 793, 1056})));
      state.SetLabel("200.000 retângulos da página, sem caneta");
      break;
    case kElipsesSemCaneta:
      pagina = emf_test::withRecordsBeforeText(pagina,
                                               repeated({semCaneta}, 200000, record(EMR_ELLIPSE, {0, 0, 793, 1056})));
      state.SetLabel("200.000 elipses da página, sem caneta");
      break;
    case kRetangulosHachurados:
      pagina = emf_test::withRecordsBeforeText(pagina, repeated({hachura, record(EMR_SELECTOBJECT, {1}), semCaneta},
                                                                200000, record(EMR_RECTANGLE, {0, 0, 793, 1056})));
      state.SetLabel("200.000 retângulos hachurados da página");
      break;
    case kTextosGirados:
      pagina = emf_test::pageOfTexts(medida, 50000, std::string(20, 'W'), 200, 450);
      state.SetLabel("50.000 textos girados de 20 letras grandes");
      break;
    case kRecortesExcluidos:
      pagina =
          emf_test::withRecordsBeforeText(pagina, repeated({}, 200000, record(EMR_EXCLUDECLIPRECT, {10, 10, 20, 20})));
      state.SetLabel("200.000 retângulos de recorte excluídos");
      break;
    case kBitmapsEsticados:
      pagina = emf_test::pageOfStretchedBitmaps(medida, 65536);
      state.SetLabel("65.536 bitmaps pequenos esticados sobre a página");
      break;
    default: state.SetLabel("página comum (referência)");
  }
  const bool recusada = state.range(0) != kPaginaComum && state.range(0) != kRetangulosPequenos;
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
BENCHMARK(BM_EmfPreenchimento)
    ->Arg(kPaginaComum)
    ->Arg(kRetangulosPequenos)
    ->Arg(kRetangulosSemCaneta)
    ->Arg(kElipsesSemCaneta)
    ->Arg(kRetangulosHachurados)
    ->Arg(kTextosGirados)
    ->Arg(kRecortesExcluidos)
    ->Arg(kBitmapsEsticados)
    ->Unit(benchmark::kMillisecond);

// ---- Profiles --------------------------------------------------------------

// A folder of its own under the system's temporary folder, removed at exit.
const std::filesystem::path& pastaTemporaria() {
  static const struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
      std::string modelo = (std::filesystem::temp_directory_path() / "entradas-hostis-XXXXXX").string();
      caminho = ::mkdtemp(modelo.data());
    }
    ~Pasta() {
      std::error_code ec;
      std::filesystem::remove_all(caminho, ec);
    }
  } pasta;
  return pasta.caminho;
}

enum Perfil { kPerfilComum, kPerfilComentarioDe100MB, kPerfilFifo };

void BM_Perfil(benchmark::State& state) {
  const std::filesystem::path arquivo = pastaTemporaria() / ("conf" + std::to_string(state.range(0)) + ".ini");
  std::filesystem::remove(arquivo);
  std::string comum = "[VORN]\r\nPort=8080\r\nUnidades=C:\\DADOS\r\n[POSTGRES]\r\nHost=localhost\r\nPort=5433\r\n";
  switch (state.range(0)) {
    case kPerfilComentarioDe100MB:
      std::ofstream(arquivo, std::ios::binary) << "; " << std::string(100u << 20, 'x') << "\r\n" << comum;
      state.SetLabel("conf.ini com um comentário de 100 MB");
      break;
    case kPerfilFifo:
      ::mkfifo(arquivo.c_str(), 0600);
      state.SetLabel("conf.ini que é um FIFO");
      break;
    default: std::ofstream(arquivo, std::ios::binary) << comum; state.SetLabel("conf.ini comum (referência)");
  }
  const bool recusado = state.range(0) != kPerfilComum;
  for (auto _ : state) {
    bool refused = false;
    try {
      benchmark::DoNotOptimize(plat::IniFile(arquivo).readInteger("POSTGRES", "Port", 0));
    } catch (const plat::Exception&) {
      refused = true;
    }
    if (refused != recusado) {
      state.SkipWithError(recusado ? "the profile was read" : "the profile was refused");
      return;
    }
  }
  std::filesystem::remove(arquivo);
}
BENCHMARK(BM_Perfil)->Arg(kPerfilComum)->Arg(kPerfilComentarioDe100MB)->Arg(kPerfilFifo)->Unit(benchmark::kMillisecond);

// ---- PDF -------------------------------------------------------------------

// A PDF of `paginas` pages in Helvetica, each drawing `conteudo` (one stream
// shared by every page) or, when `proprio`, a stream of its own of that
// text; written by qpdf with its streams compressed.
void gravarPdf(const std::filesystem::path& caminho, int paginas, const std::string& conteudo, bool proprio) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle recursos = QPDFObjectHandle::parse("<< /Font << >> >>");
  recursos.getKey("/Font").replaceKey(
      "/F1", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
  QPDFObjectHandle partilhado = QPDFObjectHandle::newStream(&pdf, conteudo);
  QPDFPageDocumentHelper ajudante(pdf);
  for (int i = 0; i < paginas; ++i) {
    QPDFObjectHandle pagina =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    pagina.replaceKey("/Contents", proprio ? QPDFObjectHandle::newStream(&pdf, conteudo) : partilhado);
    pagina.replaceKey("/Resources", recursos);
    ajudante.addPage(QPDFPageObjectHelper(pagina), false);
  }
  QPDFWriter escritor(pdf, caminho.c_str());
  escritor.write();
}

// `linhas` lines of text, one text operation each, down the page.
std::string linhasDeTexto(int linhas) {
  std::string t = "BT /F1 8 Tf 40 780 Td 10 TL\n";
  for (int i = 0; i < linhas; ++i) t += "(Empresa " + std::to_string(i) + " - guia de recolhimento R$ 1.234,56) '\n";
  return t + "ET\n";
}

enum Pdf { kPdfComum, kPdfCemMilPaginas, kPdfTextoPartilhado };

void BM_Pdf(benchmark::State& state) {
  const std::filesystem::path pasta = pastaTemporaria() / ("pdf" + std::to_string(state.range(0)));
  std::filesystem::create_directories(pasta);
  const std::filesystem::path arquivo = pasta / "documento.pdf";
  switch (state.range(0)) {
    case kPdfCemMilPaginas: {
      std::string figuras;
      while (figuras.size() < (16u << 20)) figuras += "10 10 m 200 200 l S\n";
      gravarPdf(arquivo, 100000, figuras, false);
      state.SetLabel("100.000 páginas partilhando um conteúdo de 16 MB");
      break;
    }
    case kPdfTextoPartilhado:
      gravarPdf(arquivo, 1000, linhasDeTexto(200000), false);
      state.SetLabel("1.000 páginas partilhando 200.000 operações de texto");
      break;
    default: gravarPdf(arquivo, 20, linhasDeTexto(70), true); state.SetLabel("PDF comum de 20 páginas (referência)");
  }
  const bool recusado = state.range(0) != kPdfComum;
  for (auto _ : state) {
    bool refused = false;
    try {
      converterPdf(arquivo.string());
    } catch (const plat::Exception&) {
      refused = true;
    }
    if (refused != recusado) {
      state.SkipWithError(recusado ? "the document was converted" : "the document was refused");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(arquivo));
  std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_Pdf)->Arg(kPdfComum)->Arg(kPdfCemMilPaginas)->Arg(kPdfTextoPartilhado)->Unit(benchmark::kMillisecond);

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
