#include <fcntl.h>
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "tools/pdftext/Conversor.h"
#include "tools/pdftext/tests/PdfDeTeste.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ler(const std::string& caminho) { return vorn_test::readText(caminho); }

std::vector<std::string> arquivosDa(const vorn_test::TempDir& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta.path())) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Pages of a written PDF, each page's text as poppler reads it (UTF-8).
std::vector<std::string> paginasDe(const std::string& caminho) {
  std::unique_ptr<poppler::document> d(poppler::document::load_from_file(caminho));
  if (!d) return {"<ilegível>"};
  std::vector<std::string> textos;
  for (int i = 0; i < d->pages(); ++i) {
    std::unique_ptr<poppler::page> p(d->create_page(i));
    const auto t = p->text().to_utf8();
    textos.emplace_back(t.begin(), t.end());
  }
  return textos;
}

PdfDeTeste relatorioDeTresPaginas() {
  return PdfDeTeste{{{"Relatório de Ação", "Página 1 de 3"},
                     {"Segunda página (cópia)", "Preço: R$ 1.234,56"},
                     {"Fim do relatório", "São Paulo, 16 de dezembro"}}};
}

const std::vector<std::string> kTextosEsperados = {
    "Relat?rio de A??o\r\nP?gina 1 de 3\r\n",
    "Segunda p?gina (c?pia)\r\nPre?o: R$ 1.234,56\r\n",
    "Fim do relat?rio\r\nS?o Paulo, 16 de dezembro\r\n",
};

// Checks the six files of the three-page report written under base.
void confereTresPaginas(const std::string& base) {
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const std::string prefixo = base + "." + std::to_string(i);
    EXPECT_EQ(ler(prefixo + ".txt"), kTextosEsperados[i - 1]);
    const std::vector<std::string> paginas = paginasDe(prefixo + ".pdf");
    ASSERT_EQ(paginas.size(), 1u);
    EXPECT_EQ(textoAscii(paginas[0].substr(0, paginas[0].find('\f'))), kTextosEsperados[i - 1]);
  }
}

