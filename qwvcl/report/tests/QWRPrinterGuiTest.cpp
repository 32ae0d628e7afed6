// The page spool: its bytes, the page chain, the header and the temporary
// file names. The byte examples are those of FORMAT.md.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/base/LittleEndian.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::erroDe;
using apoioteste::PastaAtual;
namespace fs = std::filesystem;

namespace {

// Reads a little-endian 32-bit value at a byte offset; the four bytes from pos on must lie inside
// b.
int32_t i32(const std::vector<uint8_t>& b, int64_t pos) { return plat::readLE<int32_t>(b.data() + pos); }

// Equal texts give equal bytes, and the tests rely on this when they compare a picture read back
// with a newly drawn one.
std::vector<uint8_t> figuraCom(const std::string& texto) {
  static const plat::emf::GdiFontMetrics metricas;
  plat::emf::MetafileCanvas c(793, 1056, metricas);
  c.textOut(10, 10, texto);
  return c.finish();
}

// Overwrites four bytes of the spool file in place, through a descriptor of its own, so the
// spool's own file position is not moved. It returns void because the ASSERT macros need that.
void grava(const std::string& caminho, int64_t pos, int32_t valor) {
  const int fd = ::open(caminho.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  uint8_t b[4];
  plat::writeLE<int32_t>(b, valor);
  ASSERT_EQ(::pwrite(fd, b, 4, pos), 4);
  ::close(fd);
}

// Members are destroyed in reverse order: the spool goes before the report it points to, then the
// form, and the folder holding the spool file goes last.
class QWRPrinterGui : public ::testing::Test {
 protected:
  void SetUp() override {
    rep = QWReport::criar(&form);
    spool = std::make_unique<QWRPrinter>(rep.get());
    spool->GravaHeaderFile(2794, 2100, "Balancete", false, 0, false, false, true, false, 30, 21, false, 0);
  }
  // Appends n pages and goes on from the current numPaginas, which must be raised before AddPage.
  // The mark in the second text line tells the tests which page they have read.
  void adiciona(int n) {
    for (int i = 0; i < n; ++i) {
      ++spool->numPaginas;
      const std::string marca = "pagina " + std::to_string(spool->numPaginas);
      spool->figura = figuraCom(marca);
      spool->linhasTexto = {"PRIMEIRA LINHA TEXTO", marca};
      spool->AddPage();
    }
  }

  PastaAtual pasta;
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::unique_ptr<QWRPrinter> spool;
};

TEST_F(QWRPrinterGui, EmptySpoolIsHeaderAndTerminalRecord) {
  const auto b = spool->conteudo();
  // 416 bytes of header and one 40-byte record make 456.
  ASSERT_EQ(b.size(), 456u);
  EXPECT_EQ(i32(b, 0), 2794);
  EXPECT_EQ(i32(b, 4), 2100);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), "Balancete");
  // Bytes 216 to 219 hold four flags in argument order, and SetUp passes true for the third.
  EXPECT_EQ(b[218], 1);
  for (std::size_t i = 416; i < 456; ++i) EXPECT_EQ(b[i], 0) << i;
  // Leftover contents are put in first, to show that GetPage on a spool without pages clears them.
  spool->figura = {1, 2, 3};
  spool->linhasTexto = {"x"};
  spool->GetPage(3);
  EXPECT_TRUE(spool->figura.empty());
  EXPECT_TRUE(spool->linhasTexto.empty());
  EXPECT_EQ(fs::path(spool->nomeArquivo()).parent_path(), pasta.path());
}

