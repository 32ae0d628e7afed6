// Report files: the writer a name asks for, saving a spool or a range,
// group files, and loading a report file back (damaged ones included).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/base/LittleEndian.h"
#include "platform/dcl/Dcl.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/process/ChildProcess.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::arquivosSemSpools;
using apoioteste::erroDe;
using apoioteste::leArquivo;
using apoioteste::PastaAtual;
namespace fs = std::filesystem;
using Formato = QWReport::FormatoArquivo;

namespace {

const std::string kErroDescompactando = "Erro descompactando arquivo de relat\u00f3rio.";

// The temporary stream is closed at the end of the statement, so the bytes are in the file on
// return. An existing file is truncated, which lets a test reuse one name.
void gravaArquivo(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string comoTexto(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

std::vector<uint8_t> figuraCom(const std::string& texto) {
  static const plat::emf::GdiFontMetrics metricas;
  plat::emf::MetafileCanvas c(793, 1056, metricas);
  c.textOut(10, 10, texto);
  return c.finish();
}

// A report with its own spool of `paginas` pages, page n showing and
// holding the text "pagina n".
struct Relatorio {
  // The header goes into the spool before any page. With paginas at 0 the spool holds no pages,
  // which serves as an empty target for loading a file.
  explicit Relatorio(int paginas, const std::string& titulo = "Balancete") {
    rep = QWReport::criar(&form);
    rep->SetTitulo(titulo);
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    rep->Spool()->GravaHeaderFile(2794, 2100, titulo, false, 0, false, true, true, false, 30, 21, false, 0);
    for (int i = 1; i <= paginas; ++i)
      adiciona(figuraCom("pagina " + std::to_string(i)), "pagina " + std::to_string(i));
  }
  // AddPage stores what the spool holds at that moment, so the page number, picture and text lines
  // are set first. The text goes in the second line because paginas() reads index 1.
  void adiciona(std::vector<uint8_t> figura, const std::string& texto) {
    QWRPrinter& s = *rep->Spool();
    ++s.numPaginas;
    s.figura = std::move(figura);
    s.linhasTexto = {"PRIMEIRA LINHA TEXTO", texto};
    s.AddPage();
  }
  // The text of every page, read through the chain.
  std::vector<std::string> paginas() const {
    // GetPage loads each page into the spool's own fields, so this moves the spool's current page
    // although the method is const. A page with fewer than two text lines makes at() throw.
    std::vector<std::string> r;
    for (int p = 1; p <= rep->Spool()->numPaginas; ++p) {
      rep->Spool()->GetPage(p);
      r.push_back(rep->Spool()->linhasTexto.at(1));
    }
    return r;
  }
  // Declared before rep so that it is destroyed after it, since rep is created with a pointer to
  // this widget.
  QWidget form;
  std::unique_ptr<QWReport> rep;
};

// A report that has only loaded `arquivo`.
std::vector<std::string> paginasDe(const fs::path& arquivo) {
  // The report is local, so its spool file is gone again on return and does not add to the counts
  // of spoolsDaPasta.
  Relatorio r(0, "outro");
  r.rep->ReadFromFile(arquivo.string());
  return r.paginas();
}

// Directory order is unspecified, so callers should compare only the number of names unless they
// sort them.
std::vector<std::string> spoolsDaPasta(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().extension() == ".TMP") r.push_back(e.path().filename().string());
  return r;
}

class QWRArquivoGui : public ::testing::Test {
 protected:
  // Set up before the test body creates a report, so the spools' .TMP files land in this folder,
  // where the tests count them.
  PastaAtual pasta;
};

TEST(QWRArquivo, WriterFollowsTheUpperCasedExtensionComparedExactly) {
  const struct {
    const char* nome;
    Formato formato;
  } casos[] = {
      {"rel.htm", Formato::html},    {"rel.HtM", Formato::html},      {"rel.html", Formato::qwr},
      {"rel.pdf", Formato::pdf},     {"rel.Pdf", Formato::pdf},       {"rel.PDF", Formato::pdf},
      {"rel", Formato::qwr},         {"pasta.pdf/rel", Formato::qwr}, {"rel.txt.qwr", Formato::qwr},
      {"a.b/rel.rtf", Formato::rtf}, {"rel.emf", Formato::emf},       {"rel.csv", Formato::csv},
      {"rel.TXT", Formato::txt},     {"rel.", Formato::qwr},
  };
  // Only the extension of the last path component counts, so "pasta.pdf/rel" has none. A missing,
  // empty or unknown extension gives qwr, and "rel.html" is unknown because HTML is not HTM.
  for (const auto& c : casos) EXPECT_EQ(QWReport::formatoPorNome(c.nome), c.formato) << c.nome;
}

TEST_F(QWRArquivoGui, WholeReportRoundTripsByteForByte) {
  Relatorio r(3);
  QWRPrinter& s = *r.rep->Spool();
  // Saving reads through the whole spool, so the test parks it on page 2 and then checks that the
  // position is put back.
  s.GetPage(2);
  const int64_t posicao = s.posicao();
  const fs::path arq = pasta.path() / "balancete";
  r.rep->SaveToFile(arq.string());
  EXPECT_EQ(s.posicao(), posicao);

  const std::string gravado = leArquivo(arq);
  ASSERT_GE(gravado.size(), 2u);
  // The length 2 is passed because the literal begins with a NUL, which would otherwise end the
  // string at once.
  EXPECT_EQ(gravado.substr(0, 2), std::string("\x00\x06", 2));
  // The file is the spool imploded whole, nothing before or after it.
  std::string expandido;
  ASSERT_EQ(plat::dcl::explode(gravado, expandido), plat::dcl::Status::ok);
  EXPECT_EQ(expandido, comoTexto(s.conteudo()));

  Relatorio outro(1, "outro");
  // A value unlike the expected 30, so that the margin checked below has to come from the load.
  outro.rep->Paper().SetMargemLeft(99);
  outro.rep->ReadFromFile(arq.string());
  EXPECT_EQ(outro.rep->Spool()->conteudo(), s.conteudo());
  EXPECT_EQ(outro.rep->Titulo(), "Balancete");
  EXPECT_EQ(outro.rep->Paper().MargemLeft(), 30);
  EXPECT_TRUE(outro.rep->PrinterSettings.PermiteFrenteVerso());
  EXPECT_EQ(outro.rep->ContaPaginas(), 3);
  EXPECT_EQ(outro.paginas(), (std::vector<std::string>{"pagina 1", "pagina 2", "pagina 3"}));
  // The replaced spool's file went with it.
  EXPECT_EQ(spoolsDaPasta(pasta.path()).size(), 2u);
}

// An independent expander, Debian's dynamite, reads our report file back to
// the spool's exact bytes.
TEST(QWRArquivoProc, DynamiteExpandsOurFileToTheSpool) {
  PastaAtual pasta;
  Relatorio r(3);
  const fs::path arq = pasta.path() / "r.qwr", saida = pasta.path() / "r.spool";
  r.rep->SaveToFile(arq.string());
  plat::SpawnOptions opcoes;
  opcoes.argv = {"dynamite", arq.string(), saida.string()};
  // Captured so that a failing exit code can be reported together with what the tool printed. The
  // test needs the dynamite program to be installed.
  opcoes.output = plat::ChildOutput::Capture;
  auto filho = plat::ChildProcess::spawn(opcoes);
  filho.waitForever();
  ASSERT_EQ(filho.exitCode(), 0) << filho.output();
  EXPECT_EQ(leArquivo(saida), comoTexto(r.rep->Spool()->conteudo()));
}

TEST_F(QWRArquivoGui, RangeIsASpoolOfItsOwnRenumberedFromOne) {
  Relatorio r(10);
  // Both ends are included: 3 to 5 saves three pages.
  r.rep->gravacao.PrimeiraPaginaSalvar = 3;
  r.rep->gravacao.UltimaPaginaSalvar = 5;
  const fs::path arq = pasta.path() / "faixa.qwr";
  r.rep->SaveToFile(arq.string());

  std::string expandido;
  ASSERT_EQ(plat::dcl::explode(leArquivo(arq), expandido), plat::dcl::Status::ok);
  const auto original = r.rep->Spool()->conteudo();
  // The first 416 bytes are the spool's header, which a range takes over unchanged from the full
  // report.
  EXPECT_EQ(expandido.substr(0, 416), comoTexto(original).substr(0, 416));
  // Records numbered 1 to 3 in file order, the first at 416.
  int64_t pos = 416;
  // Each page record holds its number at byte 0 and the offset of the next record at byte 8. The
  // offsets must fit the shorter file, not the spool the pages came from, or this walk would leave
  // the data.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(plat::readLE<int32_t>(expandido.data() + pos), n);
    pos = plat::readLE<int32_t>(expandido.data() + pos + 8);
  }
  // After the third page pos stands on the closing record, whose 40 bytes end the file.
  EXPECT_EQ(pos + 40, static_cast<int64_t>(expandido.size()));

  Relatorio outro(0, "outro");
  outro.rep->ReadFromFile(arq.string());
  EXPECT_EQ(outro.rep->Titulo(), "Balancete");
  // Only the numbering changes: page 1 of the new file still shows the content of page 3.
  EXPECT_EQ(outro.paginas(), (std::vector<std::string>{"pagina 3", "pagina 4", "pagina 5"}));
}

TEST_F(QWRArquivoGui, DamagedFileLeavesTheShownReport) {
  // A good report file to damage: its expanded bytes, changed, imploded again.
  Relatorio fonte(2);
  const std::string bom = comoTexto(fonte.rep->Spool()->conteudo());
  // Overwrites four bytes of the good spool and implodes it again. The result still expands
  // without error, so the damage can only be noticed by checking the spool's own structure.
  auto comInt = [&](std::size_t pos, int32_t v) {
    std::string b = bom;
    plat::writeLE<int32_t>(reinterpret_cast<uint8_t*>(b.data() + pos), v);
    return plat::dcl::implode(b);
  };
  // The closing record takes the last 40 bytes, and its field at byte 4 is the offset of the last
  // page record.
  const std::size_t terminal = bom.size() - 40;
  const int32_t ultimo = plat::readLE<int32_t>(bom.data() + terminal + 4);
  const std::string imploded = plat::dcl::implode(bom);
  // Offsets added to ultimo fall in the last page's record: its number at 0 (7 instead of 2), the
  // next record at 8 (416 is the first page, not the closing record) and the text length at 16.
  // The picture follows the 40-byte record, and an EMF header keeps the file size at byte 48,
  // hence 40 + 48.
  const struct {
    const char* caso;
    std::string bytes;
  } casos[] = {
      {"not imploded", "Relat\xf3rio de teste, n\xe3o compactado"},
      {"cut short", imploded.substr(0, imploded.size() / 2)},
      {"too short for a spool", plat::dcl::implode(bom.substr(0, 300))},
      {"terminal points outside", comInt(terminal + 4, 0x7fff0000)},
      {"terminal points into the header", comInt(terminal + 4, 8)},
      {"page numbers out of order", comInt(static_cast<std::size_t>(ultimo), 7)},
      {"next offset disagrees", comInt(static_cast<std::size_t>(ultimo) + 8, 416)},
      {"text length past the end", comInt(static_cast<std::size_t>(ultimo) + 16, 1 << 30)},
      {"picture length past the end", comInt(static_cast<std::size_t>(ultimo) + 40 + 48, 1 << 30)},
      {"empty", ""},
  };
  Relatorio r(3);
  const auto antes = r.rep->Spool()->conteudo();
  // Kept to compare identity: a refused file must leave the same spool object in place, not an
  // equal copy.
  const QWRPrinter* spoolAntes = r.rep->Spool();
  for (const auto& c : casos) {
    const fs::path arq = pasta.path() / "ruim.qwr";
    gravaArquivo(arq, c.bytes);
    // Every kind of damage gives the same message, whether expanding fails or the spool's
    // structure is wrong.
    EXPECT_EQ(erroDe([&] { r.rep->ReadFromFile(arq.string()); }), kErroDescompactando) << c.caso;
    EXPECT_EQ(r.rep->Spool(), spoolAntes) << c.caso;
    EXPECT_EQ(r.rep->Spool()->conteudo(), antes) << c.caso;
    EXPECT_EQ(r.rep->Titulo(), "Balancete") << c.caso;
    EXPECT_EQ(r.rep->Spool()->numPaginas, 3) << c.caso;
  }
  // The good file still loads: the damage above is all the checks saw.
  const fs::path arq = pasta.path() / "bom.qwr";
  gravaArquivo(arq, imploded);
  EXPECT_EQ(paginasDe(arq), (std::vector<std::string>{"pagina 1", "pagina 2"}));
  // No spool of a refused file stays behind: the two reports' own.
  EXPECT_EQ(spoolsDaPasta(pasta.path()).size(), 2u);
}

TEST_F(QWRArquivoGui, FailedSaveLeavesThePreviousFile) {
  const fs::path arq = pasta.path() / "mensal.qwr";
  Relatorio pequeno(1);
  pequeno.rep->SaveToFile(arq.string());
  const std::string antes = leArquivo(arq);
  // The small file has to stay well below the 8192-byte limit set further down, which only the
  // large report should exceed.
  ASSERT_LT(antes.size(), 4096u);

  // A page of noise does not compress: its file passes the size limit the
  // process is given below, and the write fails half-way.
  Relatorio grande(0);
  std::vector<uint8_t> ruido(60000);
  // The fixed seed gives the same noise on every run.
  std::mt19937 gerador(7);
  for (auto& b : ruido) b = static_cast<uint8_t>(gerador());
  // An EMF header holds the file size at byte 48. Noise there would state a wrong length for the
  // picture.
  plat::writeLE<uint32_t>(ruido.data() + 48, static_cast<uint32_t>(ruido.size()));
  // Must happen before the limit is lowered, because this page of 60000 bytes goes into the
  // spool's file, which the limit would stop as well.
  grande.adiciona(ruido, "ruido");
  {
    rlimit antigo{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antigo), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // an error that SaveToFile can report.
    const auto sinal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = antigo;
    // Only the soft limit is lowered, so the process can raise it again without privileges.
    limite.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    // The limit holds for the whole process, so only the save runs under it. The message is
    // checked after the old limit and signal handler are back.
    const std::string erro = erroDe([&] { grande.rep->SaveToFile(arq.string()); });
    ::setrlimit(RLIMIT_FSIZE, &antigo);
    ::signal(SIGXFSZ, sinal);
    EXPECT_EQ(erro, "Erro gravando arquivo de relat\u00f3rio");
  }
  EXPECT_EQ(leArquivo(arq), antes);
  // Nothing but the target and the reports' spools.
  EXPECT_EQ(arquivosSemSpools(pasta.path()), (std::vector<std::string>{"mensal.qwr"}));
}

TEST_F(QWRArquivoGui, NoSpoolWritesNothing) {
  QWidget form;
  auto rep = QWReport::criar(&form);
  const fs::path arq = pasta.path() / "nada.qwr";
  // A report fresh from criar has no spool. Both ways of saving then return without an error and
  // without creating a file.
  rep->SaveToFile(arq.string());
  rep->SaveToFileInd();
  EXPECT_FALSE(fs::exists(arq));
}

// The list gives one name per page, and neighbouring equal names share a file. X, X, Y puts pages
// 1 and 2 in X and page 3 in Y. With A, B, A page 3 starts A afresh, so A ends up with page 3
// alone. The callback runs once for each file written, so A is reported twice.
TEST_F(QWRArquivoGui, GroupFilesFollowRunsOfEqualNames) {
  const fs::path a = pasta.path() / "A.QWR", b = pasta.path() / "B.QWR", x = pasta.path() / "X",
                 y = pasta.path() / "Y.qwr";
  const struct {
    std::vector<std::string> lista;
    std::vector<std::string> chamadas;
    std::vector<std::pair<fs::path, std::vector<std::string>>> arquivos;
  } casos[] = {
      {{x.string(), x.string(), y.string()},
       {x.string(), y.string()},
       {{x, {"pagina 1", "pagina 2"}}, {y, {"pagina 3"}}}},
      // The same name after another one makes a file that replaces the first.
      {{a.string(), b.string(), a.string()},
       {a.string(), b.string(), a.string()},
       {{b, {"pagina 2"}}, {a, {"pagina 3"}}}},
  };
  for (const auto& c : casos) {
    Relatorio r(3);
    // Larger than the three pages, so a split by this count would give a single file. The names
    // must decide instead, and the value must be unchanged afterwards.
    r.rep->gravacao.PaginasPorArquivo = 5;
    r.rep->gravacao.ListaArquivosGrupo = c.lista;
    std::vector<std::string> chamadas;
    r.rep->gravacao.OnGravaArquivoGrupo = [&](QWReport* rep, const std::string& nome) {
      EXPECT_EQ(rep, r.rep.get());
      chamadas.push_back(nome);
    };
    r.rep->SaveToFileInd();
    EXPECT_EQ(chamadas, c.chamadas);
    for (const auto& [arq, paginas] : c.arquivos) EXPECT_EQ(paginasDe(arq), paginas) << arq;
    EXPECT_EQ(r.rep->gravacao.PaginasPorArquivo, 5);
    // The page range is back at 0 after the group save, so a later SaveToFile is not limited to
    // the last group.
    EXPECT_EQ(r.rep->gravacao.PrimeiraPaginaSalvar, 0);
    EXPECT_EQ(r.rep->gravacao.UltimaPaginaSalvar, 0);
  }
}

TEST_F(QWRArquivoGui, ShortGroupListStopsAfterTheNamedFiles) {
  Relatorio r(3);
  const fs::path a = pasta.path() / "a.qwr";
  r.rep->gravacao.ListaArquivosGrupo = {a.string()};
  // Page 1 is saved under the only name, and page 2 has none, which raises an error. The test
  // fixes no message, only that there is one.
  EXPECT_NE(erroDe([&] { r.rep->SaveToFileInd(); }), "");
  EXPECT_EQ(paginasDe(a), (std::vector<std::string>{"pagina 1"}));
  // The page range must be reset on the error path too.
  EXPECT_EQ(r.rep->gravacao.PrimeiraPaginaSalvar, 0);
}

}  // namespace
