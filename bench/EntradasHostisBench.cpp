// What hostile inputs cost now that they are refused, each beside the
// ordinary input of the same reader, which is the reference:
// - an NF-e of about 1 MB whose one element holds 100,000 attributes (it took
//   half a minute inside libxml2) beside an NF-e of the same size made of
//   ordinary items;
// - texts that passed the XML count by another route, each refused by the
//   readers that took them (seconds to minutes, or gigabytes), beside an
//   ordinary text of the same size and shape read by the same reader: a
//   UTF-16 body without its mark under an ASCII declaration (100,000
//   attributes, 15 s), an EBCDIC body declared IBM037 (12 million elements,
//   1.7 GB), 255 nested elements of 256 namespace declarations each, then
//   100,000 elements named with the outermost prefix (36 s), 100,000
//   attributes without blanks between for the recovering scanner (14 s),
//   and 29,000 elements of 256 attributes each (7 s, 1.9 GB); and what the
//   namespace limit still lets through (its 1024 declarations in scope, then
//   a million prefixed elements) beside a million plain ones;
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

#include <algorithm>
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
#include "platform/xml/ItemReader.h"
#include "platform/xml/TagScanner.h"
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

// The readers of outside XML: the tree, the tag scanner (government answers,
// read recovering) and the item reader (DF-e pages, read in pieces).
enum Leitor { kArvore, kVarredura, kItens };

