// The report upload against a loopback FTP server and a plain HTTP server:
// the chunks' PDF files (read back with pdfinfo), the companions, the
// events, the gauge, the abort and the end messages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QProgressBar>
#include <cctype>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/Secrets.h"
#include "platform/base/UiHooks.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/testing/FtpTestServer.h"
#include "platform/http/testing/LoopbackSocket.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/report/ConfiguracaoEnvioRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/RelatorioPaginas.h"
#include "qwvcl/report/ui/MedidoresQt.h"

using apoioteste::erroDe;
using apoioteste::PastaAtual;
using relatoriopaginas::campo;
using relatoriopaginas::leArquivo;
using relatoriopaginas::Relatorio;
using relatoriopaginas::saidaDe;
namespace fs = std::filesystem;

namespace {

// The upload service's two settings, the others empty.
ConfiguracaoEnvioRelatorio servicoEnvio(const std::string& site) {
  ConfiguracaoEnvioRelatorio c;
  // A host text that contains this name sends the upload to the service; the FTP tests pass the
  // address of their own server instead.
  c.hostFtpServico = "servico.exemplo";
  c.siteServico = site;
  return c;
}

// These two endings are shown to the user as messages, while the two errors below are raised and
// compared through erroDe.
const std::string kSucesso = "Procedimento Conclu\u00eddo com Sucesso.";
const std::string kAbortado = "Procedimento Abortado, mas grava\u00e7\u00f5es conclu\u00eddas permanecer\u00e3o.";
const std::string kErroFtp =
    "N\u00e3o foi poss\u00edvel conectar/copiar para FTP. Opera\u00e7\u00e3o ser\u00e1 abortada, mas arquivos j\u00e1 "
    "copiados permanecer\u00e3o.";
const std::string kErroServico =
    "N\u00e3o foi poss\u00edvel conectar/copiar para Voduzedo QW. Opera\u00e7\u00e3o ser\u00e1 abortada, mas arquivos "
    "j\u00e1 copiados permanecer\u00e3o.";
const std::string kSenhaFtp = "s3nhaFtp!";
const std::string kChave = "ChaveInventadaDeTeste";

// One upload's surroundings: the temporary folder, the C: drive, the
// secrets, the trace folder, the messages and log lines, the FTP server.
class EnvioRelatorioNet : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"tmp", "c/dados", "ftp/rel", "programa/Debug"}) fs::create_directories(pasta.path() / p);
    // Kept as an optional so that TearDown can tell a variable that was unset from one that was
    // empty.
    if (const char* t = ::getenv("TMPDIR")) tmpdirAntes_ = t;
    ::setenv("TMPDIR", (pasta.path() / "tmp").c_str(), 1);
    // Makes C:\dados\rel.xml in a list entry lead to c/dados under the temporary folder.
    plat::PathMapper mapa;
    mapa.mapDrive('C', pasta.path() / "c");
    plat::PathMapper::setGlobal(mapa);
    // The path is set before the key is put, so the key lands in the temporary secrets file.
    plat::secrets::setPath(pasta.path() / "secrets.conf");
    plat::secrets::put(kSegredoChaveEnvio, kChave);
    ConfiguracaoInternet internet;
    internet.pastaPrograma = pasta.path() / "programa";
    configurarInternet(internet);
    configurarEnvioRelatorio(servicoEnvio(""));
    // Answers at once, so an upload does not stop at a dialog, and keeps the text for the test.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& m) {
      mensagens.push_back(m.text);
      return plat::ui::Ok;
    });
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log += l + "\n"; });
    std::ofstream(pasta.path() / "c/dados/rel.xml", std::ios::binary) << "<xml>companheiro</xml>";
  }
  // The handlers hold a pointer to this fixture, so they must be taken out before it is destroyed.
  void TearDown() override {
    plat::ui::setMessageHandler({});
    plat::ui::setLogSink({});
    configurarEnvioRelatorio(std::nullopt);
    if (tmpdirAntes_)
      ::setenv("TMPDIR", tmpdirAntes_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  // Uploads r to `host` and the folder, counting pauses; the abort flag is
  // set at the pause numbered abortaEm (0: never).
  std::string envia(Relatorio& r, const std::string& host, const std::string& pastaRemota, int abortaEm = 0,
                    const std::string& senha = kSenhaFtp) {
    // aoEvento runs inside the upload, which lets a test change the server's folders between two
    // chunks.
    r.rep->envioFTP.OnEnviaArquivoFTP = [this](QWReport*, const std::string& nome) {
      eventos.push_back(nome);
      if (aoEvento) aoEvento();
    };
    int pausas = 0;
    bool aborta = false;
    // The flag changes while SaveToFTPInd is running, as a user's click would do it. Counting
    // starts at 1, so the default 0 matches no pause.
    r.rep->envioFTP.PausaPaginaFTP = [&] {
      if (++pausas == abortaEm) aborta = true;
    };
    const std::string erro = erroDe([&] { r.rep->SaveToFTPInd(host, pastaRemota, "conta", senha, &medidor, aborta); });
    // Nothing of the credentials in a log line or a trace file, and the
    // temporary PDF is gone.
    std::string rastros = log;
    // These checks follow every upload made through envia, the failed and aborted ones too. Traces
    // are looked for in all files below the program folder, at any depth.
    for (const auto& e : fs::recursive_directory_iterator(pasta.path() / "programa"))
      if (e.is_regular_file()) rastros += leArquivo(e.path());
    EXPECT_EQ(rastros.find(kSenhaFtp), std::string::npos);
    EXPECT_EQ(rastros.find(kChave), std::string::npos);
    EXPECT_FALSE(fs::exists(pasta.path() / "tmp/TEMPFTP.QWF"));
    return erro;
  }

  std::string paginasPdf(const fs::path& pdf) { return campo(saidaDe({"pdfinfo", pdf.string()}), "Pages"); }

  // The order of these members matters: raiz and ftp are built from pasta, and medidor holds on to
  // gauge. Being first, pasta is also destroyed last, after the server that uses its folder.
  PastaAtual pasta;
  fs::path raiz = pasta.path() / "ftp";
  // Members are built before SetUp runs, so the comma expression creates the server's root folder
  // here, before the server receives it.
  plat::http::test::FtpServer ftp{(fs::create_directories(pasta.path() / "ftp"), raiz), "conta", kSenhaFtp};
  QProgressBar gauge;
  MedidorBarra medidor{gauge};
  std::vector<std::string> mensagens, eventos;
  std::function<void()> aoEvento;
  std::string log;

 private:
  std::optional<std::string> tmpdirAntes_;
};

// The list has one entry per page, and neighbouring pages with the same name share a PDF: pages 1
// and 2 go to a.pdf, page 3 to b.pdf.
TEST_F(EnvioRelatorioNet, RunsOfEqualNamesBecomeOnePdfEach) {
  // Vertical paper keeps the stored width and height.
  Relatorio r(3, toVertical);
  r.rep->envioFTP.ListaArquivosFTP = {"a.pdf", "a.pdf", "b.pdf"};
  // A stale temporary file is no obstacle.
  std::ofstream(pasta.path() / "tmp/TEMPFTP.QWF") << "velho";
  EXPECT_EQ(envia(r, ftp.host(), "rel"), "");
  EXPECT_EQ(paginasPdf(raiz / "rel/a.pdf"), "2");
  EXPECT_EQ(paginasPdf(raiz / "rel/b.pdf"), "1");
  const std::string info = saidaDe({"pdfinfo", (raiz / "rel/a.pdf").string()});
  // A width of 210 mm is 595.28 points and a height of 279.4 mm is 792 points.
  EXPECT_EQ(campo(info, "Page size").rfind("595.28 x 792 pts", 0), 0u) << info;
  EXPECT_EQ(eventos, (std::vector<std::string>{"a.pdf", "b.pdf"}));
  // The gauge counts the three pages, not the two files.
  EXPECT_EQ(gauge.value(), 3);
  EXPECT_EQ(gauge.maximum(), 3);
  EXPECT_EQ(mensagens, std::vector<std::string>{kSucesso});
  // A relative folder is taken from the login folder each time.
  EXPECT_FALSE(fs::exists(raiz / "rel/rel"));
  // Both files went through a single login.
  EXPECT_EQ(ftp.connections(), 1);
}

// An entry is the PDF's name, the companion's extension, its local path and an optional
// "Eliminar". The remote companion takes the PDF's name with that extension. Deleting raises no
// event, and an empty extension means no companion even when a path is given.
TEST_F(EnvioRelatorioNet, CompanionStoredDeletedOrAbsent) {
  const struct {
    std::string entrada;
    std::vector<std::string> eventos;
    bool xml;  // rel.xml on the server afterwards
  } casos[] = {
      {"rel.pdf;xml;C:\\dados\\rel.xml", {"rel.pdf", "rel.xml"}, true},
      {"rel.pdf;xml;x;Eliminar", {"rel.pdf"}, false},
      {"rel.pdf;;C:\\dados\\rel.xml", {"rel.pdf"}, false},
  };
  for (const auto& c : casos) {
    fs::remove(raiz / "rel/rel.pdf");
    fs::remove(raiz / "rel/rel.xml");
    // Plants an old companion, so that its absence afterwards proves the deletion.
    if (c.entrada.ends_with("Eliminar")) std::ofstream(raiz / "rel/rel.xml") << "antigo";
    eventos.clear();
    mensagens.clear();
    Relatorio r(1);
    r.rep->envioFTP.ListaArquivosFTP = {c.entrada};
    EXPECT_EQ(envia(r, ftp.host(), "/rel"), "") << c.entrada;
    EXPECT_EQ(paginasPdf(raiz / "rel/rel.pdf"), "1") << c.entrada;
    EXPECT_EQ(eventos, c.eventos) << c.entrada;
    EXPECT_EQ(fs::exists(raiz / "rel/rel.xml"), c.xml) << c.entrada;
    if (c.xml) {
      EXPECT_EQ(leArquivo(raiz / "rel/rel.xml"), "<xml>companheiro</xml>");
    }
    EXPECT_EQ(mensagens, std::vector<std::string>{kSucesso}) << c.entrada;
  }
}

// A missing companion does not stop the run: b.pdf is still sent and has its event, and the error
// is raised at the end. A refused login sends nothing. In each case the error takes the place of
// the closing message.
TEST_F(EnvioRelatorioNet, FailuresEndWithTheFtpErrorAfterTheFilesThatWent) {
  const struct {
    const char* caso;
    std::string senha;
    std::vector<std::string> lista;
    std::vector<std::string> eventos;
  } casos[] = {
      // The first chunk's event moves the folder away: the second cannot enter it.
      {"folder gone for the second chunk", kSenhaFtp, {"a.pdf", "b.pdf"}, {"a.pdf"}},
      {"login refused", "errada", {"a.pdf", "b.pdf"}, {}},
      {"companion missing", kSenhaFtp, {"a.pdf;xml;C:\\dados\\nada.xml", "b.pdf"}, {"a.pdf", "b.pdf"}},
  };
  for (const auto& c : casos) {
    // Starts each case from an empty server, since the first one leaves its folder renamed.
    fs::remove_all(raiz);
    fs::create_directories(raiz / "rel");
    eventos.clear();
    mensagens.clear();
    Relatorio r(2);
    r.rep->envioFTP.ListaArquivosFTP = c.lista;
    // Clears the hook of the case before, which would otherwise move the folder again.
    aoEvento = nullptr;
    if (std::string(c.caso).starts_with("folder"))
      aoEvento = [this] {
        if (fs::exists(raiz / "rel")) fs::rename(raiz / "rel", raiz / "rel2");
      };
    const std::string erro = envia(r, ftp.host(), "rel", 0, c.senha);
    EXPECT_EQ(erro, kErroFtp) << c.caso;
    EXPECT_EQ(eventos, c.eventos) << c.caso;
    EXPECT_TRUE(mensagens.empty()) << c.caso;
  }
}

// The pauses count pages. The abort at the second one closes a.pdf with the one page it already
// had, and that part is still sent. The gauge stands at 2 and b.pdf is not started. An abort is no
// error, so envia returns an empty text and a message tells the user.
TEST_F(EnvioRelatorioNet, AbortDuringAPausePartsTheChunkAndStopsTheRun) {
  Relatorio r(4);
  r.rep->envioFTP.ListaArquivosFTP = {"a.pdf", "a.pdf", "a.pdf", "b.pdf"};
  EXPECT_EQ(envia(r, ftp.host(), "rel", 2), "");
  EXPECT_EQ(paginasPdf(raiz / "rel/a.pdf"), "1");
  EXPECT_FALSE(fs::exists(raiz / "rel/b.pdf"));
  EXPECT_EQ(gauge.value(), 2);
  EXPECT_EQ(mensagens, std::vector<std::string>{kAbortado});
}

// The upload service: a loopback HTTP listener answering each request from
// a script and keeping each request's raw head and body. (The server of
// platform/http hands multipart bodies to no handler, so it cannot stand
// in for the service.)
class ServicoEnvio {
 public:
  struct Pedido {
    std::string cabeca, corpo;
    std::string linha() const { return cabeca.substr(0, cabeca.find("\r\n")); }
    // Expects the header in exactly this spelling; 14 is the length of "Content-Type: ".
    std::string tipo() const {
      const std::size_t p = cabeca.find("Content-Type: ");
      return cabeca.substr(p + 14, cabeca.find("\r\n", p) - p - 14);
    }
  };
  // The thread starts in the constructor's body, once all the members it uses exist. At least one
  // answer is needed, because serve() takes the last one when the list runs out.
  explicit ServicoEnvio(std::vector<std::string> respostas) : respostas_(std::move(respostas)) {
    linha_ = std::thread([this] { serve(); });
  }
  // Stopping the listener ends the wait in accept(), without which the join would not return.
  ~ServicoEnvio() {
    escuta_.stop();
    linha_.join();
  }
  std::string site() const { return "http://127.0.0.1:" + std::to_string(escuta_.port()); }
  // Gives a copy made under the lock, as the serving thread may still be adding requests.
  std::vector<Pedido> pedidos() {
    std::lock_guard<std::mutex> l(mutex_);
    return pedidos_;
  }

 private:
  void serve() {
    for (int fd; (fd = escuta_.accept()) >= 0;) {
      std::string dados;
      char b[65536];
      // Adds whatever has arrived to dados; false means the client closed or the read failed, and
      // ends the loops below.
      auto le = [&] {
        const ssize_t k = ::recv(fd, b, sizeof b, 0);
        if (k > 0) dados.append(b, static_cast<std::size_t>(k));
        return k > 0;
      };
      // The head may come in several pieces, so reading goes on until its blank line shows up.
      while (dados.find("\r\n\r\n") == std::string::npos && le()) {
      }
      const std::size_t fimCabeca = dados.find("\r\n\r\n");
      // A connection closed before a whole head arrived does not count as a request.
      if (fimCabeca == std::string::npos) {
        ::close(fd);
        continue;
      }
      // The + 2 keeps the line end of the last header, so linha() and tipo() find one after any
      // header.
      Pedido q{dados.substr(0, fimCabeca + 2), {}};
      // Header names may come in any case. Lowering changes no length, so a position found in the
      // copy is valid in the original, where the number is read.
      std::string minusculo = q.cabeca;
      for (char& c : minusculo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t cl = minusculo.find("content-length:");
      const std::size_t tamanho = cl == std::string::npos ? 0 : std::stoul(q.cabeca.substr(cl + 15));
      // A client that sends this header may hold back the body until it gets the interim answer.
      if (minusculo.find("expect: 100-continue") != std::string::npos)
        (void)!::send(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
      // Part of the body may already have come with the head, so the count runs from the start of
      // dados, with 4 for the blank line.
      while (dados.size() < fimCabeca + 4 + tamanho && le()) {
      }
      q.corpo = dados.substr(fimCabeca + 4, tamanho);
      std::string resposta;
      {
        std::lock_guard<std::mutex> l(mutex_);
        // The index is the number of earlier requests, so it must be read before this one is
        // added. Past the end the last answer repeats: after "Sucesso" and "Falha", a third
        // request would get "Falha" again.
        resposta = respostas_.at(std::min(pedidos_.size(), respostas_.size() - 1));
        // Stored before the answer goes out, so a test finds the request as soon as the upload
        // returns.
        pedidos_.push_back(std::move(q));
      }
      // The status is 200 even for a refusal; the verdict is in the body. Closing fits the loop,
      // which reads one request per connection.
      const std::string r = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(resposta.size()) +
                            "\r\nConnection: close\r\n\r\n" + resposta;
      plat::http::test::sendAll(fd, r);
      ::close(fd);
    }
  }

  std::mutex mutex_;
  std::vector<Pedido> pedidos_;
  std::vector<std::string> respostas_;
  plat::http::test::LoopbackListener escuta_;
  std::thread linha_;
};

// The form's fields in order, each "name=value" (a file's value is its content).
std::vector<std::string> campos(const ServicoEnvio::Pedido& q) {
  const std::string tipo = q.tipo();
  // In the body each delimiter is the boundary with two more dashes in front.
  const std::string fronteira = "--" + tipo.substr(tipo.find("boundary=") + 9);
  const std::string& corpo = q.corpo;
  std::vector<std::string> r;
  for (std::size_t p = corpo.find(fronteira); p != std::string::npos;) {
    const std::size_t n = corpo.find("name=\"", p);
    // A value ends at a line break followed by the delimiter, so line breaks inside a PDF do not
    // cut it. Starting at p + 1 passes over the delimiter the part begins with.
    const std::size_t prox = corpo.find("\r\n" + fronteira, p + 1);
    // After the closing delimiter there is no further name, which ends the loop.
    if (n == std::string::npos || prox == std::string::npos) break;
    const std::string nome = corpo.substr(n + 6, corpo.find('"', n + 6) - n - 6);
    const std::size_t valor = corpo.find("\r\n\r\n", n) + 4;
    r.push_back(nome + "=" + corpo.substr(valor, prox - valor));
    // Skips the line break, so p stands on the next delimiter.
    p = prox + 2;
  }
  return r;
}

// Unlike FTP, where the companion's event carries rel.xml, here the second event repeats the name
// of the PDF. A delete is posted once and raises no event, so that case has two requests and one
// event.
TEST_F(EnvioRelatorioNet, ServiceGetsTheFieldsInOrderAndTheDeleteOnce) {
  const struct {
    std::string entrada;
    std::vector<std::string> respostas;
    std::size_t posts;
    std::vector<std::string> eventos;
  } casos[] = {
      {"rel.pdf;xml;C:\\dados\\rel.xml", {"Sucesso"}, 2, {"rel.pdf", "rel.pdf"}},
      // The delete counts as done whatever it is answered.
      {"rel.pdf;xml;x;Eliminar", {"Sucesso", "Falha"}, 2, {"rel.pdf"}},
  };
  for (const auto& c : casos) {
    ServicoEnvio servico(c.respostas);
    // The site ends in a slash here, yet the request line checked below has a single one before
    // cr.
    configurarEnvioRelatorio(servicoEnvio(servico.site() + "/"));
    eventos.clear();
    mensagens.clear();
    Relatorio r(1);
    r.rep->envioFTP.ListaArquivosFTP = {c.entrada};
    // The service's host name inside a longer host text selects it.
    EXPECT_EQ(envia(r, "ftp.servico.exemplo:21", "ignorada"), "") << c.entrada;
    const auto pedidos = servico.pedidos();
    // Stops the test on a wrong count, because pedidos[0] and pedidos[1] are read next.
    ASSERT_EQ(pedidos.size(), c.posts) << c.entrada;
    for (const auto& q : pedidos) EXPECT_EQ(q.linha(), "POST /cr/recebe_up.php HTTP/1.1");
    const auto pdf = campos(pedidos[0]);
    ASSERT_EQ(pdf.size(), 3u);
    EXPECT_EQ(pdf[0], "senha=" + kChave);
    EXPECT_EQ(pdf[1], "nomeFinal=rel.pdf");
    // Only the start of the file is compared, enough to show that a PDF was sent.
    EXPECT_EQ(pdf[2].rfind("arquivo=%PDF", 0), 0u);
    const auto segundo = campos(pedidos[1]);
    const std::vector<std::string> esperado =
        c.entrada.ends_with("Eliminar")
            ? std::vector<std::string>{"senha=" + kChave, "operacao=eliminar", "nomeFinal=rel.xml"}
            : std::vector<std::string>{"senha=" + kChave, "nomeFinal=rel.xml", "arquivo=<xml>companheiro</xml>"};
    EXPECT_EQ(segundo, esperado);
    EXPECT_EQ(eventos, c.eventos) << c.entrada;
    EXPECT_EQ(mensagens, std::vector<std::string>{kSucesso}) << c.entrada;
  }
}

// The single answer "Erro" is repeated for each request. Three requests are the total for a list
// of two files; no event is raised, and the error comes as an exception, with no message shown.
TEST_F(EnvioRelatorioNet, ServiceRefusingThreeTimesEndsTheRun) {
  ServicoEnvio servico({"Erro"});
  configurarEnvioRelatorio(servicoEnvio(servico.site()));
  Relatorio r(2);
  r.rep->envioFTP.ListaArquivosFTP = {"a.pdf", "b.pdf"};
  EXPECT_EQ(envia(r, "servico.exemplo", ""), kErroServico);
  EXPECT_EQ(servico.pedidos().size(), 3u);
  EXPECT_TRUE(eventos.empty());
  EXPECT_TRUE(mensagens.empty());
}

}  // namespace
