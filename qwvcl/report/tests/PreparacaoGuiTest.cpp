// Preparation of reports built in code: the passes, pagination, fixed bands,
// numbering, page totals, page ends and the text grid, read back from the
// spool's pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/testing/DescricaoPagina.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"

using apoioteste::erroDe;
namespace fs = std::filesystem;
using Textos = std::vector<std::string>;

namespace {

// Bands and labels are added in code, OnNeedData stands in for the data, and the results are read
// from the spool after prepara(). Band heights are worked out from topo() and limite(), so the
// page breaks do not depend on a fixed paper size.
class PreparacaoGui : public ::testing::Test {
 protected:
  void SetUp() override {
    rep = QWReport::criar(&form);
    rep->SetTitulo("Vendas");
  }
  void TearDown() override {
    labels.clear();
    bandas.clear();
    rep.reset();
  }
  // The vector holds pointers, so the returned reference stays valid when later bands make it
  // grow.
  QWRBand& banda(QWTpBandas tipo, int altura) {
    bandas.push_back(QWRBand::criar(&form));
    bandas.back()->SetBandType(tipo);
    bandas.back()->Height = altura;
    return *bandas.back();
  }
  // A label on the last band made.
  QWRLabel& label(const std::string& caption, int left = 0, int top = 0, int width = 200) {
    return apoioteste::novoLabel(form, labels, caption, left, top, width, 12);
  }
  // One pass of a detail band 16 pixels high with a stretched label of three
  // lines and another label on its row.
  void preparaEsticado() {
    // Width 100 holds three of the two-letter groups, so the seven groups need three lines: three,
    // three and one. Both the graphic and the text tests rely on this split.
    banda(tbDetail, 16);
    QWRLabel& l = label("AA BB CC DD EE FF GG", 0, 0, 100);
    l.SetAutoStretch(true);
    label("Z", 300);
    passes(1);
    EXPECT_EQ(prepara(), "");
  }
  QWRLabel& sistema(qwRLabelTSys s, int left = 0) {
    QWRLabel& l = label("", left);
    l.SetSystem(s);
    return l;
  }
  // n passes of OnNeedData.
  void passes(int n) {
    // The handler is called n + 1 times, the last answer being no. Because of the post-increment,
    // passe equals k while pass k is running. It is not reset here, so a test that prepares again
    // has to set it to 0 first.
    rep->OnNeedData = [this, n](QWReport*, bool& mais) { mais = passe++ < n; };
  }
  int topo() const { return rep->Paper().MargemTopScreen(); }
  // The pixel row where the bottom margin begins. limite() - topo() is the height the bands of a
  // page can share.
  int limite() const { return rep->Paper().PaperHeightScreen() - rep->Paper().MargemBottomScreen(); }
  // -1 means there is no spool at all, while 0 means a spool without pages; the tests tell the two
  // apart.
  int numPaginas() const { return rep->Spool() ? rep->Spool()->numPaginas : -1; }
  std::vector<Textos> paginas() {
    std::vector<Textos> r;
    for (int i = 1; i <= numPaginas(); ++i) {
      // GetPage loads the page into the spool's figura, replacing the one before, so the texts are
      // taken out before the next turn. Pages count from 1.
      rep->Spool()->GetPage(i);
      r.push_back(qwrdescricao::somenteTextos(rep->Spool()->figura));
    }
    return r;
  }
  // A page the preparation did not make fails the test instead of being read.
  Textos linhasDaPagina(int n) {
    if (n < 1 || n > numPaginas()) {
      ADD_FAILURE() << "no page " << n << " (" << numPaginas() << " made)";
      return {};
    }
    rep->Spool()->GetPage(n);
    // Returned by value, so the lines survive a later GetPage.
    return rep->Spool()->linhasTexto;
  }
  // Gives an empty string when the preparation succeeds and the error's message otherwise.
  std::string prepara() {
    return erroDe([&] { rep->Prepare(); });
  }

  apoioteste::PastaAtual pasta;
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::vector<std::unique_ptr<QWRBand>> bandas;
  std::vector<std::unique_ptr<QWRLabel>> labels;
  int passe = 0;
};

TEST_F(PreparacaoGui, ReportWithoutDataPrintsItsFixedBandsOnlyWhenPrintlEmpty) {
  banda(tbTitle, 30);
  label("Titulo");
  banda(tbHeader, 30);
  label("Cabecalho");
  banda(tbDetail, 30);
  label("Detalhe");
  banda(tbFooter, 30);
  label("Rodape");
  banda(tbSummary, 30);
  label("Resumo");
  int depois = 0;
  rep->AfterPrint = [&](QWReport*) { ++depois; };
  EXPECT_EQ(prepara(), "");
  // There is no data source and no OnNeedData, so the detail is left out while the fixed bands
  // still make one page. The summary is drawn after the footer.
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"Titulo", "Cabecalho", "Rodape", "Resumo"}}));
  EXPECT_EQ(linhasDaPagina(1), (Textos{"PRIMEIRA LINHA TEXTO"}));
  // AfterPrint fires once even though no detail was printed.
  EXPECT_EQ(depois, 1);

  rep->PrintlEmpty = false;
  EXPECT_EQ(prepara(), "");
  // The spool is there but empty, hence 0 and not -1.
  EXPECT_EQ(numPaginas(), 0);
}

