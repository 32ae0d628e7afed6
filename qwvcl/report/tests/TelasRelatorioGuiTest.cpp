// The report windows as an office user sees them, at the screen sizes
// offices run: each is shown at 1366×768 and 1024×768, at 100 % and at
// 125 % (the smaller room, then also the larger font), and checked for
// blank buttons, stray "&" and cut texts; the pictures land in telas/ for a
// person to look at.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/Visualizacao.h"
#include "qwvcl/report/ui/ExpEx.h"
#include "qwvcl/report/ui/Preview.h"
#include "qwvcl/report/ui/ProcRel.h"
#include "qwvcl/report/ui/Reindexa.h"
#include "qwvcl/report/ui/SelColExcel.h"
#include "qwvcl/report/ui/SendMail.h"
#include "tests/GuiTestSupport.h"

namespace {

using vorn::gui::kTelas;
using vorn::gui::Tela;

class TelasRelatorioGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The forms keep their places in the settings files of these folders.
    vg.DiretorioPrincipal = dir_.pathWithSlash();
    vg.DiretorioSecundario = dir_.pathWithSlash();
  }
  void TearDown() override {
    qwvcl::defineTamanhoDaTela(std::nullopt);
    qwvcl::defineAreaDaTela(std::nullopt);
  }
  void conferir(QWidget& w, const QString& nome, Tela tela) {
    SCOPED_TRACE(nome.toStdString());
    vorn::gui::mostrarJanela(w);
    medir(w, nome, tela);
  }
  static void medir(QWidget& w, const QString& nome, Tela tela) {
    EXPECT_LE(w.width(), tela.largura);
    EXPECT_LE(w.height(), tela.altura);
    vorn::gui::salvarTela(w, nome);
    for (const std::string& falta : vorn::gui::faltasVisuais(w)) ADD_FAILURE() << falta;
  }
  // The e-mail form as the report opens it: the sender, the addressees and
  // the subject set in its labels once it was laid out.
  static void conferirEMail(const QString& nome, Tela tela) {
    SCOPED_TRACE(nome.toStdString());
    TSendMail1 email;
    bool aberta = false;
    vorn::gui::onNextModal([&](QWidget*) {
      aberta = true;
      medir(email, nome, tela);
      // With its title bar and frame, not only its client area.
      EXPECT_LE(email.height() + qwvcl::kMolduraJanela, tela.altura);
      email.btnCancelar->click();
    });
    email.executar("departamento.pessoal@escritorio-contabil.com.br", "Departamento Pessoal",
                   "financeiro@cliente.com.br; diretoria@cliente.com.br",
                   "Balancete Patrimonial Consolidado de Todas as Filiais", "Segue o relat\u00f3rio.", "", false,
                   "Balancete");
    EXPECT_TRUE(aberta);
  }

  vorn::gui::SemErrosNaTela semErros_;
  vorn_test::TempDir dir_{"vorn-telas"};
  VARIAVEISGLOBAIS::ContextoPastas pastas_;
};

TEST_F(TelasRelatorioGui, EachWindowFitsTheScreenWithNothingBlankOrCut) {
  for (const Tela tela : kTelas) {
    qwvcl::defineTamanhoDaTela(QSize(tela.largura, tela.altura));
    qwvcl::defineAreaDaTela(QRect(0, 0, tela.largura, tela.altura));
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (tela.fonte != 1) fonte.emplace(tela.fonte);
    const QString sufixo = vorn::gui::sufixoDaTela(tela);
    TPreview1 previa;
    previa.setGeometry(0, 0, tela.largura, tela.altura);
    previa.Label4->setText("Balancete Patrimonial Consolidado de Todas as Filiais");
    previa.posicionaTitulo();
    conferir(previa, "previa" + sufixo, tela);
    for (QToolButton* b : previa.findChildren<QToolButton*>()) {
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_FALSE(b->icon().isNull());
      EXPECT_FALSE(b->toolTip().isEmpty());
    }
    conferirEMail("email" + sufixo, tela);
    TProcRel1 progresso;
    progresso.Label1->setText("Balancete Patrimonial Consolidado");
    progresso.Label1->adjustSize();
    conferir(progresso, "progresso" + sufixo, tela);
    TReindexa1 reindexa;
    conferir(reindexa, "reindexacao" + sufixo, tela);
    TRExpEx1 quebras;
    conferir(quebras, "quebras-excel" + sufixo, tela);
    TSelColExcel1 colunas;
    conferir(colunas, "colunas-excel" + sufixo, tela);
  }
}

