// The library's windows as an office user sees them, at the screen sizes
// offices run: each is shown at 1366×768 and 1024×768, at 100 % and at
// 125 % (the smaller room, then also the larger font), and checked for
// blank buttons, stray "&" and cut texts; the pictures land in telas/ for a
// person to look at.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/QWGrafico.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TEsFilDest1.h"
#include "qwvcl/controls/TGCQWT.h"
#include "qwvcl/controls/TGcqwtblk1.h"
#include "qwvcl/controls/TInputSen1.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/controls/TMensagem.h"
#include "qwvcl/controls/TTCQWT.h"
#include "qwvcl/controls/TTrCampos1.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "tests/GuiTestSupport.h"

namespace {

using vorn::gui::kTelas;
using vorn::gui::Tela;

// Fixture that gives the windows one small real table. SetUp defines it field by field, writes
// three records through a data source of its own and closes that again. The tests then hand the
// address of `t` to the windows, which borrow it, so each window must be gone before the fixture
// is.
class TelasControlesGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both folders must point at the temporary directory before the table is opened further down.
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 3;
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(41).setRequerido(false).setTitulo("Nome");
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1).setChave(false);
    t.setArquivo("PROD");
    t.setCampoChave("Codigo");
    t.NomeOpcao = "Produtos";
    t.Loaded();
    QWDataSource ds("G");
    ds.SetTabela(&t);
    ds.Open(false);
    // Only Nome is given a value; Codigo is left to its auto-increment type.
    for (const char* nome : {"Parafuso sextavado", "Arruela lisa", "Porca"}) {
      ds.Insert();
      ds.SV("Nome", std::string(nome));
      ds.Post();
    }
    ds.Close();
  }
  void TearDown() override {
    // The area is set through a free function and would outlive the test, so it is cleared here,
    // even after a failed check.
    qwvcl::defineAreaDaTela(std::nullopt);
    vg.NumeroUsuario = 0;
  }

  std::unique_ptr<QWidget> lista() {
    auto l = std::make_unique<TLista>();
    l->QWDS.SetTabela(&t);
    l->QWDS.Open(true);
    l->QWDS.First();
    l->QWDS.SetFiltroExpr("Nome <> ''");
    l->setWindowTitle("Lista: Produtos");
    // One row more than the records, because row 0 is not a record: three records give four rows,
    // and SetRow(1) below selects the first of them.
    l->QWGrid1->SetRowCount(static_cast<int>(l->QWDS.CountReg()) + 1);
    l->QWGrid1->AjustaColunas(0);
    l->QWGrid1->SetRow(1);
    return l;
  }

  static std::unique_ptr<QWidget> grafico() {
    auto g = std::make_unique<QWGrafico>();
    g->resize(700, 450);
    g->SetTipo(gtPie);
    g->SetNumItems(1);
    g->SetNumCompara(4);
    // The four values add up to 100, so each slice's share equals its value. Valores counts from 1
    // and the arrays from 0, hence k - 1.
    const double valores[] = {20.16, 30, 25, 24.84};
    const uint32_t cores[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x800080};
    for (int k = 1; k <= 4; ++k) g->Valores(cores[k - 1], "Filial " + std::to_string(k), k, 1, valores[k - 1]);
    return g;
  }

  vorn::gui::SemErrosNaTela semErros;
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  // Declared last and so destroyed first, while the temporary directory still exists.
  QWTable t{"TBProd", "DMTeste"};
};