// The preparation runs inside the progress window the start-up installed; a
// program that installed none still prepares, at once, and a print request
// there, with nobody to ask, prints nothing.
TEST_F(PreparacaoGui, ThePreparationRunsUnderTheInstalledWindowOrAtOnceWithoutOne) {
  // Restores the windows when the test ends, also after a failure, since the loop removes them for
  // the whole program.
  struct Reinstala {
    ~Reinstala() { qwvcl::ui::installReportHandlers(); }
  } reinstala;
  banda(tbDetail, 16);
  label("Linha");
  for (const bool janelas : {true, false}) {
    SCOPED_TRACE(janelas);
    if (!janelas) setJanelasRelatorio({});
    QString janela;
    passe = 0;
    // Does the work of passes(3) and also notes the title of the modal window active during a
    // pass, the only time the progress window can be seen.
    rep->OnNeedData = [&](QWReport*, bool& mais) {
      if (QWidget* w = QApplication::activeModalWidget()) janela = w->windowTitle();
      mais = passe++ < 3;
    };
    EXPECT_EQ(prepara(), "");
    EXPECT_EQ(janela, janelas ? QString::fromUtf8("Prepara\u00e7\u00e3o de Relat\u00f3rios") : QString());
    EXPECT_EQ(numPaginas(), 1);
  }
  // The windows are still removed here. Print then raises no error and opens nothing, and the
  // spool left by the last preparation is gone.
  EXPECT_EQ(erroDe([&] { rep->Print(); }), "");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(rep->Spool());
}

TEST_F(PreparacaoGui, BeforePrintFalseStillGivesTheSummaryPage) {
  banda(tbDetail, 30);
  label("Detalhe");
  banda(tbSummary, 30);
  label("Resumo");
  passes(3);
  // Refusing the print skips the data entirely: passe stays 0 although three passes are on offer,
  // yet the summary still gets its page.
  rep->BeforePrint = [](void*, bool& imprime) { imprime = false; };
  EXPECT_EQ(prepara(), "");
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"Resumo"}}));
  EXPECT_EQ(passe, 0);
}

TEST_F(PreparacaoGui, DetailBandThatExactlyFillsStaysOnThePage) {
  const struct {
    int sobra;
    std::vector<Textos> esperado;
  } casos[] = {{0, {{"A", "B"}}}, {1, {{"A"}, {"B"}}}};
  QWRBand& a = banda(tbDetail, 0);
  label("A");
  QWRBand& b = banda(tbDetail, 30);
  label("B");
  for (const auto& c : casos) {
    // With sobra 0 the two bands add up to exactly the usable height and share the page; one pixel
    // more sends B to page 2.
    a.Height = limite() - topo() - 30 + c.sobra;
    passe = 0;
    passes(1);
    EXPECT_EQ(prepara(), "");
    EXPECT_EQ(paginas(), c.esperado) << c.sobra;
  }
  EXPECT_EQ(b.Height, 30);
}

TEST_F(PreparacaoGui, ForcedNewPageOfADetailBandHappensOnce) {
  banda(tbDetail, 30);
  label("A");
  QWRBand& b = banda(tbDetail, 30);
  label("B");
  b.ForceNewPage = true;
  passes(2);
  EXPECT_EQ(prepara(), "");
  // The break comes before B in the first pass only. In the second pass A and B follow on the same
  // page.
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"A"}, {"B", "A", "B"}}));
  // The preparation clears the flag on the band itself, so another break needs it set again.
  EXPECT_FALSE(b.ForceNewPage);
}

TEST_F(PreparacaoGui, LastHeaderDecidesTheForcedPage) {
  QWRBand& h1 = banda(tbHeader, 20);
  label("H1");
  // The second header does not ask for a page, and its answer replaces this one, so everything
  // stays on a single page.
  h1.ForceNewPage = true;
  banda(tbHeader, 20);
  label("H2");
  banda(tbDetail, 30);
  label("D");
  passes(1);
  EXPECT_EQ(prepara(), "");
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"H1", "H2", "D"}}));
}

TEST_F(PreparacaoGui, HeadersThatLeaveNoRoomAreRefused) {
  // The header alone takes the whole usable height, leaving nothing for a detail, and the report
  // is refused with its title in the message.
  banda(tbHeader, limite() - topo());
  banda(tbDetail, 30);
  passes(1);
  EXPECT_EQ(prepara(), "Relat\u00f3rio 'Vendas' mal montado.");
}

