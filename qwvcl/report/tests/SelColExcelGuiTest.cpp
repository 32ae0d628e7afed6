/*
 * Drives the dialog that picks and orders the columns for an Excel export, and checks what it
 * offers, returns and saves. escolher shows it modally and runs the test's action inside it
 * through a hook; the action must close the dialog, by confirming or cancelling. salvos then reads
 * the saved choice back from the table. A choice saved by one escolher call is the starting point
 * of the next, so several tests chain calls on purpose. Log lines and beeps are collected in the
 * fixture.
 */
#include "qwvcl/report/ui/SelColExcel.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "tests/GuiTestSupport.h"

namespace {

// TBTeste of the data module DMTeste: A, B (not checked by default), C (never
// offered), D, E.
class SelColExcelGui : public ::testing::Test {
 protected:
  // The global folders must point to the temporary folder before the table is loaded and used. The
  // fields and the file name are likewise set before Loaded.
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.NumeroUsuario = 3;
    for (const char* nome : {"A", "B", "C", "D", "E"})
      t.CamposDef.Add().setNome(nome).setTipo(qwTexto).setTamanho(10).setRequerido(false);
    t.CamposDef[1].setConsulta(false);
    t.CamposDef[2].setConsultaPermite(false);
    t.setArquivo("TESTE");
    t.NomeOpcao = "Teste";
    t.Loaded();
    ds.SetTabela(&t);
    // Both handlers capture this, so TearDown has to remove them before the fixture is destroyed.
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
    plat::ui::setBeepHandler([this] { ++bips; });
  }
  void TearDown() override {
    plat::ui::setLogSink({});
    plat::ui::setBeepHandler({});
    vg.NumeroUsuario = 0;
  }

  // Names and check marks in row order, so that one comparison covers the order and the choice.
  struct Lista {
    std::vector<std::string> nomes;
    std::vector<bool> marcados;
    bool operator==(const Lista&) const = default;
  };
  static Lista lista(const TSelColExcel1& d) {
    Lista l;
    for (int i = 0; i < d.CheckListBox1->count(); ++i) {
      l.nomes.push_back(d.CheckListBox1->item(i)->text().toStdString());
      l.marcados.push_back(d.CheckListBox1->item(i)->checkState() == Qt::Checked);
    }
    return l;
  }

  // Shows the dialog with the caller's list, lets acao work in it while it is
  // open (acao closes it), and answers what obterColunas gives when confirmed.
  std::vector<std::string> escolher(std::vector<std::string>* colunas, const std::function<void(TSelColExcel1&)>& acao,
                                    Lista* vista = nullptr) {
    TSelColExcel1 d;
    d.dataSource = &ds;
    d.colunas = colunas;
    // The hook is set before ShowModal, because that call returns only after the dialog is closed.
    vorn::gui::onNextModal([&](QWidget* w) {
      EXPECT_EQ(w, &d);
      // The list is copied before acao runs, so vista shows the dialog as it opened.
      if (vista) *vista = lista(d);
      acao(d);
    });
    d.ShowModal();
    std::vector<std::string> escolhidas;
    // A cancelled dialog gives an empty result.
    if (d.confirmado) d.obterColunas(escolhidas);
    return escolhidas;
  }

  // Sets the mark of each row, so a name missing from nomes is unchecked. Rows are not moved:
  // {"D", "A"} still gives A before D.
  static void marcar(TSelColExcel1& d, const std::vector<std::string>& nomes) {
    for (int i = 0; i < d.CheckListBox1->count(); ++i) {
      QListWidgetItem* item = d.CheckListBox1->item(i);
      const bool m = std::count(nomes.begin(), nomes.end(), item->text().toStdString()) > 0;
      item->setCheckState(m ? Qt::Checked : Qt::Unchecked);
    }
  }

  // The live SVXCEL records of the user: record number -> (ChaveID, Campo).
  std::map<int32_t, std::pair<std::string, std::string>> salvos() {
    // This dialog is never shown; it is made for its TBConfExcel table.
    TSelColExcel1 d;
    QWDataSource s("S");
    s.SetTabela(&d.TBConfExcel);
    s.Open(true);
    std::map<int32_t, std::pair<std::string, std::string>> r;
    if (s.CountReg() == 0) return r;
    // Keyed by record number, so that a test can tell a record rewritten in place from a new one.
    for (s.First(); !s.Eof(); s.Next()) r[s.RegistroAtual()] = {s.GT("ChaveID"), s.GT("Campo")};
    s.Close();
    return r;
  }

  // Declared first and so destroyed last, after the tables that use the folder.
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  QWTable t{"TBTeste", "DMTeste"};
  QWDataSource ds{"DSTeste"};
  std::vector<std::string> log;
  int bips = 0;
};

