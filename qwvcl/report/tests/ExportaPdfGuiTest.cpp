// PDF and EMF exports: the documents are read back by poppler's command-line
// tools (a second process), the page files byte by byte.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "platform/base/LittleEndian.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/process/ChildProcess.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/LinhaCodigoBarras.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/RelatorioPaginas.h"
#include "qwvcl/report/ui/MedidoresQt.h"

using apoioteste::arquivosSemSpools;
using apoioteste::erroDe;
using apoioteste::PastaAtual;
using relatoriopaginas::campo;
using relatoriopaginas::leArquivo;
using relatoriopaginas::Relatorio;
using relatoriopaginas::saidaDe;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCodigo = "23793381286000000001234567890123456789012345";

// The page rasterised by pdftoppm at the picture's 96 pixels per inch.
struct ImagemPagina {
  int largura = 0, altura = 0;
  std::string rgb;
  // x and y are not checked against the size. The cast to unsigned matters: as a signed char, a
  // white 255 would read as -1 and count as dark.
  const unsigned char* pixel(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * largura + x);
  }
  // Share of dark pixels in [x0, x1) × [y0, y1).
  double escuros(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = pixel(x, y);
        // The channels are summed, so dark means an average below 128. Pure red, 255 + 0 + 0,
        // stays below 384 and counts as dark too.
        n += p[0] + p[1] + p[2] < 3 * 128;
      }
    return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
  }
};

// Has pdftoppm write one page as a binary PPM and parses it by hand. With -singlefile the output
// is pagina.ppm without a page number, so the next call for a PDF in the same folder overwrites
// it. The pixels are copied into the result, which lets two pages be held side by side.
ImagemPagina paginaComoImagem(const fs::path& pdf, int pagina) {
  const fs::path prefixo = pdf.parent_path() / "pagina";
  const std::string p = std::to_string(pagina);
  saidaDe({"pdftoppm", "-r", "96", "-singlefile", "-f", p, "-l", p, pdf.string(), prefixo.string()});
  const std::string ppm = leArquivo(prefixo.string() + ".ppm");
  ImagemPagina img;
  // Starts after the "P6" signature, whose 6 would otherwise be taken for the width.
  std::size_t pos = 2;
  // Reads the next decimal number and leaves pos on the byte after it, so the calls must follow
  // the header's order: width, height, highest channel value.
  auto numero = [&] {
    pos = ppm.find_first_of("0123456789", pos);
    const std::size_t fim = ppm.find_first_not_of("0123456789", pos);
    const int v = std::stoi(ppm.substr(pos, fim - pos));
    pos = fim;
    return v;
  };
  img.largura = numero();
  img.altura = numero();
  numero();
  // One whitespace byte stands between the header and the pixels. Skipping more could swallow
  // pixel bytes that happen to look like blanks.
  img.rgb = ppm.substr(pos + 1);
  EXPECT_EQ(img.rgb.size(), 3u * img.largura * img.altura);
  return img;
}

class ExportaPdfProc : public ::testing::Test {
 protected:
  // vg outlives the test, so the user name is put back for the tests that run later. The old name
  // is saved when the fixture is built, before a test body can change it.
  void TearDown() override { vg.NomeUsuario = usuarioAntes_; }
  PastaAtual pasta;

 private:
  std::string usuarioAntes_ = vg.NomeUsuario;
};

TEST_F(ExportaPdfProc, DocumentCarriesPagesTitleAuthorPaperSizeAndTexts) {
  vg.NomeUsuario = "Jo\u00e3o Caixa";
  const struct {
    int orientacao;
    // toHorizontal gives the upright sheet: 595.28 points are 210 mm and 792 points are 279.4 mm.
    // toVertical swaps the two.
    const char* tamanho;
  } casos[] = {{toHorizontal, "595.28 x 792 pts"}, {toVertical, "792 x 595.28 pts"}};
  for (const auto& c : casos) {
    Relatorio r(3, c.orientacao);
    QLabel evolucao;
    LinhaRotulo linha(evolucao);
    r.rep->opcoes.LabelEvolucaoPdf = &linha;
    const fs::path pdf = pasta.path() / "balancete.PDF";
    r.rep->SaveToFile(pdf.string());

    const std::string info = saidaDe({"pdfinfo", pdf.string()});
    EXPECT_EQ(campo(info, "Pages"), "3") << info;
    EXPECT_EQ(campo(info, "Title"), "Balancete Mensal");
    EXPECT_EQ(campo(info, "Author"), "Jo\u00e3o Caixa");
    // Compares just the start, since pdfinfo may add a paper name after the size.
    EXPECT_EQ(campo(info, "Page size").rfind(c.tamanho, 0), 0u) << campo(info, "Page size");
    const std::string texto = saidaDe({"pdftotext", "-layout", pdf.string(), "-"});
    const std::size_t p1 = texto.find("pagina 1"), p2 = texto.find("pagina 2"), p3 = texto.find("pagina 3");
    // find gives npos, the largest value, for a missing text. A missing page 1 or 2 thus breaks
    // the rising order, and p3 alone needs its own check.
    EXPECT_TRUE(p1 < p2 && p2 < p3 && p3 != std::string::npos) << texto;
    EXPECT_EQ(evolucao.text(), "3/3");
    EXPECT_TRUE(evolucao.isHidden());
  }
}

