// Printing a spool: copies, page ranges and alternate pages under the
// progress window, the text printer's calls and bytes, and graphic pages
// printed to PDF and read back.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/report/LinhaCodigoBarras.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/testing/CatalogoTeste.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/ImpressaoTeste.h"
#include "qwvcl/report/ui/ProcRel.h"

using apoioteste::erroDe;

namespace {

using Chamada = RegistroTexto::Chamada;

std::vector<uint8_t> figuraCom(const std::string& texto) {
  static const plat::emf::GdiFontMetrics metricas;
  plat::emf::MetafileCanvas c(793, 1122, metricas);
  c.textOut(100, 100, texto);
  return c.finish();
}

class ImpressaoGui : public TesteImpressao {
 protected:
  ImpressaoGui()
      : TesteImpressao({Impressora{"laser", "Laser", "Generic PostScript", {"A4", "Letter"}},
                        Impressora{"matricial", "Matricial", "Generic / Text Only", {"A4"}}}) {}

  // A spool of n pages; a text page holds the rows "pagina N" and "linha 2",
  // a graphic page shows "pagina N". The printer of its mode becomes current.
  void spoolDe(int n, bool texto, int altura = 2794, const std::string& dispositivo = "") {
    novoSpool(n, {texto, altura}, [texto](int i, QWRPrinter& s) {
      const std::string marca = "pagina " + std::to_string(i);
      if (texto) {
        s.linhasTexto = {"PRIMEIRA LINHA TEXTO", marca, "linha 2"};
        s.linhasTexto.resize(12);
      } else {
        s.figura = figuraCom(marca);
      }
    });
    SetPrinterIndex(texto ? 1 : 0);
    if (!dispositivo.empty()) catalogo->lista[texto ? 1 : 0].dispositivo = dispositivo;
  }

  // Prints as the print entry does: PrintAux from the progress window.
  std::string imprime() {
    janela = std::make_unique<TProcRel1>();
    AcessoRelatorio::progresso(*rep) = janela.get();
    janela->Timer1OnTimer = [this](QObject* s) { AcessoRelatorio::PrintAux(*rep, s); };
    const std::string erro = erroDe([this] { janela->StartEvolucao(); });
    AcessoRelatorio::progresso(*rep) = nullptr;
    return erro;
  }

  // The recorded calls as "N" for a new page and the text after the command
  // bytes of the line's start.
  std::vector<std::string> resumo() const {
    std::vector<std::string> r;
    for (const Chamada& c : catalogo->registro->chamadas) {
      if (c.novaPagina) {
        r.push_back("N");
        continue;
      }
      const auto p = c.bytes.find_first_of("pl");
      r.push_back(p == std::string::npos ? c.bytes : c.bytes.substr(p));
    }
    return r;
  }

  // The PDF a graphic job on `fila` printed to; null when there is none.
  std::unique_ptr<poppler::document> pdf(const std::string& fila) const {
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_file((pasta.path() / (fila + ".pdf")).string()));
  }

  std::vector<std::string> textosPdf(const std::string& fila) const {
    const auto doc = pdf(fila);
    std::vector<std::string> r;
    if (!doc) return r;
    for (int i = 0; i < doc->pages(); ++i) {
      std::unique_ptr<poppler::page> p(doc->create_page(i));
      const auto u = p->text().to_utf8();
      std::string t(u.begin(), u.end());
      while (!t.empty() && (t.back() == '\n' || t.back() == '\f' || t.back() == ' ')) t.pop_back();
      r.push_back(t);
    }
    return r;
  }

  // Page i of the printed PDF, rendered at 72 dots per inch (a pixel a point).
  QImage paginaPdf(const std::string& fila, int i) const {
    const auto doc = pdf(fila);
    if (!doc || i >= doc->pages()) return {};
    std::unique_ptr<poppler::page> p(doc->create_page(i));
    poppler::page_renderer r;
    const poppler::image img = r.render_page(p.get(), 72, 72);
    return QImage(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(), img.bytes_per_row(),
                  QImage::Format_ARGB32)
        .copy();
  }
  // The first dark pixel of row y, -1 when none.
  static int primeiroEscuro(const QImage& img, int y, int x0 = 0) {
    for (int x = x0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) return x;
    return -1;
  }

  std::unique_ptr<TProcRel1> janela;
};

TEST_F(ImpressaoGui, OddPagesOnlyAdvanceTheGaugeOverEveryPage) {
  spoolDe(5, true);
  rep->PrinterSettings.SetAlternPage(1);
  ASSERT_EQ(imprime(), "");
  EXPECT_EQ(resumo(),
            (std::vector<std::string>{"pagina 1", "linha 2", "N", "pagina 3", "linha 2", "N", "pagina 5", "linha 2"}));
  EXPECT_EQ(janela->Gauge->value(), 5);
  EXPECT_EQ(janela->Gauge->maximum(), 5);
  EXPECT_EQ(janela->Label8->text(), QString::fromUtf8("P\u00e1gina:5/5"));
  EXPECT_EQ(catalogo->registro->fins, 1);
  EXPECT_EQ(catalogo->registro->abortos, 0);
  EXPECT_FALSE(janela->isVisible());
}

