// A page of the spool written back after its totals were drawn: in place
// when it fits its room, else appended with the chain relinked.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/DescricaoPagina.h"
#include "qwvcl/report/tests/ApoioTeste.h"

namespace fs = std::filesystem;

namespace {

// A picture with `vezes` copies of the text: 1 is small, 600 outgrows the
// 20,000 bytes of padding.
std::vector<uint8_t> figura(const std::string& texto, int vezes) {
  static const plat::emf::GdiFontMetrics metricas;
  plat::emf::MetafileCanvas c(793, 1056, metricas);
  for (int i = 0; i < vezes; ++i) c.textOut(10, 10, texto);
  return c.finish();
}

class RegravaPaginaGui : public ::testing::Test {
 protected:
  void SetUp() override {
    rep = QWReport::criar(&form);
    s = std::make_unique<QWRPrinter>(rep.get());
    s->GravaHeaderFile(2794, 2100, "T", false, 0, false, false, true, false, 30, 21, false, 0);
    for (int i = 1; i <= 3; ++i) {
      s->numPaginas = i;
      s->figura = figura("P" + std::to_string(i), 1);
      s->linhasTexto = {"PRIMEIRA LINHA TEXTO", "linha " + std::to_string(i)};
      s->AddPage();
    }
  }
  void TearDown() override {
    s.reset();
    rep.reset();
  }
  // Page n's first text and second text line, read by walking from where
  // the stream stands.
  std::string le(int n) {
    s->GetPage(n);
    const auto t = qwrdescricao::somenteTextos(s->figura);
    return (t.empty() ? std::string() : t.front()) + "|" + s->linhasTexto.at(1);
  }

  apoioteste::PastaAtual pasta;
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::unique_ptr<QWRPrinter> s;
};

TEST_F(RegravaPaginaGui, PagesKeepTheirOrderWhetherRewrittenInPlaceOrMoved) {
  const struct {
    int pagina, vezes;
    bool cresce;
  } casos[] = {{2, 1, false}, {2, 600, true}, {1, 600, true}, {3, 600, true}, {1, 2, false}};
  for (const auto& c : casos) {
    const std::size_t antes = s->conteudo().size();
    s->GetPage(c.pagina);
    s->figura = figura("N" + std::to_string(c.pagina), c.vezes);
    s->linhasTexto[1] = "nova " + std::to_string(c.pagina);
    s->RegravaPagina();
    EXPECT_EQ(s->conteudo().size() > antes, c.cresce) << c.pagina << " " << c.vezes;
    const std::string nova = "N" + std::to_string(c.pagina) + "|nova " + std::to_string(c.pagina);
    for (int n : {1, 2, 3, 2, 1, 3, 3, 1}) {
      if (n == c.pagina)
        EXPECT_EQ(le(n), nova) << c.pagina;
      else
        EXPECT_EQ(le(n).substr(0, 1) == "P" || le(n).substr(0, 1) == "N", true);
    }
    // A reader of the whole file starts from its header.
    s->LeHeaderFile();
    EXPECT_EQ(s->numPaginas, 3);
    for (int n : {1, 2, 3}) EXPECT_EQ(le(n).substr(1, 1), std::to_string(n)) << c.pagina;
    EXPECT_EQ(le(c.pagina), nova);
  }
  // The chain ends at the file's last 40 bytes, which lead back to page 3.
  s->numPaginas = 4;
  s->figura = figura("P4", 1);
  s->linhasTexto = {"PRIMEIRA LINHA TEXTO", "linha 4"};
  s->AddPage();
  for (int n : {4, 1, 3, 2, 4}) EXPECT_EQ(le(n).substr(1, 1), std::to_string(n));
}

}  // namespace