TEST_F(PreparacaoGui, TwoHundredLabelsOnABandAndNoMore) {
  banda(tbDetail, 30);
  for (int i = 0; i < 200; ++i) label("x");
  passes(1);
  EXPECT_EQ(prepara(), "");
  EXPECT_EQ(numPaginas(), 1);
  // The 201st label goes to the same band, the last one made. The limit is per band, and passing
  // it leaves a spool without pages.
  label("x");
  passe = 0;
  EXPECT_EQ(prepara(), "Excedeu 200 QWRLabel por Banda em Vendas");
  EXPECT_EQ(numPaginas(), 0);
}

TEST_F(PreparacaoGui, HundredDetailBandsAndNoMore) {
  for (int i = 0; i < 100; ++i) banda(tbDetail, 1);
  // No data is supplied, so the limit on detail bands is enforced even when no detail would be
  // printed.
  EXPECT_EQ(prepara(), "");
  banda(tbDetail, 1);
  EXPECT_EQ(prepara(), "Excedeu 100 Bandas tipo 'tbDetail' em Vendas");
}

TEST_F(PreparacaoGui, CancellingDuringThePassesLeavesNoSpool) {
  banda(tbDetail, 300);
  label("D");
  int fim = 0;
  rep->OnNeedData = [&](QWReport* r, bool& mais) {
    // The answer is always yes, so only Cancel can end the passes.
    mais = true;
    if (++passe == 4) r->Cancel();
  };
  rep->AfterPrint = [&](QWReport*) { ++fim; };
  EXPECT_EQ(prepara(), "");
  // A cancelled report drops its spool altogether, unlike an empty one, but AfterPrint still fires
  // once.
  EXPECT_EQ(rep->Spool(), nullptr);
  EXPECT_EQ(passe, 4);
  EXPECT_EQ(fim, 1);
}

TEST_F(PreparacaoGui, ShadedLinesGatherTopsWithinSixPixels) {
  const struct {
    int segundo;
    int linhas;
  } casos[] = {{16, 1}, {17, 2}, {4, 1}, {3, 2}};
  banda(tbDetail, 60);
  label("A", 0, 10);
  QWRLabel& b = label("B", 300, 16);
  rep->opcoes.sombreiaLinhas = true;
  for (const auto& c : casos) {
    b.Top = c.segundo;
    passe = 0;
    passes(1);
    EXPECT_EQ(prepara(), "");
    int linhas = 0;
    // Unused entries have topo 0. The used ones sit at the end of the 128 slots, so the first line
    // is at 127 when there is one line and at 126 when there are two.
    for (const auto& s : AcessoRelatorio::sombrasLinhas(*rep)) linhas += s.topo != 0;
    EXPECT_EQ(linhas, c.linhas) << c.segundo;
    // The first line of a page is shaded.
    EXPECT_TRUE(AcessoRelatorio::sombrasLinhas(*rep)[128 - c.linhas].sombreia);
  }
}

TEST_F(PreparacaoGui, StretchedLabelContinuesOnLinesBelowItsBand) {
  preparaEsticado();
  ASSERT_GE(numPaginas(), 1);
  // The comma operator loads the page before figura is read.
  const auto t = qwrdescricao::textos((rep->Spool()->GetPage(1), rep->Spool()->figura));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].texto, "AA  BB  CC");
  // Z comes second because the continuation lines are drawn only after all the labels of the
  // band's own row.
  EXPECT_EQ(t[1].texto, "Z");
  EXPECT_EQ(t[2].texto, "DD  EE  FF");
  EXPECT_EQ(t[3].texto, "GG");
  // Line height: the label's 17 plus 2, after the band's 16 pixels.
  EXPECT_EQ(t[2].y, topo() + 16);
  EXPECT_EQ(t[3].y, topo() + 16 + 19);
}

TEST_F(PreparacaoGui, PageNumbersAndTotalsFromPageNumberFirst) {
  // Detail and footer leave 10 pixels free, so each pass fills one page. Several tests below use
  // the same measure to get a page per pass.
  banda(tbDetail, limite() - topo() - 40);
  banda(tbFooter, 30);
  sistema(ltPageNumber);
  sistema(ltPageTotal, 300);
  rep->PageNumberFirst = 5;
  passes(3);
  EXPECT_EQ(prepara(), "");
  // The total is the number of the last page, 5 + 3 - 1 = 7, not the count of pages. It is known
  // only at the end and is then put on the earlier pages too.
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"P\u00e1gina:5", "7"}, {"P\u00e1gina:6", "7"}, {"P\u00e1gina:7", "7"}}));
  // Once the totals are drawn no label may be left waiting for one.
  EXPECT_TRUE(AcessoRelatorio::labelsTotalPaginas(*rep).empty());
}

TEST_F(PreparacaoGui, PageOfTotalOnTheFirstPageOnly) {
  banda(tbDetail, limite() - topo() - 40);
  banda(tbFooter, 30);
  sistema(ltPageNumberPageTotal);
  passes(3);
  EXPECT_EQ(prepara(), "");
  // Only page 1 carries the total after the slash; later pages show their number alone.
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"P\u00e1gina:1/3"}, {"P\u00e1gina:2"}, {"P\u00e1gina:3"}}));
}