TEST_F(QWRPrinterGui, ThreePagesAreChainedBothWays) {
  adiciona(3);
  const auto b = spool->conteudo();
  // A record holds its page number at +0, the previous record's offset at +4 and the next one's at
  // +8. The first record follows the header at 416, and each later offset is found through the one
  // before it.
  const int64_t r1 = 416, e1 = i32(b, r1 + 8), e2 = i32(b, e1 + 8), e3 = i32(b, e2 + 8);
  EXPECT_EQ(i32(b, r1), 1);
  EXPECT_EQ(i32(b, e1), 2);
  EXPECT_EQ(i32(b, e2), 3);
  // A previous offset of 0 marks the start of the chain.
  EXPECT_EQ(i32(b, r1 + 4), 0);
  EXPECT_EQ(i32(b, e1 + 4), r1);
  EXPECT_EQ(i32(b, e2 + 4), e1);
  // The terminal record closes the file and points back to the last page.
  EXPECT_EQ(e3, static_cast<int64_t>(b.size()) - 40);
  EXPECT_EQ(i32(b, e3), 0);
  EXPECT_EQ(i32(b, e3 + 4), e2);
  EXPECT_EQ(i32(b, e3 + 8), 0);
  // Page: picture, text lines, 20,000 zero bytes.
  const auto fig = figuraCom("pagina 1");
  const std::string texto = "PRIMEIRA LINHA TEXTO\r\npagina 1\r\n";
  // The field at +12 is where the picture ends and the text begins, counted from the start of the
  // file; the one at +16 is the length of the text.
  EXPECT_EQ(i32(b, r1 + 12), r1 + 40 + static_cast<int64_t>(fig.size()));
  EXPECT_EQ(i32(b, r1 + 16), static_cast<int32_t>(texto.size()));
  EXPECT_EQ(e1, r1 + 40 + static_cast<int64_t>(fig.size() + texto.size()) + 20000);
  EXPECT_TRUE(std::equal(fig.begin(), fig.end(), b.begin() + r1 + 40));

  spool->GetPage(2);  // from the terminal record, back twice
  EXPECT_EQ(spool->linhasTexto, (std::vector<std::string>{"PRIMEIRA LINHA TEXTO", "pagina 2"}));
  EXPECT_EQ(spool->figura, figuraCom("pagina 2"));
  // The picture starts right after the 40-byte record, so reading page 2 leaves posicaoFigura at
  // e1 + 40 and the next record at e2.
  EXPECT_EQ(spool->posicaoFigura, e1 + 40);
  EXPECT_EQ(spool->posicaoProximoRegistro, e2);
}

TEST_F(QWRPrinterGui, PageNumbersAreClamped) {
  adiciona(3);
  // Numbers below 1 give the first page and numbers past the end give the last. The order of the
  // cases also makes GetPage walk the chain both forwards and backwards.
  const struct {
    int pedida;
    const char* lida;
  } casos[] = {{0, "pagina 1"}, {-5, "pagina 1"}, {99, "pagina 3"}, {2, "pagina 2"}, {3, "pagina 3"}, {1, "pagina 1"}};
  for (const auto& c : casos) {
    spool->GetPage(c.pedida);
    ASSERT_EQ(spool->linhasTexto.size(), 2u);
    EXPECT_EQ(spool->linhasTexto[1], c.lida) << c.pedida;
  }
}

TEST_F(QWRPrinterGui, ABrokenChainEndsTheWalkWithTheError) {
  adiciona(3);
  const auto b = spool->conteudo();
  const int64_t e1 = i32(b, 416 + 8);
  grava(spool->nomeArquivo(), e1, 7);  // page 2's record claims another number
  // Page 3 is one step back from the terminal record, so this read does not touch the damaged
  // record. The step to page 2 then finds 7 where 2 is expected.
  spool->GetPage(3);
  EXPECT_EQ(erroDe([&] { spool->GetPage(2); }), "Erro no stream buscando p\u00e1gina(2) do relat\u00f3rio.");
  EXPECT_EQ(spool->linhasTexto[1], "pagina 3") << "the current page stays";
}

