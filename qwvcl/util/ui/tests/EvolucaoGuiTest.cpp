/*
 * Drives the progress window and its time estimator through real Qt widgets and checks what a user
 * would see: captions, gauge, visibility and the interrupt flag. The work is handed over as the
 * Timer1OnTimer callback, which executar runs while the window is open and its own caller waits. A
 * callback ends the run by closing the window or by throwing. Where times are compared, a clock
 * moved by hand is passed in, so the expected texts do not depend on the speed of the machine.
 */
#include "qwvcl/util/ui/Evolucao.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"
#include "tests/GuiTestSupport.h"

namespace {

using std::chrono::milliseconds;

// Time moves only when a test adds to agora. The returned function keeps the address of this
// object, so the clock must outlive its reader; the tests declare it before the estimator or the
// window.
struct RelogioFalso {
  milliseconds agora{5'000'000};
  EstimativaTempo::Relogio relogio() {
    return [this] { return agora; };
  }
};

TEST(QWProcessaTempoGui, LabelsFollowTheGauge) {
  RelogioFalso r;
  QWidget janela;
  auto* gauge = new QProgressBar(&janela);
  auto* decorrido = new QLabel("x", &janela);
  auto* total = new QLabel("x", &janela);
  auto* restante = new QLabel("x", &janela);
  QWProcessaTempo tempo(r.relogio());
  tempo.setGauge(gauge);
  tempo.setLabelDecorrido(decorrido);
  tempo.setLabelTotal(total);
  tempo.setLabelRestante(restante);
  gauge->setRange(0, 100);
  gauge->setValue(0);

  // The argument selects the step: 2 hides the three labels, 0 shows them again with empty text,
  // and 1 refreshes the times from the clock and the gauge.
  tempo.processar(2);
  for (QLabel* l : {decorrido, total, restante}) EXPECT_TRUE(l->isHidden());
  tempo.processar(0);
  for (QLabel* l : {decorrido, total, restante}) {
    EXPECT_FALSE(l->isHidden());
    EXPECT_EQ(l->text(), "");
  }
  tempo.processar(1);  // the first refresh always writes
  EXPECT_EQ(decorrido->text(), "00:00:00");
  // 10 s for 25 of 100 gives a total of 10 * 100 / 25 = 40 s, of which 30 s remain.
  r.agora += milliseconds(10'000);
  gauge->setValue(25);
  tempo.processar(1);
  EXPECT_EQ(decorrido->text(), "00:00:10");
  EXPECT_EQ(total->text(), "00:00:40");
  EXPECT_EQ(restante->text(), "00:00:30");
  // At 50 of 100 after 10.3 s a refresh would bring the total down to about 20 s, so the old 40 s
  // proves that it was skipped.
  r.agora += milliseconds(300);
  gauge->setValue(50);
  tempo.processar(1);  // too soon: unchanged
  EXPECT_EQ(total->text(), "00:00:40");
}

TEST(EvolucaoGui, RunsTheWorkInsideTheModalLoop) {
  RelogioFalso r;
  TEvolucao1 w(nullptr, r.relogio());
  int itens = 0;
  bool visivelDurante = false;
  w.Timer1OnTimer = [&](QObject* sender) {
    EXPECT_EQ(sender, w.Timer1);
    w.pararTimer();
    // Recorded here because the window is closed again by the time executar returns.
    visivelDurante = w.isVisible();
    w.setMaximo(4);
    for (int i = 0; i < 4 && !w.foiInterrompido(); ++i) {
      r.agora += milliseconds(1'000);
      ++itens;
      w.avancar();
    }
    w.close();
  };
  w.executar("Exportando", "Gerando planilha", true);
  EXPECT_TRUE(visivelDurante);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(itens, 4);
  EXPECT_EQ(w.Gauge1->value(), 4);
  EXPECT_EQ(w.windowTitle(), "Exportando");
  EXPECT_EQ(w.Label1->text(), "Gerando planilha");
  // Four items of one second each: at 4 of 4 the estimate equals the 4 s elapsed and nothing
  // remains.
  EXPECT_EQ(w.Label2->text(), "00:00:04");
  EXPECT_EQ(w.Label3->text(), "00:00:04");
  EXPECT_EQ(w.Label4->text(), "00:00:00");
  EXPECT_FALSE(w.foiInterrompido());
}

TEST(EvolucaoGui, WorkErrorIsRaisedAfterTheWindowCloses) {
  TEvolucao1 w;
  w.Timer1OnTimer = [&](QObject*) {
    w.pararTimer();
    // Qt does not support exceptions that leave a slot through its event loop, so the error has to
    // be carried out of the modal loop and raised again from executar.
    throw plat::Exception("Planilha não pode ser criada");
  };
  try {
    w.executar("Exportando", "Gerando planilha", true);
    // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Planilha não pode ser criada");
  }
  EXPECT_FALSE(w.isVisible());

  // The caller's work is in place again: a second run works as the first.
  bool rodou = false;
  w.Timer1OnTimer = [&](QObject*) {
    w.pararTimer();
    rodou = true;
    w.close();
  };
  w.executar("Exportando", "De novo", true);
  EXPECT_TRUE(rodou);
}

TEST(EvolucaoGui, InterruptButtonSetsTheFlag) {
  TEvolucao1 w;
  int itens = 0;
  w.Timer1OnTimer = [&](QObject*) {
    w.pararTimer();
    w.setMaximo(1000);
    while (!w.foiInterrompido() && itens < 1000) {
      // The tenth item still goes through avancar; the loop condition then sees the flag, so the
      // count stops at 10 of 1000.
      if (++itens == 10) w.BitBtn1->click();
      w.avancar();
    }
    w.close();
  };
  w.executar("Exportando", "Gerando", true);
  EXPECT_TRUE(w.foiInterrompido());
  EXPECT_EQ(itens, 10);

  // The next run starts uninterrupted.
  bool interrompidoAoComecar = true;
  w.Timer1OnTimer = [&](QObject*) {
    w.pararTimer();
    interrompidoAoComecar = w.foiInterrompido();
    w.close();
  };
  w.executar("Exportando", "De novo", true);
  // The variable began as true, so this also fails when the second callback never ran.
  EXPECT_FALSE(interrompidoAoComecar);
}

TEST(EvolucaoGui, NothingShownWhenTheTimerAlreadyRuns) {
  TEvolucao1 w;
  bool rodou = false;
  w.Timer1OnTimer = [&](QObject*) { rodou = true; };
  // An active Timer1 makes executar return without opening the window or calling the work.
  w.Timer1->start();
  w.executar("T", "M", true);
  EXPECT_FALSE(rodou);
  EXPECT_FALSE(w.isVisible());
}

TEST(EvolucaoGui, ShownWithoutWorkUntilClosedThenAWorkRuns) {
  TEvolucao1 w;
  // executar blocks until the window closes, so the closing must be queued before the call; the
  // shot fires inside the modal loop.
  QTimer::singleShot(50, &w, [&] {
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Timer1->isActive());
    w.close();
  });
  w.executar("Aguarde", "Processando", false);
  EXPECT_FALSE(w.isVisible());
  // The timer must be stopped by now, or the next executar would take the window for busy and
  // return at once.
  EXPECT_FALSE(w.Timer1->isActive());

  bool rodou = false;
  w.Timer1OnTimer = [&](QObject*) {
    w.pararTimer();
    rodou = true;
    w.close();
  };
  w.executar("Aguarde", "Processando", true);
  EXPECT_TRUE(rodou);
}

TEST(EvolucaoGui, WindowWidensToItsTextAndNeverShrinks) {
  TEvolucao1 w;
  w.move(300, 10);
  w.iniciarEtapa("Curto", "Curto");
  EXPECT_EQ(w.x(), 300);
  EXPECT_EQ(w.width(), 411);
  EXPECT_EQ(w.height(), 115);
  const std::string longa(120, 'M');
  w.iniciarEtapa("Curto", longa);
  const int larga = w.width();
  EXPECT_GT(larga, 411);
  // The window is the text plus 67 pixels and the gauge is 50 narrower than the window: a text of
  // 1000 gives a window of 1067 and a gauge of 1017.
  EXPECT_EQ(larga, QFontMetrics(w.Label1->font()).horizontalAdvance(QString::fromStdString(longa)) + 50 + 17);
  EXPECT_EQ(w.Gauge1->width(), larga - 50);
  EXPECT_EQ(w.BitBtn1->x(), larga - w.BitBtn1->width() - 20);
  EXPECT_EQ(w.x(), 0);  // wider than the screen's right edge allows
  w.iniciarEtapa("Curto", "Curto");
  EXPECT_EQ(w.width(), larga);
}

// As an office user sees it, with the font as it is and a quarter larger:
// nothing blank, no cut text, no time drawn over its caption.
TEST(EvolucaoGui, ShowsNothingBlankOrCut) {
  for (const double escala : {1.0, 1.25}) {
    SCOPED_TRACE(escala);
    // Empty at the normal size. Declared before the window, so the larger font is in place when
    // the window is built and is destroyed after it.
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (escala != 1) fonte.emplace(escala);
    RelogioFalso r;
    TEvolucao1 w(nullptr, r.relogio());
    w.iniciarEtapa("Exporta\u00e7\u00e3o para o Excel", "Gravando as linhas do relat\u00f3rio");
    w.Label2->setText("00:01:05");
    w.Label3->setText("00:10:00");
    w.Label4->setText("00:08:55");
    for (QLabel* l : {w.Label2, w.Label3, w.Label4}) l->adjustSize();
    w.show();
    // Lets the pending show, layout and paint events run before the picture is taken and the
    // widgets are measured.
    QApplication::processEvents();
    vorn::gui::salvarTela(w, escala == 1 ? "evolucao" : "evolucao-fonte125");
    // A non-fatal failure for each defect, so all are listed, the window is closed and the second
    // scale still runs.
    for (const std::string& falta : vorn::gui::faltasVisuais(w)) ADD_FAILURE() << falta;
    w.close();
  }
}

TEST(EvolucaoGui, GlobalInstanceIsMadeOnce) {
  TEvolucao1* a = Evolucao1();
  EXPECT_EQ(a, Evolucao1());
  // The other tests use windows of their own, so the shared one still has its initial title.
  EXPECT_EQ(a->windowTitle(), "Evolucao1");
}

}  // namespace