TEST_F(PreparacaoGui, DuplexSheetsAndSides) {
  const struct {
    // True starts the numbering on the front of sheet 1. False starts on its back, so the second
    // page already opens sheet 2: four pages then use sheets 1, 2, 2 and 3.
    bool frente;
    int paginas;
    std::vector<int> folhas;
    std::vector<bool> versos;
    Textos numeros;
  } casos[] = {
      {true, 5, {1, 1, 2, 2, 3}, {false, true, false, true, false}, {"Folha:1", "1", "Folha:2", "2", "Folha:3"}},
      {false, 4, {1, 2, 2, 3}, {true, false, true, false}, {"1", "Folha:2", "2", "Folha:3"}},
  };
  banda(tbDetail, limite() - topo() - 40);
  banda(tbFooter, 30);
  sistema(ltFolhaNumber);
  sistema(ltFolhaTotal, 300);
  rep->PrinterSettings.SetPermiteFrenteVerso(true);
  rep->PrinterSettings.SetFrenteVerso(true);
  for (const auto& c : casos) {
    std::vector<int> folhas;
    std::vector<bool> versos;
    // Installed again for every case because it fills vectors that live only for one turn of the
    // loop.
    rep->OnStartPage = [&](QWReport* r) {
      folhas.push_back(r->Spool()->numeroFolha);
      versos.push_back(r->Spool()->versoFolha);
    };
    rep->FrenteVersoFolhaNumberFirst = c.frente;
    passe = 0;
    passes(c.paginas);
    EXPECT_EQ(prepara(), "");
    EXPECT_EQ(folhas, c.folhas);
    EXPECT_EQ(versos, c.versos);
    const auto p = paginas();
    ASSERT_EQ(p.size(), c.numeros.size());
    // A front shows "Folha:" and its number, a back just the number. The second text is the total
    // of sheets, which equals the sheet of the last page.
    for (std::size_t i = 0; i < p.size(); ++i)
      EXPECT_EQ(p[i], (Textos{c.numeros[i], std::to_string(c.folhas.back())})) << i;
  }
}

TEST_F(PreparacaoGui, TotalIsRedrawnOnlyOnThePagesThatShowIt) {
  banda(tbDetail, limite() - topo() - 40);
  QWRBand& rodape = banda(tbFooter, 30);
  sistema(ltPageTotal);
  // When OnStartPage runs, numPaginas already counts the page being started, so the footer can
  // still be switched off for page 2 itself.
  rep->OnStartPage = [&](QWReport* r) { rodape.Enabled = r->Spool()->numPaginas != 2; };
  passes(3);
  EXPECT_EQ(prepara(), "");
  // Page 2 stays without text: its footer was off, and the final drawing of totals must not add
  // one there.
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"3"}, {}, {"3"}}));
}

TEST_F(PreparacaoGui, TotalLabelMovedOnALaterPageEndsThePreparation) {
  QWRBand& extra = banda(tbHeader, 20);
  extra.Enabled = false;
  banda(tbHeader, 20);
  sistema(ltPageTotal);
  // The 60 pixels leave room for both headers, 20 each, so there is still one detail per page when
  // the extra header appears.
  banda(tbDetail, limite() - topo() - 60);
  // On page 2 the extra header pushes the one with the total down by 20 pixels. A total is redrawn
  // at a single position, so the two pages conflict.
  rep->OnStartPage = [&](QWReport* r) { extra.Enabled = r->Spool()->numPaginas == 2; };
  passes(3);
  EXPECT_EQ(prepara(), "QWErroFinalMesmo label de total de p\u00e1ginas indicado em p\u00e1ginas diferentes e "
                       "posi\u00e7\u00f5es diferentes.");
  // The pages made so far stay, their totals drawn with the count reached.
  EXPECT_EQ(paginas(), (std::vector<Textos>{{"2"}}));
}

TEST_F(PreparacaoGui, EarlyRefreshClosesASectionAndResetRestartsTheNumbering) {
  // Five pages, one per pass; at the third pass the program asks for a
  // refresh (drawn at the end of page 2) or resets the numbering.
  const struct {
    bool refresh;
    Textos totais;
  } casos[] = {{true, {"2", "2", "3", "3", "3"}}, {false, {"3", "3", "3", "3", "3"}}};
  banda(tbDetail, limite() - topo() - 40);
  banda(tbFooter, 30);
  sistema(ltPageNumber);
  sistema(ltPageTotal, 300);
  for (const auto& c : casos) {
    rep->BeforeDetail = [&](QWReport* r) {
      // During the third pass passe is 3. Page 2 is still open then, because the break comes only
      // when this detail finds no room.
      if (passe != 3) return;
      if (c.refresh) {
        r->RefreshPageTotal();
        // The request only marks the totals as pending; they are drawn when the page ends.
        EXPECT_TRUE(AcessoRelatorio::totaisPendentes(*r));
      } else {
        r->ResetaPageTotal();
        EXPECT_EQ(r->Spool()->contadorPaginas, 0);
      }
    };
    passe = 0;
    passes(5);
    EXPECT_EQ(prepara(), "");
    const auto p = paginas();
    ASSERT_EQ(p.size(), 5u);
    // The page numbers run from 1 to 5 in both cases; only the totals follow the refresh or the
    // reset.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p[i], (Textos{"Página:" + std::to_string(i + 1), c.totais[i]})) << i;
  }
}