TEST_F(ExportaPdfProc, RangeGivesADocumentOfThosePages) {
  Relatorio r(10);
  r.rep->gravacao.PrimeiraPaginaSalvar = 4;
  r.rep->gravacao.UltimaPaginaSalvar = 6;
  const fs::path pdf = pasta.path() / "faixa.pdf";
  r.rep->SaveToFile(pdf.string());
  EXPECT_EQ(campo(saidaDe({"pdfinfo", pdf.string()}), "Pages"), "3");
  for (int p = 1; p <= 3; ++p) {
    const std::string texto =
        saidaDe({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf.string(), "-"});
    EXPECT_NE(texto.find("pagina " + std::to_string(p + 3)), std::string::npos) << p << texto;
  }
  // The page offset and the writer are kept in the report, so they must be back at their start
  // values or a later export of the same report would begin with this range's state.
  EXPECT_EQ(AcessoRelatorio::deslocamentoPdf(*r.rep), 0);
  EXPECT_EQ(AcessoRelatorio::escritorPdf(*r.rep), nullptr);
}

// Bars land under the barcode line's place on the page's own picture, on a
// page drawn as vectors and on one listed as a picture page alike; the
// listed page is one image, black and white unless the report is coloured.
TEST_F(ExportaPdfProc, BarcodesAndPicturePages) {
  const struct {
    int orientacao;
    bool listada, colorido;
    bool imagem, vermelho;  // the page is an image; the red block stays red
  } casos[] = {{toHorizontal, false, false, false, true},
               {toVertical, false, false, false, true},
               {toHorizontal, true, false, true, false},
               {toHorizontal, true, true, true, true}};
  for (const auto& c : casos) {
    Relatorio r(0, c.orientacao);
    r.rep->Colorido = c.colorido;
    r.adiciona("sem codigo");
    r.adiciona("com codigo", {LinhaCodigoBarras(kCodigo, 100, 200)}, true);
    if (c.listada) *AcessoRelatorio::listaPaginas(*r.rep) = {2};
    const fs::path pdf = pasta.path() / "boleto.pdf";
    r.rep->SaveToFile(pdf.string());

    // The symbol is 406 pixels wide and 50 high: dark bars and white spaces.
    const ImagemPagina com = paginaComoImagem(pdf, 2), sem = paginaComoImagem(pdf, 1);
    // The symbol covers x 100 to 506 and y 200 to 250; five rows are left out at top and bottom to
    // keep clear of its edges. A missing symbol would give 0 and a solid block 1, both outside the
    // limits.
    const double barras = com.escuros(100, 205, 506, 245);
    EXPECT_GT(barras, 0.3) << c.listada;
    EXPECT_LT(barras, 0.8) << c.listada;
    // Nothing above or below it, and nothing left of its first bar.
    EXPECT_EQ(com.escuros(100, 190, 506, 199), 0.0) << c.listada;
    EXPECT_EQ(com.escuros(100, 251, 506, 300), 0.0) << c.listada;
    EXPECT_EQ(com.escuros(90, 205, 99, 245), 0.0) << c.listada;
    EXPECT_EQ(com.escuros(100, 205, 101, 245), 1.0) << c.listada;
    EXPECT_EQ(sem.escuros(100, 205, 506, 245), 0.0) << c.listada;
    const unsigned char* bloco = com.pixel(350, 425);
    // Compared with c.vermelho rather than expected to be true, so the uncoloured listed page must
    // also show that the red is gone.
    EXPECT_EQ(bloco[0] > 200 && bloco[1] < 60 && bloco[2] < 60, c.vermelho)
        << c.listada << c.colorido << " " << int(bloco[0]) << "," << int(bloco[1]) << "," << int(bloco[2]);

    const std::string imagens = saidaDe({"pdfimages", "-list", "-f", "2", "-l", "2", pdf.string()});
    EXPECT_EQ(imagens.find(" image ") != std::string::npos, c.imagem) << imagens;
    const std::string texto = saidaDe({"pdftotext", "-f", "2", "-l", "2", pdf.string(), "-"});
    EXPECT_EQ(texto.find("com codigo") == std::string::npos, c.imagem) << texto;
  }
}