TEST_F(ImpressaoGui, EvenPagesOfOnePageAbortTheJob) {
  spoolDe(1, true);
  rep->PrinterSettings.SetAlternPage(2);
  ASSERT_EQ(imprime(), "");
  EXPECT_TRUE(catalogo->registro->chamadas.empty());
  EXPECT_EQ(catalogo->registro->abortos, 1);
  EXPECT_EQ(catalogo->registro->fins, 0);
}

TEST_F(ImpressaoGui, CopiesAreWholeSetsWithTheCopyOnThePageLine) {
  spoolDe(3, true);
  rep->PrinterSettings.SetNumCopy(2);
  std::vector<QString> linhas;
  catalogo->registro->observador = [&](const Chamada& c) {
    if (!c.novaPagina && c.y == 0) linhas.push_back(janela->Label8->text());
  };
  ASSERT_EQ(imprime(), "");
  EXPECT_EQ(resumo(), (std::vector<std::string>{"pagina 1", "linha 2", "N", "pagina 2", "linha 2", "N", "pagina 3",
                                                "linha 2", "N", "pagina 1", "linha 2", "N", "pagina 2", "linha 2", "N",
                                                "pagina 3", "linha 2"}));
  ASSERT_EQ(linhas.size(), 6u);
  EXPECT_EQ(linhas[0], QString::fromUtf8("P\u00e1gina:1/3   C\u00f3pia:1"));
  EXPECT_EQ(linhas[3], QString::fromUtf8("P\u00e1gina:1/3   C\u00f3pia:2"));
  EXPECT_EQ(janela->Gauge->value(), 6);
  EXPECT_EQ(rep->PrinterSettings.NumCopy(), 2);
}

TEST_F(ImpressaoGui, PageRangePrintsItsPagesNumberedFromOne) {
  spoolDe(4, true);
  rep->PrinterSettings.SetFirstPage(2);
  rep->PrinterSettings.SetLastPage(3);
  ASSERT_EQ(imprime(), "");
  EXPECT_EQ(resumo(), (std::vector<std::string>{"pagina 2", "linha 2", "N", "pagina 3", "linha 2"}));
  EXPECT_EQ(janela->Label8->text(), QString::fromUtf8("P\u00e1gina:2/2"));
}

// The lines of a sheet: the reset sequence before the first line only, the
// line prefix elsewhere, the page end at line 66 of the counter.
TEST_F(ImpressaoGui, TextLinesCarryTheSequencesOfTheirPlaceOnTheSheet) {
  struct Caso {
    const char* dispositivo;
    int altura;
    std::vector<Chamada> esperado;
  } casos[] = {
      {"Matricial",
       2794,
       {{false, 0,
         "\xB0\x40\xB0\x50\xAE\xAF"
         "pagina 1"},
        {false, 1, "\xB1linha 2"},
        {true, 0, ""},
        {false, 0, "pagina 2"},
        {false, 1, "\xB1linha 2"}}},
      {"Matricial CNV1 0",
       2794,
       {{false, 0,
         "\xB0\x40\xB2\x30"
         "pagina 1"},
        {false, 1, "\xB1linha 2"},
        {true, 0, ""},
        {false, 0, "pagina 2"},
        {false, 1, "\xB1linha 2"}}},
      {"Matricial CNV2 0",
       2794,
       {{false, 0, "pagina 1"},
        {false, 1, "\xB1linha 2"},
        {true, 0, ""},
        {false, 0, "pagina 2"},
        {false, 1, "\xB1linha 2"}}},
      // 64 lines a page (2700 / 42): the second page starts at line 64 of
      // the first sheet and goes over to the next.
      {"Matricial",
       2700,
       {{false, 0,
         "\xB0\x40\xB0\x50\xAE\xAF"
         "pagina 1"},
        {false, 1, "\xB1linha 2"},
        {false, 64, "\xB1pagina 2"},
        {false, 65, "\xB1linha 2"}}},
  };
  for (const Caso& c : casos) {
    catalogo->registro->chamadas.clear();
    spoolDe(2, true, c.altura, c.dispositivo);
    ASSERT_EQ(imprime(), "") << c.dispositivo;
    EXPECT_EQ(catalogo->registro->chamadas, c.esperado) << c.dispositivo;
  }
}