TEST_F(PreparacaoGui, GraphicPageTextLinesAreItsBarcodes) {
  banda(tbDetail, 100);
  QWRLabel& a = label(std::string(43, '1'), 0, 0, 400);
  a.SetSystem(ltBarCodeDraw);
  QWRLabel& b = label(std::string(43, '2'), 0, 50, 400);
  b.SetSystem(ltBarCodeDraw);
  passes(1);
  EXPECT_EQ(prepara(), "");
  const Textos l = linhasDaPagina(1);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "PRIMEIRA LINHA TEXTO");
  char a8[32], b8[32];
  // Each barcode line ends in its position, four digits for x and four for y: the label's left
  // plus 5 and its top plus 8, margins included. Tops 0 and 50 therefore give topo() + 8 and
  // topo() + 58.
  std::snprintf(a8, sizeof a8, "%04d%04d", rep->Paper().MargemLeftScreen() + 5, topo() + 8);
  std::snprintf(b8, sizeof b8, "%04d%04d", rep->Paper().MargemLeftScreen() + 5, topo() + 58);
  EXPECT_EQ(l[1].substr(l[1].size() - 8), a8);
  EXPECT_EQ(l[2].substr(l[2].size() - 8), b8);
  // The digits of the code begin at position 9 of the line, which tells the two barcodes apart.
  EXPECT_EQ(l[1].substr(9, 4), "1111");
  EXPECT_EQ(l[2].substr(9, 4), "2222");
  EXPECT_EQ(rep->Spool()->numTextosExtras, 0);
}

TEST_F(PreparacaoGui, EleventhBarcodeOfAPageEndsThePreparation) {
  banda(tbDetail, 20);
  label(std::string(43, '1'), 0, 0, 400).SetSystem(ltBarCodeDraw);
  // One barcode per pass, so the tenth is still accepted and the eleventh stops the preparation.
  passes(11);
  EXPECT_EQ(prepara(), "QWErroFinalExcedeu 10 c\u00f3digos de barras por p\u00e1gina em Vendas");
}

TEST_F(PreparacaoGui, BandFramesAndPageFrameAreDrawn) {
  rep->Frame.SetDrawTop(true);
  QWRBand& d = banda(tbDetail, 30);
  d.Frame.SetDrawBottom(true);
  label("A");
  passes(1);
  EXPECT_EQ(prepara(), "");
  ASSERT_GE(numPaginas(), 1);
  rep->Spool()->GetPage(1);
  const Textos r = qwrdescricao::registros(rep->Spool()->figura);
  const int L = rep->Paper().MargemLeftScreen();
  const int R = rep->Paper().PaperWidthScreen() - rep->Paper().MargemRightScreen();
  auto tem = [&](const std::string& s) { return std::find(r.begin(), r.end(), s) != r.end(); };
  // The page's top frame starts at the left margin on the first usable row.
  EXPECT_TRUE(tem("move " + std::to_string(L) + " " + std::to_string(topo())));
  // The detail is the first band, 30 pixels high, so its bottom frame runs from the left to the
  // right margin at topo() + 30.
  EXPECT_TRUE(tem("move " + std::to_string(L) + " " + std::to_string(topo() + 30)));
  EXPECT_TRUE(tem("linha " + std::to_string(R) + " " + std::to_string(topo() + 30)));
}

TEST_F(PreparacaoGui, TrailerLabelsGoBelowTheContinuationLines) {
  QWRBand& d = banda(tbDetail, 60);
  QWRLabel& l = label("AA BB CC DD", 0, 0, 100);
  l.SetAutoStretch(true);
  QWRLabel& t = label("Fim", 300, 40);
  // This Tag sets the label apart as one to be placed after the continuation lines rather than at
  // its own top.
  t.Tag = 1234;
  passes(1);
  EXPECT_EQ(prepara(), "");
  ASSERT_GE(numPaginas(), 1);
  const auto p = qwrdescricao::textos((rep->Spool()->GetPage(1), rep->Spool()->figura));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].texto, "AA  BB  CC");
  EXPECT_EQ(p[1].texto, "DD");
  // The continuation starts at 40, the top of the tagged label, and not at the band's height of
  // 60. Its single line takes 19 pixels, which puts "Fim" at 59.
  EXPECT_EQ(p[1].y, topo() + 40);
  EXPECT_EQ(p[2].texto, "Fim");
  EXPECT_EQ(p[2].y, topo() + 40 + 19);
  // The preparation shortens the band itself, and the new height remains afterwards.
  EXPECT_EQ(d.Height, 40);
}

