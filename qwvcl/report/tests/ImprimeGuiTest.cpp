// The print entry: preparation when there is no spool, the options dialog
// shown once or twice (odd, then even pages), the spool's life.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/testing/CatalogoTeste.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/ImpressaoTeste.h"
#include "qwvcl/report/ui/PedePrint.h"

using apoioteste::erroDe;

namespace {

using Resposta = std::function<void(TPedePrint1&)>;

// Answers each show of the print options dialog with the next answer, from
// inside its modal loop; other modal windows (the progress window) run on.
class RespondeDialogo {
 public:
  // The timer fires only while an event loop runs. Create this object before the call that opens
  // the dialog, because that call blocks and the dialog's own loop delivers the ticks.
  explicit RespondeDialogo(std::vector<Resposta> respostas) : respostas_(std::move(respostas)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The cast gives null both when no modal window is open and when it is of another kind; the
      // tick is then skipped and the next one looks again.
      auto* d = dynamic_cast<TPedePrint1*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      ++mostrado;
      // A show beyond the prepared answers is still counted, then rejected, so the modal loop ends
      // and the test fails on its count instead of hanging.
      if (respostas_.empty()) {
        d->reject();
        return;
      }
      // Copied before the erase, which destroys the stored element. The answer has to close the
      // dialog, or the next tick counts it as one more show.
      const Resposta r = respostas_.front();
      respostas_.erase(respostas_.begin());
      r(*d);
    });
    timer_.start();
  }
  int mostrado = 0;

 private:
  std::vector<Resposta> respostas_;
  QTimer timer_;
};

class ImprimeGui : public TesteImpressao {
 protected:
  // The only printer is text-only, so a report printed here must be in text mode for the dialog to
  // offer it.
  ImprimeGui() : TesteImpressao({Impressora{"matricial", "Matricial", "Generic / Text Only", {"A4"}}}) {}
  void TearDown() override {
    labels.clear();
    bandas.clear();
    TesteImpressao::TearDown();
  }

  void spoolDe(int n) {
    novoSpool(n, {true}, [](int i, QWRPrinter& s) {
      s.linhasTexto = {"PRIMEIRA LINHA TEXTO", "pagina " + std::to_string(i)};
      s.linhasTexto.resize(11);
    });
  }

  // The pages the printer received, a job ending as "|".
  std::string impresso() const {
    std::string r;
    for (const auto& c : catalogo->registro->chamadas) {
      // Takes all that follows "pagina " in a call, so page 3 adds "3". The exact strings the
      // tests expect need that line to arrive without its line end.
      const auto p = c.bytes.find("pagina ");
      if (p != std::string::npos) r += c.bytes.substr(p + 7);
    }
    return r;
  }

  static Resposta imprime(int alternPage) {
    return [alternPage](TPedePrint1& d) {
      // Set before the click, which acts on the current choice: index 0 prints all pages and 1 the
      // odd ones.
      d.ComboBox2->setCurrentIndex(alternPage);
      d.BitBtn1->click();
    };
  }

  std::vector<std::unique_ptr<QWRBand>> bandas;
  std::vector<std::unique_ptr<QWRLabel>> labels;
};

TEST_F(ImprimeGui, OddPagesThenEvenPagesOnASecondShow) {
  spoolDe(5);
  QString segunda;
  // The second answer selects nothing, because the dialog comes back already set to even pages.
  // Pages 1, 3, 5 and then 2, 4 go out as two jobs.
  RespondeDialogo r({imprime(1), [&](TPedePrint1& d) {
                       segunda = d.ComboBox2->currentText();
                       d.BitBtn1->click();
                     }});
  ASSERT_EQ(erroDe([&] { rep->Print(); }), "");
  EXPECT_EQ(r.mostrado, 2);
  EXPECT_EQ(segunda, QString::fromUtf8("Somente P\u00e1ginas Pares"));
  EXPECT_EQ(impresso(), "13524");
  EXPECT_EQ(catalogo->registro->fins, 2);
  EXPECT_FALSE(rep->Spool());
}

TEST_F(ImprimeGui, CancellingTheEvenPagesEndsThePrint) {
  spoolDe(3);
  RespondeDialogo r({imprime(1), [](TPedePrint1& d) { d.BitBtn2->click(); }});
  ASSERT_EQ(erroDe([&] { rep->Print(); }), "");
  EXPECT_EQ(r.mostrado, 2);
  EXPECT_EQ(impresso(), "13");
  EXPECT_EQ(catalogo->registro->fins, 1);
  EXPECT_FALSE(rep->Spool());
}

TEST_F(ImprimeGui, SpoolWithoutPagesIsRefusedWithoutTheDialog) {
  spoolDe(0);
  RespondeDialogo r({});
  EXPECT_EQ(erroDe([&] { rep->Print(); }), "Nenhuma P\u00e1gina de Relat\u00f3rio.");
  EXPECT_EQ(r.mostrado, 0);
  EXPECT_FALSE(rep->Spool());
}

TEST_F(ImprimeGui, PreviewKeepsItsSpool) {
  spoolDe(2);
  AcessoRelatorio::emPreview(*rep) = true;
  // The pointer is kept to show that Print leaves this same spool in place.
  QWRPrinter* antes = rep->Spool();
  RespondeDialogo r({imprime(0)});
  ASSERT_EQ(erroDe([&] { rep->Print(); }), "");
  EXPECT_EQ(impresso(), "12");
  EXPECT_EQ(rep->Spool(), antes);
}

TEST_F(ImprimeGui, WithoutSpoolTheReportIsPreparedForEachPrint) {
  rep->SetPermiteModoTexto(true);
  rep->SetModoTexto(true);
  bandas.push_back(QWRBand::criar(&form));
  bandas.back()->SetBandType(tbDetail);
  bandas.back()->Height = 16;
  apoioteste::novoLabel(form, labels, "pagina 1", 0, 0, 200, 12);
  int passe = 0;
  // Gives one detail record per preparation: the first call tests 0 < 1, the second 1 < 1. The
  // counter must return to 0 before the next print, which would otherwise find no record.
  rep->OnNeedData = [&](QWReport*, bool& mais) { mais = passe++ < 1; };
  int preparos = 0;
  rep->AfterPrint = [&](QWReport*) { ++preparos; };
  RespondeDialogo r({imprime(0), imprime(0)});
  ASSERT_EQ(erroDe([&] { rep->Print(); }), "");
  passe = 0;
  ASSERT_EQ(erroDe([&] { rep->Print(); }), "");
  EXPECT_EQ(preparos, 2);
  EXPECT_EQ(impresso(), "11");
  EXPECT_FALSE(rep->Spool());
}

TEST_F(ImprimeGui, CancelledPreparationShowsNoDialog) {
  bandas.push_back(QWRBand::criar(&form));
  bandas.back()->SetBandType(tbDetail);
  bandas.back()->Height = 16;
  // Cancels from inside the preparation. No answers are prepared, so a dialog that did open would
  // be counted and rejected.
  rep->OnNeedData = [&](QWReport* r, bool& mais) {
    r->Cancel();
    mais = false;
  };
  RespondeDialogo r({});
  ASSERT_EQ(erroDe([&] { rep->Print(); }), "");
  EXPECT_EQ(r.mostrado, 0);
  EXPECT_TRUE(catalogo->registro->chamadas.empty());
}

}  // namespace