TEST_F(ExportaPdfProc, GroupListOfAPdfTwiceThenAnRtf) {
  Relatorio r(3, toHorizontal, true);
  const fs::path a = pasta.path() / "a.pdf", b = pasta.path() / "b.rtf";
  // Entry i names the file for page i: pages 1 and 2 go to a.pdf, page 3 to b.rtf. The repeated
  // name makes one document and one callback.
  r.rep->gravacao.ListaArquivosGrupo = {a.string(), a.string(), b.string()};
  std::vector<std::string> chamadas;
  r.rep->gravacao.OnGravaArquivoGrupo = [&](QWReport*, const std::string& nome) { chamadas.push_back(nome); };
  r.rep->SaveToFileInd();
  EXPECT_EQ(chamadas, (std::vector<std::string>{a.string(), b.string()}));
  EXPECT_EQ(campo(saidaDe({"pdfinfo", a.string()}), "Pages"), "2");
  const std::string rtf = leArquivo(b);
  EXPECT_NE(rtf.find("pagina 3"), std::string::npos);
  EXPECT_EQ(rtf.find("pagina 2"), std::string::npos);
  EXPECT_EQ(rtf.find("\\page"), std::string::npos);
}

class ExportaPdfGui : public ::testing::Test {
 protected:
  PastaAtual pasta;
};

TEST_F(ExportaPdfGui, FailedPdfLeavesThePreviousFileAndResetsTheWriter) {
  Relatorio r(2);
  std::vector<uint8_t> ruim(200, 'x');
  // Byte 48 of an EMF header holds the file size. It is set to the true 200 bytes while the rest
  // of the picture stays filled with 'x'.
  plat::writeLE<uint32_t>(ruim.data() + 48, static_cast<uint32_t>(ruim.size()));
  QWRPrinter& s = *r.rep->Spool();
  ++s.numPaginas;
  s.figura = ruim;
  s.linhasTexto = {"PRIMEIRA LINHA TEXTO"};
  s.AddPage();
  QLabel evolucao;
  LinhaRotulo linha(evolucao);
  r.rep->opcoes.LabelEvolucaoPdf = &linha;
  // Page 2 is good and page 3 is the bad one, so the export fails with a page already written.
  // That is why the label stops at "2/2" and, unlike after a finished export, stays on view.
  r.rep->gravacao.PrimeiraPaginaSalvar = 2;
  r.rep->gravacao.UltimaPaginaSalvar = 3;
  const fs::path pdf = pasta.path() / "mensal.pdf";
  std::ofstream(pdf, std::ios::binary) << "anterior";

  EXPECT_NE(erroDe([&] { r.rep->SaveToFile(pdf.string()); }), "");
  EXPECT_EQ(leArquivo(pdf), "anterior");
  EXPECT_EQ(AcessoRelatorio::deslocamentoPdf(*r.rep), 0);
  EXPECT_EQ(AcessoRelatorio::escritorPdf(*r.rep), nullptr);
  EXPECT_EQ(evolucao.text(), "2/2");
  EXPECT_FALSE(evolucao.isHidden());
  EXPECT_EQ(arquivosSemSpools(pasta.path()), std::vector<std::string>{"mensal.pdf"});
}

TEST_F(ExportaPdfGui, EmfFilesPerPageNamedFromTheName) {
  const struct {
    const char* nome;
    // 0 and 0 select the whole report. A final upper-case ".EMF" is cut once before the page
    // number is added, so "X.emf" keeps its ending. The number is the report's page, not the
    // position in the range: 2 to 3 gives 002 and 003.
    int primeira, ultima;
    std::vector<std::pair<std::string, int>> arquivos;  // file, page
  } casos[] = {
      {"X.EMF", 0, 0, {{"X001.EMF", 1}, {"X002.EMF", 2}, {"X003.EMF", 3}}},
      {"X.emf", 0, 0, {{"X.emf001.EMF", 1}, {"X.emf002.EMF", 2}, {"X.emf003.EMF", 3}}},
      {"Y.EMF.EMF", 2, 3, {{"Y.EMF002.EMF", 2}, {"Y.EMF003.EMF", 3}}},
  };
  for (const auto& c : casos) {
    PastaAtual sub;
    Relatorio r(3);
    r.rep->gravacao.PrimeiraPaginaSalvar = c.primeira;
    r.rep->gravacao.UltimaPaginaSalvar = c.ultima;
    // The name itself is no page file: an old file of that name goes.
    std::ofstream(sub.path() / c.nome) << "antigo";
    r.rep->SaveToFile((sub.path() / c.nome).string());
    const std::vector<std::string> nomes = arquivosSemSpools(sub.path());
    std::vector<std::string> esperados;
    for (const auto& [arq, pagina] : c.arquivos) {
      esperados.push_back(arq);
      // GetPage loads the page into the spool's figura, so it has to run before the bytes are
      // compared with the file.
      r.rep->Spool()->GetPage(pagina);
      const auto& f = r.rep->Spool()->figura;
      EXPECT_EQ(leArquivo(sub.path() / arq), std::string(f.begin(), f.end())) << arq;
    }
    EXPECT_EQ(nomes, esperados) << c.nome;
  }
}

}  // namespace
