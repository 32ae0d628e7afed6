// The server's windows as an office user sees them, at the screen sizes
// offices run: each is shown at 1366×768 and 1024×768, at 100 % and at
// 125 % (the smaller room, then also the larger font),
// and checked for blank buttons, stray "&", cut texts and a size beyond
// the screen; the pictures land in telas/ for a person to look at.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "server/app/ui/TfrmManutencaoBanco.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/core/ui/TEvolucaoBase1.h"
#include "server/core/ui/TfrmSalvarLog.h"
#include "server/core/ui/TfrmSelecionaGrupo.h"
#include "server/core/ui/TfrmVisualizadorResumo.h"
#include "server/lgpd/ui/TfrmVisualizadorLogsLGPD.h"
#include "server/persistence/TBancoDados.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/tasks/maintenance/ui/TDPRestor1.h"
#include "server/tasks/maintenance/ui/TDPRestorStudio.h"
#include "tests/GuiTestSupport.h"

namespace {

using vorn::gui::kTelas;
using vorn::gui::Tela;

class TelasServidorGui : public ::testing::Test {
 protected:
  TelasServidorGui() {
    // Should the start-up ever run, its instance lock is this test's own.
    std::ofstream(tmp_.path() / "conf.ini") << "[VORN]\r\nPastaTravas=" << (tmp_.path() / "travas").string() << "\r\n";
  }
  ~TelasServidorGui() override { qwvcl::defineAreaDaTela(std::nullopt); }

  // The picture is of the window: its start-up (the instance lock, the
  // database, the network check) and its heartbeat are other tests' work,
  // so its timers stay silent.
  static void semInicializacao(TfrmPrincipal& principal) {
    for (QTimer* t : principal.findChildren<QTimer*>()) t->blockSignals(true);
  }

  // Shows w at the screen size, saves its picture and reports what is wrong.
  void conferir(QWidget& w, const QString& nome, Tela tela) {
    SCOPED_TRACE(nome.toStdString());
    vorn::gui::mostrarJanela(w);
    EXPECT_LE(w.width(), tela.largura);
    EXPECT_LE(w.height() + qwvcl::kMolduraJanela, tela.altura);
    vorn::gui::salvarTela(w, nome);
    for (const std::string& falta : vorn::gui::faltasVisuais(w)) ADD_FAILURE() << falta;
  }

