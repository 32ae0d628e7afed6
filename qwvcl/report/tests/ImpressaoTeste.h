#pragma once
// The base of the printing tests: a test printer catalogue installed for the
// test, a report on a form in a temporary current folder, message boxes
// logged into `log`, and spools made page by page.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/testing/CatalogoTeste.h"
#include "qwvcl/report/tests/ApoioTeste.h"

class TesteImpressao : public ::testing::Test {
 protected:
  explicit TesteImpressao(std::vector<Impressora> impressoras) : impressoras_(std::move(impressoras)) {}

  void SetUp() override {
    auto c = std::make_unique<CatalogoTeste>();
    catalogo = c.get();
    catalogo->pastaPdf = pasta.path().string();
    catalogo->lista = impressoras_;
    instalarCatalogoImpressoras(std::move(c));
    rep = QWReport::criar(&form);
    rep->SetTitulo("Balancete");
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
  }
  void TearDown() override {
    plat::ui::setLogSink({});
    rep.reset();
    instalarCatalogoImpressoras(nullptr);
  }

  struct Cabecalho {
    bool texto = false;
    int altura = 2794;
    bool frenteVerso = false, permiteFrenteVerso = false;
  };
  // A new spool of n pages on paper 2100 wide, margins 30 and 21; `pagina`
  // fills the picture and text lines of page i (from 1).
  void novoSpool(int n, const Cabecalho& h, const std::function<void(int, QWRPrinter&)>& pagina) {
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    QWRPrinter& s = *rep->Spool();
    s.GravaHeaderFile(h.altura, 2100, "Balancete", h.texto, 0, h.frenteVerso, h.permiteFrenteVerso, true, false, 30, 21,
                      false, 0);
    for (int i = 1; i <= n; ++i) {
      ++s.numPaginas;
      s.figura.clear();
      s.linhasTexto = {"PRIMEIRA LINHA TEXTO"};
      pagina(i, s);
      s.AddPage();
    }
  }

  apoioteste::PastaAtual pasta;
  QWidget form;
  std::unique_ptr<QWReport> rep;
  CatalogoTeste* catalogo = nullptr;
  std::vector<std::string> log;

 private:
  std::vector<Impressora> impressoras_;
};
