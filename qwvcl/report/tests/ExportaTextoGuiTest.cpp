// Text, RTF and HTML exports of text-mode pages.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::leArquivo;
using apoioteste::PastaAtual;
using apoioteste::RelatorioTexto;
namespace fs = std::filesystem;

namespace {

std::string f(int tamanho, bool negrito) { return QWReport::FormFontText(tamanho, negrito); }

// Counts matches that do not overlap. t must hold at least one character, since the search moves
// on by its length.
int conta(const std::string& s, const std::string& t) {
  int n = 0;
  for (std::size_t p = s.find(t); p != std::string::npos; p = s.find(t, p + t.size())) ++n;
  return n;
}

// LinesAsEachFormatWritesThem cuts the document after this text, and the RTF one after the next
// constant, so both must match the end of their header byte for byte.
const std::string kInicioHtml = "<span style=\"font-face:Courier New;font-size:16px;line-height:13px\">\r\n";
const std::string kInicioRtf = "\\margb0\r\n";

class ExportaTextoGui : public ::testing::Test {
 protected:
  PastaAtual pasta;
};

// The font codes and the \xAB marks vanish from the line, and the blanks after a label shrink to
// blanks x 5 / factor - label length + 1, where the factor depends on the label's font. In the
// line with two labels this is 6 x 5 / 5 - 2 + 1 = 5 blanks for each. A line without codes keeps
// even its trailing blanks.
TEST(ExportaTexto, FitFillKeepsTheBlanksOfTheLabelsFont) {
  const std::string marcas(5, '\xAB');
  const struct {
    std::string linha, esperada;
  } casos[] = {
      // 12 x 5 / 5 - 5 + 1 blanks in the size-7 font, 12 x 5 / 10 - 5 + 1 in
      // the default factor, 12 x 5 / 8.07143 - 5 + 1 (truncated) in size 10.
      {f(7, false) + "ABCDE" + marcas + f(10, false) + std::string(12, ' ') + "X", "ABCDE" + std::string(8, ' ') + "X"},
      {f(12, false) + "ABCDE" + marcas + f(10, false) + std::string(12, ' ') + "X",
       "ABCDE" + std::string(2, ' ') + "X"},
      {f(10, false) + "ABCDE" + marcas + f(10, false) + std::string(12, ' ') + "X",
       "ABCDE" + std::string(3, ' ') + "X"},
      // Two labels on one line, each fitted.
      {f(7, false) + "AB" + std::string(2, '\xAB') + f(10, false) + std::string(6, ' ') + f(7, false) + "CD" +
           std::string(2, '\xAB') + f(10, false) + std::string(6, ' ') + "Y",
       "AB" + std::string(5, ' ') + "CD" + std::string(5, ' ') + "Y"},
      {"sem codigos  ", "sem codigos  "},
  };
  for (const auto& c : casos) EXPECT_EQ(QWReport::ConverteTextoSemAjustes(c.linha), c.esperada);
}

TEST_F(ExportaTextoGui, LinesAsEachFormatWritesThem) {
  const struct {
    // A change to size 9 puts three blanks before the text in each format. RTF opens a group per
    // size or bold and closes those still open at the line's end, so size 7 then 10 ends in "}}";
    // HTML leaves its size spans open and ends bold with class b0. Repeating the current size adds
    // no second tag. The run of 20 dashes turns into underscores in RTF alone, while 15 dashes
    // stay as they are.
    std::string linha, txt, rtf, html;
  } casos[] = {
      {"linha simples 1", "linha simples 1", "linha simples 1", "linha simples 1"},
      {f(10, false) + "palavra" + f(10, false), "palavra", "{\\fs18 palavra}", "<span class=f2>palavra"},
      {f(7, false) + "a" + f(10, false) + "b", "ab", "{\\fs12 a{\\fs18 b}}", "<span class=f1>a<span class=f2>b"},
      // A bold off before any bold on is dropped; bold left open is closed.
      {f(9, false) + "a" + f(9, true) + "b", "   a   b", "   a{\\b    b}", "   a<span class=b1>   b<span class=b0>"},
      {f(9, true) + "a" + f(9, false) + "b", "   a   b", "{\\b    a}   b", "<span class=b1>   a<span class=b0>   b"},
      // The text is escaped, the markup not.
      {f(9, true) + "<b>&", "   <b>&", "{\\b    <b>&}", "<span class=b1>   &lt;b&gt;&amp;<span class=b0>"},
      {"a{b}c\\", "a{b}c\\", "a\\{b\\}c\\\\", "a{b}c\\"},
      {std::string(20, '-'), std::string(20, '-'), std::string(20, '_'), std::string(20, '-')},
      {std::string(15, '-'), std::string(15, '-'), std::string(15, '-'), std::string(15, '-')},
  };
  for (const auto& c : casos) {
    RelatorioTexto r({{c.linha}});
    EXPECT_EQ(r.exporta(pasta, "r.txt"), c.txt + "\r\n") << c.txt;
    const std::string rtf = r.exporta(pasta, "r.rtf");
    // If the marker were missing, npos plus its length would wrap round to a small index, so the
    // comparison fails with both texts shown instead of substr throwing.
    EXPECT_EQ(rtf.substr(rtf.find(kInicioRtf) + kInicioRtf.size()), c.rtf + "\\par\r\n}") << c.txt;
    const std::string html = r.exporta(pasta, "r.htm");
    EXPECT_EQ(html.substr(html.find(kInicioHtml) + kInicioHtml.size()),
              "<nobr>" + c.html + "\r\n<h1 class=quebra></h1>\r\n</pre>\r\n</body>\r\n</html>")
        << c.txt;
  }
}

TEST_F(ExportaTextoGui, DocumentFrameAndPageMarks) {
  // The empty third page adds nothing to the text file but still counts as a page elsewhere. RTF
  // puts \page between pages, two for three pages, while HTML writes its break after each page,
  // three in all.
  RelatorioTexto r({{"um"}, {"dois", "tres"}, {}});
  EXPECT_EQ(r.exporta(pasta, "r.txt"), "um\r\ndois\r\ntres\r\n");
  const std::string rtf = r.exporta(pasta, "r.RTF");
  EXPECT_EQ(rtf, "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1046{\\fonttbl{\\f0\\fnil\\fcharset0 Courier "
                 "New;}}{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20"
                 "\\sl-220\\slmult0\\paperw11907\\paperh16840\\margl340\\margr0\\margt0\\margb0\r\n"
                 "um\\par\r\n\\pagedois\\par\r\ntres\\par\r\n\\page}");
  const std::string html = r.exporta(pasta, "r.htm");
  EXPECT_EQ(html.substr(0, html.find("<style")), "<html>\r\n<head>\r\n<title>Di\xe1rio &lt;A&amp;B&gt;</title>\r\n");
  EXPECT_EQ(conta(html, "<h1 class=quebra></h1>\r\n"), 3);
  EXPECT_NE(html.find(".quebra {page-break-before: always}\r\n</style>\r\n</head>\r\n"
                      "<body topmargin=0 leftmargin=0 marginheight=0 marginwidth=0>\r\n<pre>\r\n"),
            std::string::npos);
  // ".html" is no HTML export: it gets a report file.
  EXPECT_EQ(r.exporta(pasta, "r.html").substr(0, 2), std::string("\x00\x06", 2));
}

TEST_F(ExportaTextoGui, GroupFilesMixFormats) {
  RelatorioTexto r({{"p1"}, {"p2"}, {"p3"}});
  const fs::path txt = pasta.path() / "g.txt", rtf = pasta.path() / "g.rtf";
  // Pages 1 and 2 share g.txt, where they follow each other with no page mark, and page 3 goes to
  // g.rtf. Three entries therefore give two callbacks.
  r.rep->gravacao.ListaArquivosGrupo = {txt.string(), txt.string(), rtf.string()};
  int chamadas = 0;
  r.rep->gravacao.OnGravaArquivoGrupo = [&](QWReport*, const std::string&) { ++chamadas; };
  r.rep->SaveToFileInd();
  EXPECT_EQ(chamadas, 2);
  EXPECT_EQ(leArquivo(txt), "p1\r\np2\r\n");
  const std::string r3 = leArquivo(rtf);
  EXPECT_NE(r3.find("p3\\par\r\n}"), std::string::npos);
  EXPECT_EQ(r3.find("p2"), std::string::npos);
}

}  // namespace
