/*
 * Tests two progress windows: TProcRel1, which hosts work run from a timer handler, and
 * TReindexa1, shown while a table is rebuilt. The TProcRel1 tests put the work in Timer1OnTimer
 * and call StartEvolucao, which shows the window, runs the handler and comes back with the window
 * hidden, passing on the work's error. The TReindexa1 tests write a small table to a temporary
 * folder and look at the global Reindexa1 from medidorExterno while ReindexaBD runs. The time
 * labels of both windows are checked against a fake clock.
 */
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/ui/ProcRel.h"
#include "qwvcl/report/ui/Reindexa.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"
#include "tests/GuiTestSupport.h"

namespace {

using std::chrono::milliseconds;

// The clock function keeps a pointer to this object and reads agora at each call, so the object
// must stay in place for as long as a window uses the clock.
struct RelogioFalso {
  milliseconds agora{5'000'000};
  EstimativaTempo::Relogio relogio() {
    return [this] { return agora; };
  }
};

using apoioteste::erroDe;

TEST(ProcRelGui, TheWorksErrorComesBackOnceTheWindowIsClosed) {
  struct Caso {
    const char* nome;
    bool falha;
    bool fechaAntes;  // the work closes the window itself before raising, as it should
    const char* esperado;
  };
  const Caso casos[] = {
      {"falha e fecha", true, true, "boom"},
      {"falha sem fechar", true, false, "boom"},
      {"termina", false, true, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcRel1 w;
    bool visivelDurante = false;
    w.Timer1OnTimer = [&](QObject* sender) {
      EXPECT_EQ(sender, w.Timer1);
      // StartEvolucao does no work while Timer1 is active, so a handler that left it running would
      // block the next run.
      w.Timer1->stop();
      visivelDurante = w.isVisible();
      if (c.fechaAntes) w.close();
      if (c.falha) throw plat::Exception("boom");
    };
    // An empty string from erroDe means nothing was raised, as in the "termina" case. In "falha
    // sem fechar" the handler leaves the window open, yet it must be hidden when the error arrives
    // here.
    EXPECT_EQ(erroDe([&] { w.StartEvolucao(); }), c.esperado);
    EXPECT_TRUE(visivelDurante);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Timer1->isActive());
  }
}

TEST(ProcRelGui, NothingRunsWhileTheTimerAlreadyRuns) {
  TProcRel1 w;
  bool rodou = false;
  w.Timer1OnTimer = [&](QObject*) { rodou = true; };
  w.Timer1->start();
  // The test runs no event loop of its own, so the handler could only run from inside this call.
  w.StartEvolucao();
  EXPECT_FALSE(rodou);
  EXPECT_FALSE(w.isVisible());
}

class ProcRelPerguntaGui : public ::testing::Test {
 protected:
  // The question must really appear as a message box, or the callback set by interromper would
  // have nothing to answer.
  void SetUp() override { qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow); }
  void TearDown() override { qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic); }

  // Presses the interrupt button and answers its question.
  static void interromper(TProcRel1& w, QMessageBox::StandardButton resposta, QString* texto = nullptr,
                          QString* titulo = nullptr) {
    // The answer is registered before the click because the modal question holds click() until
    // someone answers it. The lambda copies the pointers and the chosen button.
    vorn::gui::onNextModal([=](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      if (texto) *texto = box->text();
      if (titulo) *titulo = box->windowTitle();
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      box->button(resposta)->click();
    });
    w.BitBtn1->click();
  }
};

TEST_F(ProcRelPerguntaGui, NoAfterYesClearsTheInterruptionAndEachShowStartsClear) {
  TProcRel1 w;
  QString texto, titulo;
  std::vector<bool> vistos;
  // The flag is read before the first question and after each answer: it starts false, Yes sets
  // it, No clears it and Yes sets it again. The run therefore ends interrupted, which is what the
  // second run must not inherit.
  w.Timer1OnTimer = [&](QObject*) {
    w.Timer1->stop();
    vistos.push_back(w.Interrompe());
    interromper(w, QMessageBox::Yes, &texto, &titulo);
    vistos.push_back(w.Interrompe());
    interromper(w, QMessageBox::No);
    vistos.push_back(w.Interrompe());
    interromper(w, QMessageBox::Yes);
    vistos.push_back(w.Interrompe());
    w.close();
  };
  w.StartEvolucao();
  EXPECT_EQ(texto, QString::fromUtf8("ATEN\u00c7\u00c3O: Confirma Interrup\u00e7\u00e3o?"));
  EXPECT_EQ(titulo, QString::fromUtf8("INTERRUP\u00c7\u00c3O"));
  EXPECT_EQ(vistos, (std::vector<bool>{false, true, false, true}));

  // The second pass (the even pages of a printing) starts uninterrupted.
  bool aoMostrar = true;
  // aoMostrar starts true, so the check also fails if this handler never runs.
  w.Timer1OnTimer = [&](QObject*) {
    w.Timer1->stop();
    aoMostrar = w.Interrompe();
    w.close();
  };
  w.StartEvolucao();
  EXPECT_FALSE(aoMostrar);
}