using Par = std::pair<std::string, std::string>;

TEST_F(SelColExcelGui, ChoicesAreRewrittenInPlaceAppendedAndCutFromTheEnd) {
  std::vector<std::string> colunas{"A"};
  auto confirmar = [](std::vector<std::string> nomes) {
    // The names are captured by value, since the action runs after confirmar has returned.
    return [nomes](TSelColExcel1& d) {
      marcar(d, nomes);
      d.BitBtn4->click();
    };
  };
  EXPECT_EQ(escolher(&colunas, confirmar({"D", "A"})), (std::vector<std::string>{"A", "D"}));
  auto dois = salvos();
  ASSERT_EQ(dois.size(), 2u);
  // The key joins the table's name and its data module's name, TBTeste and DMTeste.
  EXPECT_EQ(dois.begin()->second, Par("TBTesteDMTeste", "A"));

  // The saved choice comes first, checked; the caller's list plays no part.
  Lista vista;
  escolher(&colunas, confirmar({"A", "B", "D", "E"}), &vista);
  // The saved A and D lead and the other offered fields follow in table order; C is not offered.
  EXPECT_EQ(vista.nomes, (std::vector<std::string>{"A", "D", "B", "E"}));
  EXPECT_EQ(vista.marcados, (std::vector<bool>{true, true, false, false}));
  auto quatro = salvos();
  ASSERT_EQ(quatro.size(), 4u);
  // Going from two fields to four keeps the two existing records and appends two.
  for (const auto& [registro, valores] : dois) EXPECT_TRUE(quatro.count(registro)) << registro;
  std::vector<std::string> campos;
  for (const auto& [registro, valores] : quatro) campos.push_back(valores.second);
  // Sorted because the fields need not lie in record order.
  std::sort(campos.begin(), campos.end());
  EXPECT_EQ(campos, (std::vector<std::string>{"A", "B", "D", "E"}));

  // The first record of the range takes the one field; the other three go.
  escolher(
      &colunas,
      [&](TSelColExcel1& d) {
        marcar(d, {"E"});
        d.BitBtn4->click();
      },
      &vista);
  // vista was taken before E was marked, so its first name is the first field of the previous
  // choice. The record that held it must be the one left, now holding E.
  const std::string primeiro = vista.nomes[0];
  int32_t registroDoPrimeiro = -1;
  for (const auto& [registro, valores] : quatro)
    if (valores.second == primeiro) registroDoPrimeiro = registro;
  auto um = salvos();
  ASSERT_EQ(um.size(), 1u);
  EXPECT_EQ(um.begin()->first, registroDoPrimeiro);
  EXPECT_EQ(um.begin()->second, Par("TBTesteDMTeste", "E"));
}

TEST_F(SelColExcelGui, ConfirmingWithoutAChangeWritesNothing) {
  // The lower-case b still checks column B, and the result uses the table's spelling.
  std::vector<std::string> colunas{"b", "D"};  // names compare as field names do
  Lista vista;
  EXPECT_EQ(escolher(
                &colunas, [](TSelColExcel1& d) { d.BitBtn4->click(); }, &vista),
            (std::vector<std::string>{"B", "D"}));
  EXPECT_EQ(vista.nomes, (std::vector<std::string>{"A", "B", "D", "E"}));
  EXPECT_EQ(vista.marcados, (std::vector<bool>{false, true, true, false}));
  // The list was confirmed as it opened, so the caller's choice is not saved.
  EXPECT_TRUE(salvos().empty());
}

TEST_F(SelColExcelGui, WithoutACallersListTheListViewFlagsDecideAndNothingSavedIsRead) {
  std::vector<std::string> colunas{"D"};
  escolher(&colunas, [](TSelColExcel1& d) {
    marcar(d, {"E"});
    d.BitBtn4->click();
  });
  Lista vista;
  // With a null list the saved choice, E alone, is not used: A, D and E are checked and B is not,
  // as its setConsulta(false) asks.
  escolher(
      nullptr, [](TSelColExcel1& d) { d.BitBtn3->click(); }, &vista);
  EXPECT_EQ(vista.nomes, (std::vector<std::string>{"A", "B", "D", "E"}));
  EXPECT_EQ(vista.marcados, (std::vector<bool>{true, false, true, true}));
}