TEST_F(TelasControlesGui, EachWindowFitsTheScreenWithNothingBlankOrCut) {
  const struct {
    const char* nome;
    // A factory and not a ready window: each one has to be built anew after the screen area and
    // font of the pass are set.
    std::function<std::unique_ptr<QWidget>()> criar;
  } janelas[] = {
      {"lista", [this] { return lista(); }},
      {"grafico", [] { return grafico(); }},
      {"senha",
       [] {
         auto d = std::make_unique<TInputSen1>();
         d->setWindowTitle(QString::fromUtf8("Altera\u00e7\u00e3o tempor\u00e1ria da Data de Bloqueio"));
         d->Label1->setText(QString::fromUtf8("Informe Senha do usu\u00e1rio 'ADMINISTRADOR':"));
         return d;
       }},
      {"calculadora", [] { return std::make_unique<TCalcula1>(); }},
      {"mensagem",
       [] {
         auto m = std::make_unique<qwvcl::TMensagem>();
         m->Label1->setText(QString::fromUtf8("Aguarde, reorganizando os arquivos da empresa..."));
         return m;
       }},
      {"ligacao",
       [this] {
         auto d = std::make_unique<TGcqwtblk1>();
         d->TabelaEditada = &t;
         d->PosicaoCampo = 1;
         return d;
       }},
      {"texto-campo",
       [] {
         // As the structure editor fills it: its two lines and the list.
         auto d = std::make_unique<TTCQWT>();
         d->setWindowTitle(QStringLiteral("Tipos de Campos em QWTable"));
         d->Label1->setText(QStringLiteral("Tabela: TBProd:Produtos e Servi\u00e7os do Estabelecimento"));
         d->Label2->setText(QStringLiteral("Campo: Descri\u00e7\u00e3o Completa do Produto"));
         // A label outside a layout keeps its old size when its text changes; without this the
         // longer texts would be cut.
         d->Label1->adjustSize();
         d->Label2->adjustSize();
         d->Memo1->hide();
         for (const char* tipo : {"qwTexto", "qwCaractere", "qwCEI", "qwValor"}) d->AdicionaEscolha(tipo);
         return d;
       }},
      {"filtros-salvos",
       [this] {
         auto e = std::make_unique<TEsFilDest1>();
         e->ChaveNome = "TBProdDMTesteFILTRO";
         e->TabelaFiltro = &t;
         return e;
       }},
      {"estrutura", [this] { return std::make_unique<TGCQWT>(nullptr, t); }},
  };
  for (const Tela tela : kTelas) {
    qwvcl::defineAreaDaTela(QRect(0, 0, tela.largura, tela.altura));
    // Lives for one pass of the loop and is engaged only when the scale differs from 1. The
    // windows are created and destroyed inside its lifetime.
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (tela.fonte != 1) fonte.emplace(tela.fonte);
    for (const auto& j : janelas) {
      // The suffix keeps the passes apart; without it each screen would overwrite the pictures of
      // the one before.
      const QString nome = j.nome + vorn::gui::sufixoDaTela(tela);
      SCOPED_TRACE(nome.toStdString());
      std::unique_ptr<QWidget> w = j.criar();
      vorn::gui::mostrarJanela(*w);
      EXPECT_LE(w->width(), tela.largura);
      // QWidget::height() leaves out the window frame, so its allowance is added: at a height of
      // 768 the content may take 768 - kMolduraJanela.
      EXPECT_LE(w->height() + qwvcl::kMolduraJanela, tela.altura);
      // Saved before the faults are reported. The checks are non-fatal, so one bad window doesn't
      // stop the rest from being shown and pictured.
      const QString arquivo = vorn::gui::salvarTela(*w, nome);
      for (const std::string& falta : vorn::gui::faltasVisuais(*w)) ADD_FAILURE() << falta;
      EXPECT_TRUE(QFile::exists(arquivo)) << arquivo.toStdString();
      // Closing must not delete the window, since the unique_ptr does that at the end of the
      // iteration.
      w->close();
    }
  }
}

// The field palette at its designed place: its frame, so the title bar and
// its close button are on the screen (the picture shows the frame).
TEST_F(TelasControlesGui, ThePalettesTitleBarIsOnTheScreen) {
  QPointer<TTrCampos1> paleta = new TTrCampos1();  // deletes itself when closed
  paleta->ListBox1->addItems({"Codigo", "Nome"});
  vorn::gui::mostrarJanela(*paleta);
  EXPECT_EQ(paleta->frameGeometry().topLeft(), QPoint(525, 2));
  // Equivalent to content top >= frame top, so a platform that draws no frame passes too: with the
  // frame at 2, a content top of 2 is accepted and 1 is not.
  EXPECT_GT(paleta->geometry().top(), paleta->frameGeometry().top() - 1);
  vorn::gui::salvarTelaComMoldura(*paleta, "paleta");
  // The QPointer turns null if the palette has already been deleted, so close() is never called on
  // a dead window.
  if (paleta) paleta->close();
}

}  // namespace