TEST_F(ImpressaoGui, RawStreamOfATextJob) {
  catalogo->arquivoTexto = (pasta.path() / "saida.prn").string();
  spoolDe(2, true, 2794, "Matricial CNV1 0");
  ASSERT_EQ(imprime(), "");
  EXPECT_EQ(apoioteste::leArquivo(catalogo->arquivoTexto), "\xB0\x40\xB2\x30"
                                                           "pagina 1\r\n\xB1linha 2\r\n\fpagina 2\r\n\xB1linha 2\r\n");
}

TEST_F(ImpressaoGui, GraphicCopiesPrintWholeSetsOnTheReportsPaper) {
  spoolDe(3, false, 2970);
  rep->PrinterSettings.SetNumCopy(2);
  ASSERT_EQ(imprime(), "");
  EXPECT_EQ(textosPdf("laser"),
            (std::vector<std::string>{"pagina 1", "pagina 2", "pagina 3", "pagina 1", "pagina 2", "pagina 3"}));
  const auto doc = pdf("laser");
  ASSERT_TRUE(doc);
  std::unique_ptr<poppler::page> p(doc->create_page(0));
  // 210 by 297 mm from the spool's header, in points.
  EXPECT_NEAR(p->page_rect().width(), 595.3, 0.5);
  EXPECT_NEAR(p->page_rect().height(), 841.9, 0.5);
}

TEST_F(ImpressaoGui, SetupAndPageErrorsReachTheCaller) {
  spoolDe(2, false, 2970);
  catalogo->lista[0].papeis.assign(128, "A4");
  EXPECT_EQ(imprime(), "Drive de Impressora com muitos pap\u00e9is pr\u00e9-definidos");
  EXPECT_FALSE(janela->isVisible());

  catalogo->lista[0].papeis = {"A4"};
  catalogo->lista[0].dispositivo = "Laser AJMGDIR9999";
  // 210 mm at 1200 dots per inch: about 9920 dots, a tenth is 991 or 992.
  const std::string erro = imprime();
  EXPECT_EQ(erro.rfind("Margem direita definida \u00e9 inv\u00e1lida. M\u00e1ximo:99", 0), 0u) << erro;
}

// The picture stands at the page's left edge in printer dots: from the
// margins, or from the name's adjustment. A barcode line draws its bars over
// it at its place.
TEST_F(ImpressaoGui, GraphicPageStandsAtItsLeftEdgeWithItsBarcodes) {
  struct Caso {
    const char* dispositivo;
    double esquerdaPontos;  // left edge, points
  } casos[] = {
      // W / 16 - 30 tenths of a mm of 210 mm: 478 dots of 1200 per inch.
      {"Laser", 478 * 72.0 / 1200},
      {"Laser AJMGESQ0150", 150 * 72.0 / 1200},
  };
  for (const Caso& c : casos) {
    novoSpool(1, {false, 2970}, [](int, QWRPrinter& s) {
      static const plat::emf::GdiFontMetrics metricas;
      plat::emf::MetafileCanvas canvas(793, 1122, metricas);
      canvas.setBrush(plat::emf::Brush{0, false});
      canvas.fillRect(plat::emf::Rect{0, 0, 100, 100});
      s.figura = canvas.finish();
      s.linhasTexto = {"PRIMEIRA LINHA TEXTO", LinhaCodigoBarras(std::string(44, '8'), 300, 500)};
    });
    catalogo->lista[0].dispositivo = c.dispositivo;
    SetPrinterIndex(0);
    ASSERT_EQ(imprime(), "") << c.dispositivo;
    const QImage img = paginaPdf("laser", 0);
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(primeiroEscuro(img, 20), c.esquerdaPontos, 1.5) << c.dispositivo;
    // The symbol: 50 picture units high from y 500; x 300 scaled by the
    // whole page width over the picture's, then shifted by the left edge.
    const double escala = img.width() / 793.0;
    const int meio = static_cast<int>((500 + 25) * img.height() / 1122.0);
    const int inicio = static_cast<int>(c.esquerdaPontos + 300 * escala);
    EXPECT_NEAR(primeiroEscuro(img, meio, 150), inicio, 3) << c.dispositivo;
    EXPECT_EQ(primeiroEscuro(img, static_cast<int>(490 * img.height() / 1122.0), 150), -1) << c.dispositivo;
  }
}

TEST_F(ImpressaoGui, PaperThatCannotBeFixedIsToldAndPrintingGoesOn) {
  catalogo->lista[0].papeis.clear();
  spoolDe(1, false, 2970);
  ASSERT_EQ(imprime(), "");
  EXPECT_EQ(textosPdf("laser"), std::vector<std::string>{"pagina 1"});
  bool avisado = false;
  for (const std::string& l : log)
    avisado |= l.find("ATEN\u00c7\u00c3O:N\u00e3o foi poss\u00edvel fixar altura de '2970' na impressora "
                      "selecionada.Verifique o relat\u00f3rio.") != std::string::npos;
  EXPECT_TRUE(avisado);
}

}  // namespace