  vorn::gui::SemErrosNaTela semErros_;
  vorn_test::TempDir tmp_{"vorn-telas"};
  TDMRecursosDB recursos_{tmp_.path()};
  TBancoDados banco_;
};

TEST_F(TelasServidorGui, EachWindowFitsTheScreenWithNothingBlankOrCut) {
  for (const Tela tela : kTelas) {
    qwvcl::defineAreaDaTela(QRect(0, 0, tela.largura, tela.altura));
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (tela.fonte != 1) fonte.emplace(tela.fonte);
    const QString sufixo = vorn::gui::sufixoDaTela(tela);
    TfrmPrincipal principal(recursos_, tmp_.path());
    semInicializacao(principal);
    principal.resize(tela.largura, tela.altura - qwvcl::kMolduraJanela);
    principal.logMensagem("17/12/2026 20:05:21", "Início de Agendamento", "Agendamento 12 iniciado.");
    principal.setPainel(TVisaoPrincipal::PainelOnline, "Online desde 17/12/2026 20:05:21");
    conferir(principal, "principal" + sufixo, tela);
    const QTableWidget* grade = principal.grade();
    EXPECT_GE(grade->columnWidth(1), grade->fontMetrics().horizontalAdvance(QString("Início de Agendamento")) + 4)
        << "the type column cuts its text";
    EXPECT_GT(grade->columnWidth(2), 300);
    // Its menus once started: every entry reads, and one that cannot act
    // here says why.
    principal.habilitarMenus(true);
    for (QAction* a : principal.menuBar()->actions()) {
      QMenu* menu = a->menu();
      if (!menu) continue;
      const QString nome = "menu-" + a->text().remove('&') + sufixo;
      vorn::gui::salvarTela(*menu, nome);
      for (QAction* entrada : menu->actions()) {
        if (entrada->isSeparator()) continue;
        // Greyed only where there is no desktop to open them on.
        for (const char* soComAreaDeTrabalho : {"Abrir pasta QWSFTW", "VORN Cliente", "Site QW"})
          if (entrada->text() == QString::fromUtf8(soComAreaDeTrabalho)) {
            EXPECT_EQ(entrada->isEnabled(), !qwvcl::ui::isWindowless());
          }
        SCOPED_TRACE(entrada->text().toStdString());
        EXPECT_FALSE(entrada->text().remove('&').trimmed().isEmpty());
        if (!entrada->isEnabled()) {
          EXPECT_FALSE(entrada->toolTip().isEmpty());
          EXPECT_NE(entrada->toolTip(), entrada->text().remove('&'));
        }
      }
    }
    principal.hide();

    TfrmSalvarLog salvarLog(&principal);
    conferir(salvarLog, "exportar-log" + sufixo, tela);
    TfrmVisualizadorLogsLGPD lgpd(&principal, tmp_.path());
    conferir(lgpd, "logs-lgpd" + sufixo, tela);
    TfrmManutencaoBanco manutencao(banco_, &principal);
    manutencao.habilitarManutencao();
    conferir(manutencao, "manutencao-banco" + sufixo, tela);
    for (QPushButton* b : manutencao.findChildren<QPushButton*>()) {
      EXPECT_TRUE(b->isVisible());
      EXPECT_TRUE(manutencao.rect().contains(b->geometry())) << b->text().toStdString();
    }
    for (QWidget* w : manutencao.findChildren<QPlainTextEdit*>()) EXPECT_FALSE(w->isVisible());
    manutencao.hide();

    TfrmSelecionaGrupo grupo(&principal);
    conferir(grupo, "seleciona-grupo" + sufixo, tela);
    grupo.hide();
    TfrmVisualizadorResumo resumo(&principal);
    conferir(resumo, "resumo-versao" + sufixo, tela);
    resumo.hide();
    TEvolucaoBase1 evolucao(&principal);
    conferir(evolucao, "evolucao-tarefa" + sufixo, tela);
    evolucao.hide();
    TDPRestorStudio restauraStudio(&principal);
    conferir(restauraStudio, "restaura-empresa-studio" + sufixo, tela);
    restauraStudio.hide();
    TDPVrfErr1 erros(&principal);
    conferir(erros, "restauracao-erros" + sufixo, tela);
  }
}

// Opened normally instead of maximized (a window manager restoring it), the
// main window is as wide as its status bar's panels need, at every screen:
// "Online desde …" and the systems' folder never run into each other.
TEST_F(TelasServidorGui, TheMainWindowAtItsRestoredSizeShowsItsPanelsWhole) {
  for (const Tela tela : kTelas) {
    qwvcl::defineAreaDaTela(QRect(0, 0, tela.largura, tela.altura));
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (tela.fonte != 1) fonte.emplace(tela.fonte);
    const QString nome = "principal-restaurada" + vorn::gui::sufixoDaTela(tela);
    SCOPED_TRACE(nome.toStdString());
    TfrmPrincipal principal(recursos_, tmp_.path());
    semInicializacao(principal);
    vorn::gui::mostrarJanela(principal);
    // What the start-up writes in the panels once the window shows.
    principal.setPainel(TVisaoPrincipal::PainelVersao, "Vers\u00e3o: 2026.12.1");
    principal.setPainel(TVisaoPrincipal::PainelRevisao, "Revis\u00e3o: 4812");
    principal.setPainel(TVisaoPrincipal::PainelOnline, "Online desde 17/12/2026 20:05:21");
    principal.setPainel(TVisaoPrincipal::PainelSistemas, "Local Sistemas QW: /opt/qw/sistemas");
    principal.logMensagem("17/12/2026 20:05:21", "Início de Agendamento", "Agendamento 12 iniciado.");
    // On a display the window manager answers the new minimum width later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return principal.width() >= principal.minimumWidth(); }, 5000));
    QApplication::processEvents();
    EXPECT_LE(principal.width(), tela.largura);
    vorn::gui::salvarTela(principal, nome);
    for (const std::string& falta : vorn::gui::faltasNoTamanhoRestaurado(principal)) ADD_FAILURE() << falta;
  }
}

// A log line longer than the message column ends where the column does; the
// whole line is the cell's tooltip.
TEST_F(TelasServidorGui, ALongLogLineIsWholeInItsTooltip) {
  TfrmPrincipal principal(recursos_, tmp_.path());
  semInicializacao(principal);
  principal.resize(1024, 700);
  const std::string longa =
      "Falha ao enviar o lote 4711 do eSocial da empresa 12 (Com\u00e9rcio de Pe\u00e7as Paulista Ltda.): o "
      "servidor da Receita respondeu 'Servi\u00e7o temporariamente indispon\u00edvel, tente novamente mais tarde' "
      "e a pr\u00f3xima tentativa ser\u00e1 feita em 15 minutos, conforme o agendamento 12.";
  principal.logMensagem("17/12/2026 20:05:21", "Aviso", longa);
  vorn::gui::mostrarJanela(principal);
  const QTableWidget* grade = principal.grade();
  const QTableWidgetItem* celula = grade->item(grade->rowCount() - 1, 2);
  ASSERT_NE(celula, nullptr);
  EXPECT_GT(grade->fontMetrics().horizontalAdvance(celula->text()), grade->columnWidth(2));
  EXPECT_EQ(celula->toolTip(), QString::fromStdString(longa));
}

TEST_F(TelasServidorGui, TheDatabaseWindowKeepsItsSmallLayoutAndGrows) {
  TfrmManutencaoBanco manutencao(banco_, nullptr);
  EXPECT_EQ(manutencao.size(), QSize(318, 109));
  manutencao.habilitarManutencao();
  vorn::gui::mostrarJanela(manutencao);
  EXPECT_EQ(manutencao.width(), 318);
  EXPECT_LE(manutencao.height(), 140);
  EXPECT_GT(manutencao.maximumHeight(), 768) << "resizable";
  manutencao.resize(600, 300);
  QApplication::processEvents();
  QPushButton* converter = nullptr;
  for (QPushButton* b : manutencao.findChildren<QPushButton*>())
    if (b->text() == "&Converter") converter = b;
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->geometry().right(), 600 - 15);
}

}  // namespace