TEST_F(PreparacaoGui, SummaryThatDoesNotFitGoesToANewPage) {
  const struct {
    int resumo;
    std::vector<Textos> esperado;
  } casos[] = {{30, {{"D", "S"}}}, {31, {{"D"}, {"S"}}}};
  // The detail leaves exactly 30 pixels. A summary of 30 still fits, and one of 31 moves whole to
  // a new page.
  banda(tbDetail, limite() - topo() - 30);
  label("D");
  QWRBand& s = banda(tbSummary, 30);
  label("S");
  for (const auto& c : casos) {
    s.Height = c.resumo;
    passe = 0;
    passes(1);
    EXPECT_EQ(prepara(), "");
    EXPECT_EQ(paginas(), c.esperado) << c.resumo;
  }
}

TEST_F(PreparacaoGui, SubReportWritesIntoTheSharedSpool) {
  // The sub-report has a form of its own, so its bands and labels do not mix with those of the
  // main report.
  QWidget outro;
  std::unique_ptr<QWReport> sub = QWReport::criar(&outro);
  sub->SetTitulo("Anexo");
  auto sb = QWRBand::criar(&outro);
  sb->SetBandType(tbDetail);
  sb->Height = limite() - topo() - 10;
  auto sl = QWRLabel::criar(&outro);
  sl->SetSystem(ltPageNumber);
  int subPasses = 0;
  sub->OnNeedData = [&](QWReport*, bool& mais) { mais = subPasses++ < 2; };

  banda(tbDetail, limite() - topo() - 10);
  sistema(ltPageNumber);
  rep->OnInsertReport = [&](QWReport* r) {
    // Without this condition the insertion would be repeated after later pages. After the two
    // pages of the sub-report the count is already past 1.
    if (r->Spool()->numPaginas == 1) r->InsertReport(sub.get());
  };
  passes(2);
  EXPECT_EQ(prepara(), "");
  // Page 1 is the main report's first pass, pages 2 and 3 are the sub-report's two passes, and
  // page 4 is the main report's second pass. The numbering runs on through all of them.
  EXPECT_EQ(paginas(),
            (std::vector<Textos>{{"P\u00e1gina:1"}, {"P\u00e1gina:2"}, {"P\u00e1gina:3"}, {"P\u00e1gina:4"}}));
  EXPECT_TRUE(AcessoRelatorio::subRelatorioExecutado(*rep));
  EXPECT_TRUE(AcessoRelatorio::subRelatorio(*sub));
  // The sub-report works on the very same paper object as the main one, and afterwards holds no
  // spool of its own; the pages stay with rep.
  EXPECT_EQ(&sub->Paper(), &rep->Paper());
  EXPECT_EQ(AcessoRelatorio::spool(*sub), nullptr);
  EXPECT_EQ(rep->ContaPaginas(), 4);
  sub.reset();
}

TEST_F(PreparacaoGui, PicturesOfBandsAndOfTheReportArePainted) {
  static const plat::emf::GdiFontMetrics metricas;
  // A metafile of 20 by 10 pixels with one text serves both images, so every painting leaves an
  // "img" and a clipping rectangle to check.
  plat::emf::MetafileCanvas c(20, 10, metricas);
  c.textOut(0, 0, "img");
  const std::vector<uint8_t> desenho = c.finish();
  banda(tbDetail, 40);
  auto naBanda = QWRImage::criar(&form);
  naBanda->Picture = desenho;
  naBanda->Stretch = true;
  naBanda->Left = 10;
  naBanda->Top = 5;
  naBanda->Width = 100;
  naBanda->Height = 30;
  auto naPagina = QWRImage::criar(&form);
  // Hanging the image on the report instead of a band makes its position count from the corner of
  // the paper, without margins.
  naPagina->SetParent(rep.get());
  naPagina->Picture = desenho;
  naPagina->Left = 300;
  naPagina->Top = 400;
  passes(1);
  EXPECT_EQ(prepara(), "");
  ASSERT_GE(numPaginas(), 1);
  rep->Spool()->GetPage(1);
  Textos recortes;
  for (const std::string& r : qwrdescricao::registros(rep->Spool()->figura))
    if (r.rfind("recorte", 0) == 0) recortes.push_back(r);
  const int L = rep->Paper().MargemLeftScreen();
  // The stretched image fills its 100 x 30 box, shifted by the margin and the band's top. The
  // other keeps its natural 20 x 10, from 300 400 to 320 410.
  EXPECT_EQ(recortes, (Textos{"recorte " + std::to_string(L + 10) + " " + std::to_string(topo() + 5) + " " +
                                  std::to_string(L + 110) + " " + std::to_string(topo() + 35),
                              "recorte 300 400 320 410"}));
  EXPECT_EQ(qwrdescricao::somenteTextos(rep->Spool()->figura), (Textos{"img", "img"}));
}

// ---- text mode ----

