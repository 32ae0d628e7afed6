#pragma once
// A form with data-aware controls over a small table written through the
// record engine, on the offscreen platform. The messages the controls show
// are collected instead of opening boxes.
#include <gtest/gtest.h>
#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/recordengine/QWDataSource.h"

namespace controlesteste {

// TBCad: Nome, Codigo (key), Ativo (check), Situacao (combo 1 Ativo, 2
// Inativo), Grau (radio 10, 20, 30), Nota (radio of five), Obs (memo) and Mes
// (three elements titled by month).
inline void montarTabela(QWTable& t) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add()
      .setNome("Ativo")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setTitulo("Ativo")
      .setOpcoes({"Check", "0", "N\u00e3o", "1", "Sim"});
  t.CamposDef.Add()
      .setNome("Situacao")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes({"Combo", "1", "Ativo", "2", "Inativo"});
  t.CamposDef.Add()
      .setNome("Grau")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes({"Radio", "10", "Um", "20", "Dois", "30", "Tr\u00eas"});
  t.CamposDef.Add()
      .setNome("Nota")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes({"Radio", "1", "A", "2", "B", "3", "C", "4", "D", "5", "E"});
  t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto).setRequerido(false);
  t.CamposDef.Add().setNome("Mes").setTipo(qwTexto).setTamanho(5).setElementos(3).setRequerido(false).setTitulo(
      "Janeiro;Fevereiro;Mar\u00e7o");
  t.setArquivo("CADASTRO");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Cadastro";
  t.Loaded();
}

// TBCidade (file CIDADE): Codigo (key), Uf and Nome, the lookup table the
// tests' lookup fields read.
inline void montarCidade(QWTable& cidade) {
  cidade.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  cidade.CamposDef.Add().setNome("Uf").setTipo(qwUF).setRequerido(false);
  cidade.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  cidade.setArquivo("CIDADE");
  cidade.setCampoChave("Codigo");
  cidade.Loaded();
}

// The standard record form of the desktop programs.
class TCadPad1 : public QWFormulario {
 public:
  bool CadastroPadrao() const override { return true; }
};

class ControlesTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setSleepFunction([](int) {});
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.EdicaoAutomatica = false;
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    montar(t);
    montar(tOutro);
    ds.SetTabela(&t);
    ds.SetControles(true);
    outro.SetTabela(&tOutro);
    f.setObjectName("F");
    f.ligar(ds);
  }
  void TearDown() override {
    // The tests' forms are gone by now.
    ds.SetFormularioDono(nullptr);
    ds.Close();
    plat::ui::setMessageHandler({});
    plat::setSleepFunction(nullptr);
  }

  // The table of the tests (both of its copies).
  virtual void montar(QWTable& tabela) { montarTabela(tabela); }

  // One record written by a data source of no form, as another program would.
  void gravar(const std::string& nome, int ativo, int situacao, int grau, const std::string& obs) {
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", nome);
    outro.SV("Ativo", ativo);
    outro.SV("Situacao", situacao);
    outro.SV("Grau", grau);
    outro.SV("Nota", 1);
    outro.SV("Obs", obs);
    outro.Post();
    outro.Close();
  }
  // The other user changes the first record.
  void outroAltera(const std::string& campo, const QWVariant& valor) {
    outro.Open(false);
    outro.First();
    outro.Edit();
    outro.SV(campo, valor);
    outro.Post();
    outro.Close();
  }
  // Shown and active, so that the controls can take the keyboard focus.
  static void mostrar(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
  }
  // The form shown, the table opened on its first record.
  void abrir(QWFormulario& form) {
    mostrar(form);
    ds.Open(false);
    ds.First();
  }
  void abrir() { abrir(f); }
  // A control bound the way a form loads it (no checks, no captions yet).
  template <class C>
  C* novo(QWFormulario& f, const std::string& nome, const std::string& campo, int elemento = 0,
          QWidget* pai = nullptr) {
    auto* c = new C(&f, pai);  // owned by its Qt parent
    c->Name = nome;
    c->QWDS = &ds;
    c->QWDSCampo = campo;
    c->QWDSElemento = elemento;
    return c;
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  QWTable t{"TBCad"}, tOutro{"TBCad"};
  QWDataSource outro{"DSOutro"};
  QWFormulario f;  // the data source's owner form
  QWDataSource ds{"DS", "F"};
};

}  // namespace controlesteste