void lerCom(benchmark::State& state, const std::string& texto, Leitor leitor, bool recusado) {
  for (auto _ : state) {
    std::string refused;
    try {
      if (leitor == kArvore) {
        const auto doc = plat::xml::Document::parse(texto);
        benchmark::DoNotOptimize(&doc);
      } else if (leitor == kVarredura) {
        plat::xml::TagScanner scanner;
        std::size_t tags = 0;
        scanner.onStartTag = [&](const std::string&, const plat::xml::TagScanner::Attributes&) { ++tags; };
        scanner.scan(texto);
        benchmark::DoNotOptimize(tags);
      } else {
        plat::xml::ItemReader itens("det", "NFe", 1000000, 1 << 20);
        for (std::size_t i = 0; i < texto.size(); i += 64 * 1024) {
          if (!itens.feed(std::string_view(texto).substr(i, 64 * 1024))) break;
        }
        itens.finish();
        benchmark::DoNotOptimize(itens.items().size());
      }
    } catch (const plat::Exception& e) {
      refused = e.what();
    }
    if (refused.empty() == recusado) {
      state.SkipWithError(recusado ? "the text was read" : ("the text was refused: " + refused).c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texto.size()));
  state.counters["bytes"] = static_cast<double>(texto.size());
}

// Ordinary items up to about `bytes`, with product names `largura` long
// (long names keep a large text within the element limit).
std::string nfeComum(std::size_t bytes, std::size_t largura = 24) {
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">";
  const std::string nome = std::string("Parafuso sextavado M8 zincado ").substr(0, std::min<std::size_t>(largura, 30)) +
                           std::string(largura > 30 ? largura - 30 : 0, 'x');
  for (int i = 1; t.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    t += "<det nItem=\"" + n + "\"><prod><cProd>" + n + "</cProd><xProd>" + nome +
         "</xProd><NCM>73181500</NCM>"
         "<CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>1.25</vUnCom><vProd>12.50</vProd></prod></det>";
  }
  return t + "</infNFe></NFe>";
}

std::string emUtf16(std::string_view ascii) {
  std::string b;
  b.reserve(2 * ascii.size());
  for (char c : ascii) b += std::string{c, '\0'};
  return b;
}

const std::string& utf16SemMarca() {
  static const std::string t = "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + emUtf16(nfeComAtributos(100000));
  return t;
}

const std::string& ebcdicDeclarado() {
  // "<a/>" in code page 037, after the ASCII declaration.
  static const std::string t = [] {
    std::string b = "<?xml version=\"1.0\" encoding=\"IBM037\"?>\x4C\x99\x6E";
    while (b.size() < (24u << 20)) b += "\x4C\x81\x61\x6E";
    return b + "\x4C\x61\x99\x6E";
  }();
  return t;
}

// 255 nested elements of 256 declarations each, then 100,000 elements named
// with the outermost prefix; without prefixes, the same tree.
std::string prefixosAninhados(bool comPrefixos, int niveis = 255, int usos = 100000) {
  std::string t;
  for (int n = 0; n < niveis; ++n) {
    t += "<e" + std::to_string(n);
    for (int p = 0; p < 256; ++p) {
      const std::string id = std::to_string(n) + "_" + std::to_string(p);
      t += comPrefixos ? " xmlns:p" + id + "=\"urn:x\"" : " a" + id + "=\"urn:x\"";
    }
    t += ">";
  }
  for (int u = 0; u < usos; ++u) t += comPrefixos ? "<p0_0:det/>" : "<det/>";
  for (int n = niveis - 1; n >= 0; --n) t += "</e" + std::to_string(n) + ">";
  return t;
}

const std::string& comPrefixos() {
  static const std::string t = prefixosAninhados(true);
  return t;
}

const std::string& semPrefixos() {
  static const std::string t = prefixosAninhados(false);
  return t;
}

// What the limit still lets through: its 1024 declarations in scope, then a
// million elements named with the outermost prefix.
const std::string& prefixosNoLimite() {
  static const std::string t = prefixosAninhados(true, 4, 1000000);
  return t;
}

const std::string& semPrefixosNoLimite() {
  static const std::string t = prefixosAninhados(false, 4, 1000000);
  return t;
}

const std::string& atributosSemBranco() {
  static const std::string t = [] {
    std::string b = "<r";
    for (int i = 0; i < 100000; ++i) b += (i == 0 ? " a" : "a") + std::to_string(i) + "=\"1\"";
    return b + "/>";
  }();
  return t;
}

const std::string& muitosElementosDe256() {
  static const std::string t = [] {
    std::string um = "<det";
    for (int i = 0; i < 256; ++i) um += " a" + std::to_string(i) + "=\"1\"";
    um += "/>";
    std::string b = "<NFe>";
    for (int i = 0; i < 29000; ++i) b += um;
    return b + "</NFe>";
  }();
  return t;
}

constexpr std::size_t kMB = 1 << 20;

const std::string& comum1MB() {
  static const std::string t = nfeComum(kMB);
  return t;
}
const std::string& comum2MB() {
  static const std::string t = nfeComum(utf16SemMarca().size());
  return t;
}
const std::string& comum24MB() {
  static const std::string t = nfeComum(ebcdicDeclarado().size(), 120);
  return t;
}
const std::string& comum61MB() {
  static const std::string t = nfeComum(muitosElementosDe256().size(), 600);
  return t;
}

void BM_XmlRota(benchmark::State& state, const std::string& (*texto)(), Leitor leitor, bool recusado) {
  lerCom(state, texto(), leitor, recusado);
}

// A declared encoding: UTF-16 without its mark, EBCDIC.
BENCHMARK_CAPTURE(BM_XmlRota, comum_2MB_arvore, &comum2MB, kArvore, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, utf16_sem_marca_arvore, &utf16SemMarca, kArvore, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, comum_2MB_itens, &comum2MB, kItens, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, utf16_sem_marca_itens, &utf16SemMarca, kItens, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, comum_24MB_arvore, &comum24MB, kArvore, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, ebcdic_24MB_arvore, &ebcdicDeclarado, kArvore, true)->Unit(benchmark::kMillisecond);
// Namespace declarations in scope.
BENCHMARK_CAPTURE(BM_XmlRota, sem_prefixos_arvore, &semPrefixos, kArvore, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, prefixos_aninhados_arvore, &comPrefixos, kArvore, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, sem_prefixos_varredura, &semPrefixos, kVarredura, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, prefixos_aninhados_varredura, &comPrefixos, kVarredura, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, sem_prefixos_1M_arvore, &semPrefixosNoLimite, kArvore, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, prefixos_no_limite_1M_arvore, &prefixosNoLimite, kArvore, false)
    ->Unit(benchmark::kMillisecond);
// The recovering scanner, and attributes over the whole document.
BENCHMARK_CAPTURE(BM_XmlRota, comum_1MB_varredura, &comum1MB, kVarredura, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, atributos_sem_branco_varredura, &atributosSemBranco, kVarredura, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, comum_61MB_arvore, &comum61MB, kArvore, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRota, elementos_de_256_atributos_arvore, &muitosElementosDe256, kArvore, true)
    ->Unit(benchmark::kMillisecond);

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

// Plays `pagina` on a letter-sized picture as the preview does, each
// iteration; it must be refused exactly when `recusada`.
void tocarPagina(benchmark::State& state, const std::vector<uint8_t>& pagina, bool recusada) {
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
  tocarPagina(state, pagina, state.range(0) != kComum);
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
  tocarPagina(state, pagina, state.range(0) != kPaginaComum && state.range(0) != kRetangulosPequenos);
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