class PreparacaoTextoGui : public PreparacaoGui {
 protected:
  void SetUp() override {
    // The base set-up creates rep, so it has to run before the text mode is switched on.
    PreparacaoGui::SetUp();
    rep->SetPermiteModoTexto(true);
    rep->SetModoTexto(true);
  }
};

TEST_F(PreparacaoTextoGui, TextPageLinesAreTheRowsOfTheGrid) {
  banda(tbHeader, 16);
  label("Cabecalho");
  banda(tbDetail, 16);
  label("Detalhe", 50);
  QWRLabel& so = label("\xC2\xAA", 300);  // only a command byte once placed
  so.Width = 40;
  passes(2);
  EXPECT_EQ(prepara(), "");
  ASSERT_EQ(AcessoRelatorio::linhasPorPagina(*rep), 66);
  const Textos l = linhasDaPagina(1);
  // Entry 0 is the fixed first line, so l[n] is row n of the grid.
  ASSERT_EQ(l.size(), 76u);
  EXPECT_EQ(l[0], "PRIMEIRA LINHA TEXTO");
  const std::string K7 = QWReport::FormFontText(7, false), K12 = QWReport::FormFontText(12, false);
  // Row 2 (top margin row 1 + 1): the header; rows 3 and 4 the details.
  EXPECT_EQ(l[1], "");
  // The left margin is written as blanks in font 7 before the label's own font command and text.
  EXPECT_EQ(l[2], K7 + std::string(AcessoRelatorio::margemLeftColunas(*rep), ' ') + K12 + "Cabecalho");
  // A font command is 6 bytes long; the other text tests cut by the same length.
  EXPECT_EQ(l[3].substr(0, 6), K7);
  EXPECT_NE(l[3].find(K12 + "Detalhe"), std::string::npos);
  // The second detail equals the first, so nothing carries over from one row to the next.
  EXPECT_EQ(l[4], l[3]);
  for (std::size_t i = 5; i < l.size(); ++i) EXPECT_EQ(l[i], "") << i;
}

TEST_F(PreparacaoTextoGui, RowOfCommandsAndBlanksIsAnEmptyLine) {
  banda(tbDetail, 16);
  label("\xC2\xB0", 50);
  passes(1);
  EXPECT_EQ(prepara(), "");
  const Textos l = linhasDaPagina(1);
  // The label leaves only commands behind, and such a row is stored as an empty string. The check
  // starts at 1 because entry 0 is never empty.
  for (std::size_t i = 1; i < l.size(); ++i) EXPECT_EQ(l[i], "") << i;
}

TEST_F(PreparacaoTextoGui, TurnedLabelIsTakenOffItsBand) {
  QWRBand& d = banda(tbDetail, 16);
  QWRLabel& l = label("Virado");
  l.SetAngulo(90);
  label("Reto", 300);
  passes(1);
  EXPECT_EQ(prepara(), "");
  // The preparation alters the band itself: the turned label loses its parent and the band keeps
  // just the straight one. The fixture still owns the label.
  EXPECT_EQ(l.Parent(), nullptr);
  EXPECT_EQ(d.labels().size(), 1u);
  const Textos linhas = linhasDaPagina(1);
  // The rows are joined so that the search does not depend on where a label was placed.
  std::string todas;
  for (const auto& s : linhas) todas += s;
  EXPECT_EQ(todas.find("Virado"), std::string::npos);
  EXPECT_NE(todas.find("Reto"), std::string::npos);
}

TEST_F(PreparacaoTextoGui, PageTotalsAreWrittenIntoTheStoredLines) {
  // Tall enough that two details do not fit together, which gives two pages.
  banda(tbDetail, limite() - 200);
  banda(tbFooter, 16);
  sistema(ltPageTotal);
  passes(2);
  EXPECT_EQ(prepara(), "");
  for (int p = 1; p <= 2; ++p) {
    const Textos l = linhasDaPagina(p);
    // Pixels become rows by dividing by 16; this is the last row above the bottom margin, where
    // the one-row footer lands.
    const int linha = rep->Paper().PaperHeightScreen() / 16 - rep->Paper().MargemBottomScreen() / 16;
    // The last 7 characters are the 6-byte font command and the total. Page 1 was stored before
    // the total was known, so the 2 has been put into its line afterwards.
    EXPECT_EQ(l[static_cast<std::size_t>(linha)].substr(l[static_cast<std::size_t>(linha)].size() - 7),
              QWReport::FormFontText(12, false) + "2")
        << p;
  }
}

TEST_F(PreparacaoTextoGui, StretchedLabelContinuesOnTheNextRows) {
  preparaEsticado();
  const Textos linhas = linhasDaPagina(1);
  const std::string K12 = QWReport::FormFontText(12, false);
  // The other label of the row writes only its command on the added rows.
  EXPECT_NE(linhas[2].find(K12 + "AA  BB  CC"), std::string::npos);
  EXPECT_NE(linhas[2].find(K12 + "Z"), std::string::npos);
  EXPECT_NE(linhas[3].find(K12 + "DD  EE  FF"), std::string::npos);
  EXPECT_EQ(linhas[3].substr(linhas[3].size() - 6), K12);
  EXPECT_NE(linhas[4].find(K12 + "GG"), std::string::npos);
  EXPECT_EQ(linhas[5], "");
}

