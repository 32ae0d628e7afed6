// The lookup button: the browse form on the field's lookup table, on the
// edit's key, and the transfer back into the edit.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>

#include "qwvcl/controls/QWEdit.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/QWSpeedButton.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/controls/tests/ControlesTeste.h"

namespace {

using controlesteste::ControlesTeste;

// Drives the lookup button through a bound edit and checks which row the list opens on, its
// caption, and what comes back into the edit and the record. A test fills the city table with
// cidades if it needs rows, then preparar stores one record, links edit and button to each other
// and opens the form. clicar then hooks MostrarLista, where the test reads the list and acts in
// the user's place before Click returns. The city table has to be filled before the click, since
// the list shows what it holds then.
class QWSpeedButtonGui : public ControlesTeste {
 protected:
  // TBCad: Nome, Codigo (key), Cidade (lookup on CIDADE by its Codigo).
  void montar(QWTable& t) override {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
    t.CamposDef.Add()
        .setNome("Cidade")
        .setTipo(qwCodigoLong)
        .setTitulo("Cidade")
        .setRequerido(false)
        .setLKTabela(&cidade)
        .setLKCampo("Codigo")
        .setLKCamposRetorno("Uf;Nome");
    t.setArquivo("BOTAO");
    t.setCampoChave("Codigo");
    t.Loaded();
  }
  // The city table has its structure and its NomeOpcao before the base set-up runs; the captions
  // expected below are built on that name.
  void SetUp() override {
    controlesteste::montarCidade(cidade);
    cidade.NomeOpcao = "Cidades";
    ControlesTeste::SetUp();
    plat::ui::setBeepHandler([] {});
  }
  void TearDown() override {
    plat::ui::setBeepHandler({});
    ControlesTeste::TearDown();
  }
  // Adds n records named "Cidade 1" onwards. The tests count on the keys following the same order,
  // so that key 3 is found on row 3.
  void cidades(int n) {
    QWDataSource c("C");
    c.SetTabela(&cidade);
    c.Open(false);
    for (int i = 0; i < n; ++i) {
      c.Insert();
      c.SV("Nome", "Cidade " + std::to_string(i + 1));
      c.Post();
    }
    c.Close();
  }
  // The form on one record whose Cidade is `valor`, the edit focused.
  QWEdit* preparar(int valor) {
    // The record is posted through a second data source and closed before abrir, so the form opens
    // on a table that already holds it.
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", "Ana");
    outro.SV("Cidade", valor);
    outro.Post();
    outro.Close();
    auto* e = novo<QWEdit>(f, "edCidade", "Cidade");
    e->SetQWLKBotao(&botao);
    botao.QWEditLK = e;
    abrir();
    e->show();
    e->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    return e;
  }
  struct Visto {
    int linha = -1, linhas = -1;
    std::string titulo;
  };
  // The list shown: what it showed, then closed as `acao` does.
  Visto clicar(const std::function<void(TLista&)>& acao) {
    Visto v;
    botao.MostrarLista = [&](TLista& l) {
      // The state is read before acao runs, because acao may move the row or close the list.
      v.linha = l.QWGrid1->Row();
      v.linhas = l.QWGrid1->RowCount();
      v.titulo = l.windowTitle().toStdString();
      acao(l);
    };
    botao.Click();
    return v;
  }

  QWTable cidade{"TBCidade"};
  QWSpeedButton botao{&f};
};

TEST_F(QWSpeedButtonGui, TheListStartsOnTheEditsKeyOrOnTheFirstRow) {
  cidades(4);
  QWEdit* e = preparar(3);
  EXPECT_EQ(e->text(), "3");
  const Visto v = clicar([](TLista& l) { l.reject(); });
  // Row 0 holds the titles, so key 3 sits on row 3 and four records make five rows.
  EXPECT_EQ(v.linha, 3);
  EXPECT_EQ(v.linhas, 5);
  EXPECT_EQ(v.titulo, "Lista: Cidades");
  e->setText("");
  EXPECT_EQ(clicar([](TLista& l) { l.reject(); }).linha, 1);
  EXPECT_EQ(e->selectedText(), e->text());
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(QWSpeedButtonGui, ATransferWritesTheChosenKeyAndClosingWithoutOneChangesNothing) {
  cidades(4);
  QWEdit* e = preparar(1);
  ds.Edit();
  clicar([](TLista& l) {
    // Moving to another row is no choice by itself: after reject the edit and the field both keep
    // 1.
    l.QWGrid1->SetRow(2);
    l.reject();
  });
  EXPECT_EQ(e->text(), "1");
  EXPECT_EQ(ds.GV("Cidade").inteiro(), 1);
  clicar([](TLista& l) {
    l.QWGrid1->SetRow(4);
    l.BitBtn4Click();
  });
  EXPECT_EQ(e->text(), "4");
  EXPECT_EQ(ds.GV("Cidade").inteiro(), 4);
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(QWSpeedButtonGui, AnEmptyLookupTableShowsTwoRowsAndATransferChangesNothing) {
  QWEdit* e = preparar(0);
  e->setText("");
  ds.Edit();
  // Starts as true so that the false checked below can only have come from the list.
  bool transferiu = true;
  const Visto v = clicar([&](TLista& l) {
    l.BitBtn4Click();
    transferiu = l.Transferiu;
  });
  // With no record there is still one blank row under the title row, hence 2.
  EXPECT_EQ(v.linhas, 2);
  EXPECT_FALSE(transferiu);
  EXPECT_EQ(e->text(), "");
  EXPECT_EQ(ds.GV("Cidade").inteiro(), 0);
}

TEST_F(QWSpeedButtonGui, TheCaptionCarriesTheDateParts) {
  QWEdit* e = preparar(0);
  e->setText("");
  QWDefineCampos& c = t.CamposDef[2];
  struct Caso {
    int mes, ano;
    std::string titulo;
  };
  // The month takes two digits, and a part that is zero is left out together with the slash: 3 and
  // 2024 give "03/2024", 0 and 2024 give "2024", 11 and 0 give "11".
  for (const Caso& k :
       {Caso{3, 2024, "Lista: Cidades03/2024"}, Caso{0, 2024, "Lista: Cidades2024"}, Caso{11, 0, "Lista: Cidades11"}}) {
    c.LKMes = k.mes;
    c.LKAno = k.ano;
    EXPECT_EQ(clicar([](TLista& l) { l.reject(); }).titulo, k.titulo);
  }
}

}  // namespace