// Both windows keep the elapsed, total and remaining times in Label2, Label3
// and Label4.
template <typename Janela>
void confereTempos() {
  // Declared before the window so that it is destroyed after it, as the window holds the clock
  // that points here.
  RelogioFalso r;
  Janela w(nullptr, r.relogio());
  w.Gauge->setRange(0, 4);
  w.Gauge->setValue(0);
  w.ProcessaTempo().processar(0);
  r.agora += milliseconds(10'000);
  w.Gauge->setValue(1);
  w.ProcessaTempo().processar(1);
  // One step of 4 took 10 s, so the total is 10 x 4 = 40 s and the remainder 40 - 10 = 30 s.
  EXPECT_EQ(w.Label2->text(), "00:00:10");
  EXPECT_EQ(w.Label3->text(), "00:00:40");
  EXPECT_EQ(w.Label4->text(), "00:00:30");
  EXPECT_EQ(w.Label5->text(), "Tempo Decorrido:");
  EXPECT_EQ(w.Label6->text(), "Tempo Total Estimado:");
  EXPECT_EQ(w.Label7->text(), "Tempo Restante Estimado:");
}

TEST(ProgressoGui, TimeLabelsAreLabel2To4InBothWindows) {
  confereTempos<TProcRel1>();
  confereTempos<TReindexa1>();
}

class ReindexaGui : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioSecundario = dir.pathWithSlash();
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(20).setRequerido(false);
    t.setArquivo("PESSOA");
    // The ampersand must reach Label1 as a single character, which the rebuild test checks.
    t.NomeOpcao = "Pessoas & Cia";
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
    t.Loaded();
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.Open(false);
    for (const char* nome : {"B", "A", "C"}) {
      ds.Insert();
      ds.SV("Nome", nome);
      ds.Post();
    }
    ds.Close();
  }
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  QWTable t{"TBPessoa"};
};

TEST_F(ReindexaGui, TheRebuildShowsItsWindowOnTheGuiThreadOnly) {
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  std::vector<int> valores;
  QString titulo, arquivo;
  int maximo = 0;
  bool visivel = false;
  ds.medidorExterno = [&] {
    // A failed ASSERT leaves only this lambda, not the test, but it does keep the lines below from
    // using a null window.
    ASSERT_NE(Reindexa1, nullptr);
    visivel = Reindexa1->isVisible();
    titulo = Reindexa1->Label1->text();
    arquivo = Reindexa1->Label8->text();
    maximo = Reindexa1->Gauge->maximum();
    valores.push_back(Reindexa1->Gauge->value());
  };
  ds.ReindexaBD(false, false);
  EXPECT_TRUE(visivel);
  EXPECT_EQ(titulo, "Pessoas & Cia");
  EXPECT_EQ(arquivo, QString::fromStdString(dir / "PESSOA"));
  EXPECT_EQ(maximo, 3);
  // The callback runs once per record, after the gauge has moved, so the three records of SetUp
  // give 1, 2 and 3.
  EXPECT_EQ(valores, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Reindexa1, nullptr);  // closed and freed at the end

  // A run thread of the server rebuilds without any window.
  bool semJanela = false;
  // The thread builds its own ContextoPastas and sets the folder again before it touches the
  // table. semJanela starts false, so it also shows that the callback ran.
  std::thread outra([&] {
    VARIAVEISGLOBAIS::ContextoPastas p;
    vg.DiretorioSecundario = dir.pathWithSlash();
    QWDataSource d("DS");
    d.SetTabela(&t);
    d.medidorExterno = [&] { semJanela = Reindexa1 == nullptr; };
    d.ReindexaBD(false, false);
  });
  // The join must come before semJanela is read and before the captured locals go away. It also
  // blocks the GUI thread, so the rebuild has to finish without any events being handled there.
  outra.join();
  EXPECT_TRUE(semJanela);
}

}  // namespace