TEST_F(QWRPrinterGui, TitleIsCutTo200BytesBeforeTheModeByte) {
  spool->GravaHeaderFile(2794, 2100, std::string(250, 'T'), true, 1, true, true, false, true, 50, 40, true, 635);
  const auto b = spool->conteudo();
  // The title starts at byte 8, so its 200 bytes fill 8 to 207, byte 208 is its terminating zero
  // and the mode byte follows at 209.
  EXPECT_EQ(b[207], 'T');
  EXPECT_EQ(b[208], 0);
  EXPECT_EQ(b[209], 1);
  EXPECT_EQ(i32(b, 212), 1);
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 216, b.begin() + 220)), (std::vector<uint8_t>{1, 1, 0, 1}));
  EXPECT_EQ(plat::readLE<int16_t>(b.data() + 220), 50);
  EXPECT_EQ(plat::readLE<int16_t>(b.data() + 222), 40);
  EXPECT_EQ(b[224], 1);
  EXPECT_EQ(plat::readLE<int16_t>(b.data() + 226), 635);
  for (std::size_t i = 228; i < 416; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST_F(QWRPrinterGui, PagesAfterAPageTotalLabelKeepMoreRoom) {
  adiciona(1);
  // The flag acts on pages added from now on: page 1 keeps its 20,000 bytes of room and pages 2
  // and 3 get 60,000.
  spool->preenchimentoGrande = true;
  adiciona(2);
  const auto b = spool->conteudo();
  const int64_t r[4] = {416, i32(b, 416 + 8), i32(b, i32(b, 416 + 8) + 8), 0};
  for (int p = 0; p < 3; ++p) {
    // The end of the text is its start offset, at +12, plus its length, at +16; what lies between
    // there and the next record is the room.
    const int64_t fimTexto = i32(b, r[p] + 12) + i32(b, r[p] + 16);
    const int64_t proximo = i32(b, r[p] + 8);
    EXPECT_EQ(proximo - fimTexto, p == 0 ? 20000 : 60000) << p;
    // An ASSERT stops at the first byte that is not zero instead of reporting thousands of them.
    for (int64_t i = fimTexto; i < proximo; ++i) ASSERT_EQ(b[i], 0);
  }
}

TEST_F(QWRPrinterGui, ReadingTheHeaderGivesItToTheReport) {
  // The paper must be tpDefinido for the margins in the file to be taken over, since the standard
  // paper ignores given values.
  rep->Paper().SetPaperSize(tpDefinido);
  spool->GravaHeaderFile(2794, 2159, "Folha de pagamento", true, 0, true, true, true, true, 50, 40, false, 0);
  adiciona(2);
  rep->SetPermiteModoTexto(true);
  // Title and counts are cleared so that the values checked below can come from the file alone.
  rep->SetTitulo("");
  AcessoRelatorio::contaPaginas(*rep) = 0;
  spool->numPaginas = 0;
  spool->LeHeaderFile();
  EXPECT_EQ(rep->Paper().MargemLeft(), 50);
  EXPECT_EQ(rep->Paper().MargemRight(), 40);
  EXPECT_TRUE(rep->PrinterSettings.PermiteFrenteVerso());
  EXPECT_TRUE(rep->PrinterSettings.FrenteVerso());
  EXPECT_TRUE(rep->ModoTexto());
  EXPECT_EQ(rep->Titulo(), "Folha de pagamento");
  EXPECT_EQ(spool->numPaginas, 2);
  EXPECT_EQ(rep->ContaPaginas(), 2);
  // Tenths of a millimetre become pixels at 96 to the inch: 2794 / 254 is 11 inches, or 1056, and
  // 2159 / 254 is 8.5 inches, or 816.
  EXPECT_EQ(spool->alturaTela, 1056);
  EXPECT_EQ(spool->larguraTela, 816);
  spool->GetPage(2);  // the stream stands on the first record
  EXPECT_EQ(spool->linhasTexto[1], "pagina 2");
}

TEST_F(QWRPrinterGui, APageBeyondTheOffsetsReachIsRefused) {
  // A sparse spool just short of 2 GiB whose end is a terminal record.
  ASSERT_EQ(::truncate(spool->nomeArquivo().c_str(), INT32_MAX - 15000), 0);
  spool->figura = figuraCom("x");
  ++spool->numPaginas;
  // Offsets are signed 32-bit values. The padding of a page alone takes 20,000 bytes and 15,000
  // are left below the limit.
  EXPECT_EQ(erroDe([&] { spool->AddPage(); }),
            "QWErroFinalRelat\u00f3rio excede o tamanho m\u00e1ximo do arquivo de p\u00e1ginas.");
  // The refusal comes before anything is written, so the file keeps its size.
  EXPECT_EQ(fs::file_size(spool->nomeArquivo()), static_cast<uintmax_t>(INT32_MAX - 15000));
}

TEST_F(QWRPrinterGui, AddPageMemoryRenumbersIntoAnotherImage) {
  std::vector<uint8_t> copia = spool->conteudo();
  spool->linhasTexto = {"PRIMEIRA LINHA TEXTO", "copia"};
  spool->figura.clear();
  // The page goes into the given byte image with number 1, and the image grows. Its new terminal
  // record points back to 416, where the page was put.
  spool->AddPageMemory(copia, 1);
  EXPECT_EQ(i32(copia, 416), 1);
  EXPECT_EQ(i32(copia, static_cast<int64_t>(copia.size()) - 40 + 4), 416);
  EXPECT_EQ(spool->conteudo().size(), 456u) << "the spool itself is unchanged";
  // 2794 is 11 inches, and 66 lines over that height make 6 lines to the inch.
  EXPECT_EQ(QWRPrinter::NumLinhasTexto(2794), 66);
}

TEST_F(QWRPrinterGui, TempNamesAreUniqueAndTheSpoolGoesWithItsReport) {
  const std::string a = QWRPrinter::NomeArqTemp("QWRX");
  const std::string b = QWRPrinter::NomeArqTemp("QWRX");
  EXPECT_NE(a, b);
  const std::string nome = fs::path(a).filename().string();
  // Three letters, four hexadecimal digits and the extension make 11 characters; the prefix QWRX
  // is cut to QWR.
  ASSERT_EQ(nome.size(), 11u);
  EXPECT_EQ(nome.substr(0, 3), "QWR");
  EXPECT_EQ(nome.substr(7), ".TMP");
  EXPECT_EQ(nome.find_first_not_of("0123456789ABCDEF", 3), 7u);
  EXPECT_TRUE(fs::exists(spool->nomeArquivo())) << "a live spool survives the clean-up";
  // The name is copied because the spool object is gone when the file is looked for.
  const std::string arquivo = spool->nomeArquivo();
  spool.reset();
  EXPECT_FALSE(fs::exists(arquivo));
}

// Real processes are needed here: a and b stay alive holding their spools while c asks for a name,
// which sets off the clean-up in the same folder.
TEST(QWRPrinterProc, CleanUpLeavesTheSpoolsOtherProcessesHold) {
  PastaAtual pasta;
  // Both leftovers are removed whatever their case, while OUTRO.TMP does not match the spool names
  // and stays.
  for (const char* velho : {"QWR1234.TMP", "qwx9.tmp"}) std::ofstream(pasta.path() / velho) << "x";
  std::ofstream(pasta.path() / "OUTRO.TMP") << "x";
  vorn_test::HelperProcess a(VORN_AJUDANTE_SPOOL), b(VORN_AJUDANTE_SPOOL), c(VORN_AJUDANTE_SPOOL);
  const std::string spoolA = a.send("cria");
  const std::string spoolB = b.send("cria");
  ASSERT_TRUE(fs::exists(spoolA)) << spoolA;
  ASSERT_TRUE(fs::exists(spoolB)) << spoolB;
  const std::string novo = c.send("nome");
  // Asking for a name also creates the file, so the name is already taken on disk.
  EXPECT_TRUE(fs::exists(novo)) << novo;
  EXPECT_FALSE(fs::exists(pasta.path() / "QWR1234.TMP"));
  EXPECT_FALSE(fs::exists(pasta.path() / "qwx9.tmp"));
  EXPECT_TRUE(fs::exists(pasta.path() / "OUTRO.TMP"));
  EXPECT_TRUE(fs::exists(spoolA));
  EXPECT_TRUE(fs::exists(spoolB));
}

}  // namespace