// A PDF, written by qpdf with its streams compressed, whose `paginas` pages
// all draw one content stream of `operacoes` text operations, or (through
// a form) a stream that draws one form of those operations `usos` times.
void gravarPaginasCompartilhadas(const std::string& caminho, int paginas, int operacoes, int usos = 0) {
  QPDF pdf;
  pdf.emptyPDF();
  std::string texto = "BT /F1 12 Tf 72 720 Td\n";
  for (int i = 0; i < operacoes; ++i) texto += "(a) Tj\n";
  texto += "ET\n";
  QPDFObjectHandle recursos = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
  recursos.getKey("/Font").replaceKey(
      "/F1", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
  QPDFObjectHandle conteudo = QPDFObjectHandle::newStream(&pdf, texto);
  if (usos > 0) {
    QPDFObjectHandle forma = conteudo;
    forma.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>"));
    recursos.getKey("/XObject").replaceKey("/X1", forma);
    std::string desenha;
    for (int i = 0; i < usos; ++i) desenha += "/X1 Do\n";
    conteudo = QPDFObjectHandle::newStream(&pdf, desenha);
  }
  QPDFPageDocumentHelper ajudante(pdf);
  for (int i = 0; i < paginas; ++i) {
    QPDFObjectHandle pagina =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    pagina.replaceKey("/Contents", conteudo);
    pagina.replaceKey("/Resources", recursos);
    ajudante.addPage(QPDFPageObjectHelper(pagina), false);
  }
  QPDFWriter escritor(pdf, caminho.c_str());
  escritor.write();
}

std::string mensagemDe(const std::string& arquivo) {
  try {
    converterPdf(arquivo);
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "<sem erro>";
}

TEST(ExtratorTextoPdf, NomeSemExtensaoTiraSoAUltimaExtensao) {
  const struct {
    const char* arquivo;
    const char* base;
  } casos[] = {
      {"relatorio.final.pdf", "relatorio.final"},
      {"/tmp/nota.PDF", "/tmp/nota"},
      {"/tmp/pasta.v2/nota", "/tmp/pasta.v2/nota"},
      {"nota", "nota"},
      {"./nota.pdf", "./nota"},
  };
  for (const auto& c : casos) EXPECT_EQ(nomeSemExtensao(c.arquivo), c.base) << c.arquivo;
}

TEST(ExtratorTextoPdf, TextoAsciiTrocaAcentosEFechaLinhasComCrLf) {
  const struct {
    const char* utf8;
    const char* ascii;
  } casos[] = {
      {"", ""},
      {"abc", "abc\r\n"},
      {"ação", "a??o\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb", "a\r\nb\r\n"},
      {"a\n\nb\n", "a\r\n\r\nb\r\n"},
      {"\n", "\r\n"},
      {"\r\r\n", "\r\n\r\n"},
      {"\xF0\x9F\x98\x80x\tﬁ€", "?x\t??\r\n"},  // one '?' per character, never per byte
  };
  for (const auto& c : casos) EXPECT_EQ(textoAscii(c.utf8), c.ascii) << c.utf8;
}

TEST(ExtratorTextoPdf, TresPaginasDaoUmPdfEUmTextoPorPagina) {
  vorn_test::TempDir pasta("pdftext");
  const PdfDeTeste pdf = relatorioDeTresPaginas();
  pdf.gravar(pasta / "nota.pdf");

  converterPdf(pasta / "nota.pdf");

  EXPECT_EQ(arquivosDa(pasta), (std::vector<std::string>{"nota.1.pdf", "nota.1.txt", "nota.2.pdf", "nota.2.txt",
                                                         "nota.3.pdf", "nota.3.txt", "nota.pdf"}));
  confereTresPaginas(pasta / "nota");
  EXPECT_EQ(ler(pasta / "nota.pdf"), pdf.bytes());
}

TEST(ExtratorTextoPdf, PaginaSeparadaLevaOsAtributosHerdados) {
  vorn_test::TempDir pasta("pdftext");
  PdfDeTeste pdf = relatorioDeTresPaginas();
  pdf.atributosHerdados = true;
  pdf.gravar(pasta / "nota.pdf");

  converterPdf(pasta / "nota.pdf");

  confereTresPaginas(pasta / "nota");
}

TEST(ExtratorTextoPdf, ArquivosExistentesSaoSubstituidos) {
  vorn_test::TempDir pasta("pdftext");
  relatorioDeTresPaginas().gravar(pasta / "nota.pdf");
  std::ofstream(pasta / "nota.2.txt") << std::string(5000, 'x');
  std::ofstream(pasta / "nota.3.pdf") << std::string(50000, 'y');

  converterPdf(pasta / "nota.pdf");

  confereTresPaginas(pasta / "nota");
}

TEST(ExtratorTextoPdf, FalhaDeGravacaoParaNaPaginaEGuardaAsAnteriores) {
  vorn_test::TempDir pasta("pdftext");
  relatorioDeTresPaginas().gravar(pasta / "nota.pdf");
  fs::create_directory(pasta / "nota.2.txt");

  EXPECT_EQ(mensagemDe(pasta / "nota.pdf"), "Não foi possível gravar o arquivo " + (pasta / "nota.2.txt"));

  EXPECT_EQ(arquivosDa(pasta),
            (std::vector<std::string>{"nota.1.pdf", "nota.1.txt", "nota.2.pdf", "nota.2.txt", "nota.pdf"}));
  EXPECT_EQ(ler(pasta / "nota.1.txt"), kTextosEsperados[0]);
}

TEST(ExtratorTextoPdf, DocumentoSemPaginasNaoGravaNada) {
  vorn_test::TempDir pasta("pdftext");
  PdfDeTeste{}.gravar(pasta / "vazio.pdf");

  converterPdf(pasta / "vazio.pdf");

  EXPECT_EQ(arquivosDa(pasta), std::vector<std::string>{"vazio.pdf"});
}

TEST(ExtratorTextoPdf, PaginaSemTextoDaArquivoVazio) {
  vorn_test::TempDir pasta("pdftext");
  PdfDeTeste{{{}}}.gravar(pasta / "branco.pdf");

  converterPdf(pasta / "branco.pdf");

  EXPECT_EQ(ler(pasta / "branco.1.txt"), "");
  EXPECT_EQ(paginasDe(pasta / "branco.1.pdf").size(), 1u);
}

TEST(ExtratorTextoPdf, ArquivosQueNaoAbremDaoAMensagemENenhumArquivo) {
  vorn_test::TempDir pasta("pdftext");
  std::ofstream(pasta / "lixo.pdf") << "%PDF-1.4\nisto não é um PDF\n";
  std::ofstream(pasta / "texto.pdf") << "uma nota fiscal qualquer\n";
  const std::string completo = relatorioDeTresPaginas().bytes();
  std::ofstream(pasta / "cortado.pdf") << completo.substr(0, 40);
  relatorioDeTresPaginas().gravar(pasta / "aberto.pdf");
  gravarComSenha(pasta / "aberto.pdf", pasta / "senha.pdf", "segredo");
  fs::remove(pasta / "aberto.pdf");
  fs::create_directory(pasta / "pasta.pdf");

  const struct {
    const char* nome;
    const char* mensagem;
  } casos[] = {
      {"lixo.pdf", "Arquivo PDF inválido ou danificado: "},
      {"texto.pdf", "Arquivo PDF inválido ou danificado: "},
      {"cortado.pdf", "Arquivo PDF inválido ou danificado: "},
      {"senha.pdf", "Arquivo PDF protegido por senha: "},
      {"falta.pdf", "Arquivo não encontrado: "},
      {"pasta.pdf", "Arquivo não encontrado: "},
  };
  for (const auto& c : casos) EXPECT_EQ(mensagemDe(pasta / c.nome), c.mensagem + (pasta / c.nome)) << c.nome;
  EXPECT_EQ(arquivosDa(pasta),
            (std::vector<std::string>{"cortado.pdf", "lixo.pdf", "pasta.pdf", "senha.pdf", "texto.pdf"}));
}

// 100,000 pages sharing one content stream would have taken minutes and
// written 200,000 files, 1,000 pages sharing one compressed stream of
// 200,000 text operations nearly three minutes: a document past its pages
// or its text operations is refused before a file is written. Pages that
// share a stream within the budget convert.
TEST(ExtratorTextoPdf, DocumentoAlemDoLimiteDePaginasOuDeTextoERecusadoSemGravarNada) {
  vorn_test::TempDir pasta("pdftext");
  const std::string texto =
      "Arquivo PDF com texto demais para converter (mais de 2000000 opera\u00e7\u00f5es de texto): ";
  const struct {
    const char* nome;
    int paginas, operacoes, usos;
    std::string mensagem;  // empty: converted
  } casos[] = {
      {"paginas.pdf", 5001, 1, 0, "Arquivo PDF com p\u00e1ginas demais para converter (5001, o limite \u00e9 5000): "},
      {"contagem-falsa.pdf", 5001, 1, 0,
       "Arquivo PDF com p\u00e1ginas demais para converter (5001, o limite \u00e9 5000): "},
      {"fluxo.pdf", 5, 400001, 0, texto},
      {"forma.pdf", 10, 1, 200001, texto},
      {"partilhado.pdf", 3, 10, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    gravarPaginasCompartilhadas(pasta / c.nome, c.paginas, c.operacoes, c.usos);
    if (std::string_view(c.nome) == "contagem-falsa.pdf") {
      // The page tree declares one page: the pages are counted as walked.
      std::string bytes = ler(pasta / c.nome);
      const std::size_t at = bytes.find("/Count 5001");
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at, 11, "/Count 1   ");
      std::ofstream(pasta / c.nome, std::ios::binary) << bytes;
    }
    if (c.mensagem.empty()) {
      EXPECT_EQ(mensagemDe(pasta / c.nome), "<sem erro>");
      EXPECT_EQ(ler(pasta / "partilhado.3.txt"), std::string(10, 'a') + "\r\n");
    } else {
      EXPECT_EQ(mensagemDe(pasta / c.nome), c.mensagem + (pasta / c.nome));
      EXPECT_EQ(arquivosDa(pasta).size(), 1u);
    }
    for (const auto& e : fs::directory_iterator(pasta.path())) fs::remove(e.path());
  }
}

// The program itself, run as the user runs it.
struct Execucao {
  int status = -1;
  std::string saida;
  std::string erros;
};

Execucao executar(const std::vector<std::string>& argumentos, const vorn_test::TempDir& pasta) {
  const std::string saida = pasta / ".saida";
  const std::string erros = pasta / ".erros";
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.path().c_str());
  std::vector<std::string> args{EXTRATOR_TEXTO_PDF};
  args.insert(args.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, EXTRATOR_TEXTO_PDF, &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  Execucao r;
  if (rc != 0) return r;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.saida = ler(saida);
  r.erros = ler(erros);
  fs::remove(saida);
  fs::remove(erros);
  return r;
}

TEST(ExtratorTextoPdfProc, RelatorioFinalDaSeisArquivosComNomesSoSemAUltimaExtensao) {
  vorn_test::TempDir pasta("pdftext");
  relatorioDeTresPaginas().gravar(pasta / "relatorio.final.pdf");

  const Execucao r = executar({"relatorio.final.pdf"}, pasta);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.erros, "");
  EXPECT_EQ(arquivosDa(pasta),
            (std::vector<std::string>{"relatorio.final.1.pdf", "relatorio.final.1.txt", "relatorio.final.2.pdf",
                                      "relatorio.final.2.txt", "relatorio.final.3.pdf", "relatorio.final.3.txt",
                                      "relatorio.final.pdf"}));
  confereTresPaginas(pasta / "relatorio.final");
}

TEST(ExtratorTextoPdfProc, CaminhoCompletoGravaAoLadoDoArquivo) {
  vorn_test::TempDir pasta("pdftext");
  vorn_test::TempDir outra("pdftext");
  fs::create_directory(pasta / "notas.2026");
  relatorioDeTresPaginas().gravar(pasta / "notas.2026/nota");

  const Execucao r = executar({pasta / "notas.2026/nota", "argumento ignorado"}, outra);

  EXPECT_EQ(r.status, 0);
  confereTresPaginas(pasta / "notas.2026/nota");
  EXPECT_TRUE(arquivosDa(outra).empty());
}

TEST(ExtratorTextoPdfProc, ErrosSaemNoStderrComStatusUm) {
  vorn_test::TempDir pasta("pdftext");
  std::ofstream(pasta / "danificado.pdf") << "%PDF-1.4\nlixo\n";
  gravarPaginasCompartilhadas(pasta / "texto.pdf", 5, 400001);

  const struct {
    std::vector<std::string> argumentos;
    std::string erros;
  } casos[] = {
      {{}, "Informe o arquivo PDF a converter.\n"},
      {{""}, "Informe o arquivo PDF a converter.\n"},
      {{"falta.pdf"}, "Arquivo não encontrado: falta.pdf\n"},
      {{"danificado.pdf"}, "Arquivo PDF inválido ou danificado: danificado.pdf\n"},
      {{"texto.pdf"}, "Arquivo PDF com texto demais para converter (mais de 2000000 operações de texto): texto.pdf\n"},
  };
  for (const auto& c : casos) {
    const Execucao r = executar(c.argumentos, pasta);
    EXPECT_EQ(r.status, 1) << c.erros;
    EXPECT_EQ(r.erros, c.erros);
    EXPECT_EQ(r.saida, "");
  }
  EXPECT_EQ(arquivosDa(pasta), (std::vector<std::string>{"danificado.pdf", "texto.pdf"}));
}

}  // namespace