TEST_F(PreparacaoTextoGui, ScreenPreparationAlsoDrawsTheTextAtItsGridPlace) {
  banda(tbDetail, 40);
  label("Detalhe", 50, 20);
  rep->opcoes.preparoTela = true;
  passes(1);
  EXPECT_EQ(prepara(), "");
  ASSERT_GE(numPaginas(), 1);
  rep->Spool()->GetPage(1);
  const auto t = qwrdescricao::textos(rep->Spool()->figura);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].texto, "Detalhe");
  // A grid column is 5 pixels wide, so the left of 50 is kept and the margin counts in whole
  // columns.
  EXPECT_EQ(t[0].x, AcessoRelatorio::margemLeftColunas(*rep) * 5 + 50);
  // A top of 20 falls into the band's second row of 16 pixels and is drawn at 16, not at 20.
  EXPECT_EQ(t[0].y, AcessoRelatorio::margemTopLinhas(*rep) * 16 + 16);
  rep->opcoes.preparoTela = false;
  EXPECT_EQ(prepara(), "");
  rep->Spool()->GetPage(1);
  EXPECT_TRUE(qwrdescricao::textos(rep->Spool()->figura).empty());
}

// ---- over a table ----

class PreparacaoTabelaGui : public PreparacaoGui {
 protected:
  // The table and its three records are made before the report is tied to ds. Records drive the
  // passes here instead of OnNeedData.
  void SetUp() override {
    PreparacaoGui::SetUp();
    vg.DiretorioPrincipal = tabelas.pathWithSlash();
    vg.DiretorioSecundario = tabelas.pathWithSlash();
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(20).setTitulo("Nome").setRequerido(false);
    t.setArquivo("CLIENTE");
    t.setCampoChave("Codigo");
    t.Loaded();
    // A separate data source loads the records and is closed again, so ds starts with no position
    // or state left from the inserts.
    QWDataSource d("DSCarga");
    d.SetTabela(&t);
    d.Open(false);
    // The code increments by itself, so Ana, Bia and Caio get 1, 2 and 3, which the expressions in
    // the tests below rely on.
    for (const char* nome : {"Ana", "Bia", "Caio"}) {
      d.Insert();
      d.SV("Nome", nome);
      d.Post();
    }
    d.Close();
    ds.SetTabela(&t);
    rep->DataSource = &ds;
  }
  void TearDown() override {
    // The data source is closed while the report that points to it still exists.
    ds.Close();
    PreparacaoGui::TearDown();
  }
  // A detail band with a label bound to the name.
  QWRLabel& nomeLigado() {
    banda(tbDetail, 30);
    QWRLabel& nome = label("");
    nome.SetDataSource(&ds);
    nome.SetDataField("Nome");
    return nome;
  }
  vorn_test::TempDir tabelas{"tabelas"};
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  // Declared before ds, so the table outlives the data source that uses it.
  QWTable t{"TBCliente", "DMTeste"};
  QWDataSource ds{"DSCliente", "DMTeste"};
};

TEST_F(PreparacaoTabelaGui, OneDetailPerRecordHighlightedInBold) {
  QWRLabel& nome = nomeLigado();
  ds.SetDestaqueExpr("Codigo='2'");
  ds.SetDestacado(true);
  EXPECT_EQ(prepara(), "");
  EXPECT_EQ(rep->CountDetail, 3);
  rep->Spool()->GetPage(1);
  Textos pesos;
  // The weight is the three characters that start five from the end of the font record: 400 is
  // normal and 700 is bold.
  for (const std::string& r : qwrdescricao::registros(rep->Spool()->figura))
    if (r.rfind("fonte Courier New", 0) == 0) pesos.push_back(r.substr(r.size() - 5, 3));
  EXPECT_EQ(qwrdescricao::somenteTextos(rep->Spool()->figura), (Textos{"Ana", "Bia", "Caio"}));
  EXPECT_EQ(pesos, (Textos{"400", "700", "400"}));
  // The bold is applied for the highlighted record only and taken back, so Caio and the label
  // itself end up normal.
  EXPECT_FALSE(nome.Fonte.Bold());
  // The label's caption keeps the value of the last record printed.
  EXPECT_EQ(nome.Caption, "Caio");
}

TEST_F(PreparacaoTabelaGui, FilteredViewIsEvaluatedAfresh) {
  nomeLigado();
  // Only Caio, with code 3, satisfies the filter, so a page showing any other name would mean the
  // view had not been worked out again.
  ds.SetFiltroExpr("Codigo>='3'");
  ds.SetFiltrado(true);
  EXPECT_EQ(prepara(), "");
  rep->Spool()->GetPage(1);
  EXPECT_EQ(qwrdescricao::somenteTextos(rep->Spool()->figura), (Textos{"Caio"}));
}

}  // namespace