TEST_F(TelasRelatorioGui, ThePreviewsTitleIsNeverDrawnOverItsHeading) {
  qwvcl::defineTamanhoDaTela(QSize(1366, 768));
  for (const char* titulo : {"Folha", "Balancete Patrimonial Consolidado",
                             "Relação Anual de Informações Sociais de Todas as Filiais da Empresa no Exercício de 2026 "
                             "com Detalhamento Mensal por Estabelecimento e Categoria"}) {
    SCOPED_TRACE(titulo);
    TPreview1 previa;
    previa.setGeometry(0, 0, 1366, 768);
    vorn::gui::mostrarJanela(previa);
    previa.Label4->setText(QString::fromUtf8(titulo));
    previa.Label4->adjustSize();
    previa.posicionaTitulo();
    const QRect titulo4 = previa.Label4->geometry();
    EXPECT_LE(previa.Label4->fontMetrics().horizontalAdvance(previa.Label4->text()), titulo4.width());
    if (previa.Label7->isVisible()) {
      EXPECT_FALSE(titulo4.intersects(previa.Label7->geometry()));
    }
    EXPECT_FALSE(titulo4.intersects(previa.Label3->geometry()));
    EXPECT_FALSE(previa.Label5->geometry().intersects(titulo4));
    if (previa.Label4->text() != QString::fromUtf8(titulo)) {
      EXPECT_EQ(previa.Label4->toolTip(), QString::fromUtf8(titulo));
    }
  }
}

// The preview's Salva as the user meets it: the folders of the dialog say
// "Pasta", the Size and Type columns show their texts whole, and "Formato
// PDF" with a name typed without an extension gives a PDF's name.
TEST_F(TelasRelatorioGui, ThePreviewsSaveDialogSaysPastaAndGivesTheTypeChosen) {
  std::filesystem::create_directory(dir_.path() / "Relatorios");
  std::ofstream(dir_.path() / "mensal.QWR") << std::string(98765, 'x');
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  bool visto = false;
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setViewMode(QFileDialog::Detail);
    auto* vista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(vista, nullptr);
    QAbstractItemModel* modelo = vista->model();
    auto tipo = [&](int linha) { return modelo->index(linha, 2, vista->rootIndex()).data().toString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return modelo->rowCount(vista->rootIndex()) == 2 && !tipo(0).isEmpty() && !tipo(1).isEmpty();
    }));
    EXPECT_TRUE(QStringList({tipo(0), tipo(1)}).contains(QStringLiteral("Pasta")));
    vorn::gui::mostrarJanela(*d);
    // Typed as a user types it, once the dialog has settled: nothing of its
    // own loading may replace the name between the typing and the click.
    d->selectNameFilter(QStringLiteral("Formato PDF (*.PDF)"));
    auto* nome = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nome, nullptr);
    nome->clear();
    QTest::keyClicks(nome, QStringLiteral("relatorio2"));
    vorn::gui::salvarTela(*d, QStringLiteral("salvar-relatorio"));
    for (const int coluna : {1, 2})
      EXPECT_GE(vista->header()->sectionSize(coluna), static_cast<QAbstractItemView*>(vista)->sizeHintForColumn(coluna));
    visto = true;
    static_cast<QDialog*>(d)->accept();
  });
  const auto nome = plat::ui::saveFileName(
      {"Salva Relat\u00f3rio em Disco", (dir_.path() / "x").string(), FiltroGravacaoPreview(false), "QWR"});
  EXPECT_TRUE(visto);
  EXPECT_EQ(nome, std::optional<std::string>((dir_.path() / "relatorio2.PDF").string()));
}

}  // namespace