TEST_F(SelColExcelGui, SavedFieldsNoLongerOfferedAreSkipped) {
  std::vector<std::string> colunas{"A"};
  escolher(&colunas, [](TSelColExcel1& d) {
    marcar(d, {"E", "B", "D"});
    d.SpeedButton1->click();            // the first item, A, selected: only a beep
    d.CheckListBox1->setCurrentRow(3);  // E to the top
    // Three steps up take E from row 3 to row 0, so the list is E, A, B, D and the saved choice is
    // E, B, D.
    for (int i = 0; i < 3; ++i) d.SpeedButton1->click();
    d.BitBtn4->click();
  });
  // The fields change after the save, so the stored B and D no longer match an offered column. D2
  // counts as a new column and comes unchecked.
  t.CamposDef[1].setConsultaPermite(false);  // B is no longer offered
  t.CamposDef[3].setNome("D2");              // and D no longer exists
  Lista vista;
  escolher(
      &colunas, [](TSelColExcel1& d) { d.BitBtn3->click(); }, &vista);
  EXPECT_EQ(vista.nomes, (std::vector<std::string>{"E", "A", "D2"}));
  EXPECT_EQ(vista.marcados, (std::vector<bool>{true, false, false}));
}

TEST_F(SelColExcelGui, MovesAtTheEndsBeepAndOnlyMarkTheListChanged) {
  std::vector<std::string> colunas{"A"};
  bool alteradoDepois = false;
  Lista antes, depois;
  escolher(&colunas, [&](TSelColExcel1& d) {
    antes = lista(d);
    EXPECT_FALSE(d.alterado);
    // Row 0 is current when the dialog opens, so this move up cannot be made and beeps; the move
    // down from the last row does the same.
    d.SpeedButton1->click();
    d.CheckListBox1->setCurrentRow(d.CheckListBox1->count() - 1);
    d.SpeedButton2->click();
    alteradoDepois = d.alterado;
    depois = lista(d);
    d.CheckListBox1->setCurrentRow(0);
    d.SpeedButton2->click();  // A one place down, still selected
    EXPECT_EQ(d.CheckListBox1->item(1)->text(), "A");
    EXPECT_EQ(d.CheckListBox1->currentRow(), 1);
    EXPECT_EQ(d.CheckListBox1->item(1)->checkState(), Qt::Checked);
    d.BitBtn3->click();
  });
  // Two beeps belong to the two moves at the ends; the real move of A makes none.
  EXPECT_EQ(bips, 2);
  // The refused moves still set alterado, although the list is the same before and after.
  EXPECT_TRUE(alteradoDepois);
  EXPECT_EQ(antes, depois);
  EXPECT_TRUE(salvos().empty());  // cancelled
}

TEST_F(SelColExcelGui, NothingCheckedKeepsTheDialogOpen) {
  std::vector<std::string> colunas{"A"};
  // The flags start opposite to the expected values, so the test fails if the action does not run.
  bool abertoDepois = false, confirmadoDepois = true, exportarHabilitado = true;
  const auto escolhidas = escolher(&colunas, [&](TSelColExcel1& d) {
    // This button clears all the marks, which disables the confirm button.
    d.BitBtn2->click();
    exportarHabilitado = d.BitBtn4->isEnabled();
    // The disabled button still answers its click signal with the refusal.
    QMetaObject::invokeMethod(d.BitBtn4, "clicked");
    abertoDepois = d.isVisible();
    confirmadoDepois = d.confirmado;
    d.BitBtn1->click();  // marks every item
    EXPECT_TRUE(d.BitBtn4->isEnabled());
    d.BitBtn3->click();
  });
  EXPECT_FALSE(exportarHabilitado);
  EXPECT_TRUE(abertoDepois);
  EXPECT_FALSE(confirmadoDepois);
  EXPECT_TRUE(escolhidas.empty());
  // The refusal reaches the log sink, and the dialog stays open without being confirmed.
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Nenhuma coluna selecionada para exporta\u00e7\u00e3o."), std::string::npos);
}

TEST_F(SelColExcelGui, ADataSourceWithoutTableIsRefusedBeforeShowing) {
  QWDataSource vazio("DSVazio");
  TSelColExcel1 d;
  d.dataSource = &vazio;
  // The error leaves ShowModal before a window opens, so no modal hook is needed here.
  try {
    d.ShowModal();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Nenhuma tabela informada para exporta\u00e7\u00e3o.");
  }
  EXPECT_FALSE(d.isVisible());
}

TEST_F(SelColExcelGui, ShowsNothingBlankOrCut) {
  std::vector<std::string> colunas{"A"};
  escolher(&colunas, [](TSelColExcel1& d) {
    vorn::gui::salvarTela(d, "colunas-excel");
    // Each visual fault found is reported as a failure of its own, so one run names them all.
    for (const std::string& falta : vorn::gui::faltasVisuais(d)) ADD_FAILURE() << falta;
    d.BitBtn3->click();
  });
}

}  // namespace
