// The e-mail form: its opening from the settings files, the group check, the
// keys, and the sending to a loopback SMTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/base/UiHooks.h"
#include "platform/http/SmtpClient.h"
#include "platform/http/testing/SmtpTestServer.h"
#include "qwvcl/controls/TMensagem.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/ArquivosEMail.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/RelatorioPaginas.h"
#include "qwvcl/report/ui/SendMail.h"

namespace fs = std::filesystem;
using plat::http::testing::SmtpTestServer;
using relatoriopaginas::Relatorio;

namespace {

// Drives the e-mail form as a user would and checks what it shows, stores and sends. executar
// blocks in a modal loop, so a test first sets up a QuandoModal whose timer finds the open window
// and reads, fills or clicks it; the call then gives 1 after a sending and 0 after a cancel or a
// failure. Ambiente comes first in a test, because it points the settings folders and message
// hooks at temporary ones. Group tests also set the global RelatorioEMail, which Ambiente clears
// at the end. Sending tests write the loopback server's port into the settings file before the
// form opens.
const std::string kSenha = "s3gr3d0!Qx";

// Runs acao on every modal window of type T that shows while it lives, from
// inside that window's loop (a sending processes events, so the poll must
// look at the kind of window, not just at any modal one).
template <class T>
class QuandoModal {
 public:
  // Made before the blocking call: the timer first fires once that call runs an event loop. The
  // lambda keeps `this`, which stays valid because the QTimer member makes the object impossible
  // to copy or move.
  explicit QuandoModal(std::function<void(T&)> acao) : acao_(std::move(acao)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
      // A window gets the action a single time, though the timer keeps firing while it is open.
      // Windows are told apart by address.
      if (!w || w == ultimo_) return;
      // Set before the action, not after: a sending processes events, so the timer can fire while
      // acao_ is still running and would otherwise start it a second time.
      ultimo_ = w;
      acao_(*w);
    });
    timer_.start();
  }

 private:
  std::function<void(T&)> acao_;
  QTimer timer_;
  T* ultimo_ = nullptr;
};

// Folders of one test: the main folder "grupo/" beside "SISTEMA/", the
// secondary folder, the spools in the current folder; the message boxes and
// log lines recorded, the group question answered by `respostaGrupo`.
struct Ambiente {
  apoioteste::PastaAtual atual;
  vorn_test::TempDir dados{"email"};
  std::vector<std::string> mensagens, logs;
  bool respostaGrupo = true;

  Ambiente() {
    fs::create_directories(dados.path() / "grupo");
    fs::create_directories(dados.path() / "SISTEMA");
    fs::create_directories(dados.path() / "empresa");
    VARIAVEISGLOBAIS::DiretorioPrincipal = dados / "grupo/";
    VARIAVEISGLOBAIS::DiretorioSecundario = dados / "empresa/";
    VARIAVEISGLOBAIS::NumeroUsuario = 7;
    // The title picks out the group question; other boxes get their default button, so they do not
    // wait for a person. The handler writes into this object, hence the cleanup in the destructor.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      if (r.title == "e-Mail em GRUPO") return respostaGrupo ? plat::ui::Yes : plat::ui::No;
      return r.defaultButton;
    });
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) { logs.push_back(t); });
  }
  // The hooks hold `this` and must go before the members they write to. RelatorioEMail points into
  // a report owned by one test and must not reach the next.
  ~Ambiente() {
    RelatorioEMail = nullptr;
    plat::ui::setMessageHandler({});
    plat::ui::setLogSink({});
  }
  std::string smtp() const { return dados / "SISTEMA/DFNSMTP.QD"; }
  // The order of the lines is the file's format: host, login, sender's address, encoded password,
  // port. The port is the one the running server reports, so this is called again for each new
  // server.
  void servidor(const SmtpTestServer& s, const std::string& usuario) const {
    GravaLinhasEMail(
        smtp(), {"127.0.0.1", usuario, "escritorio@x.test", CodificaSenhaEMail(kSenha), std::to_string(s.porta())});
  }
};

struct Abertura {
  // de and remetente come from two fields that can differ: DFNMAIL.QD can put a plain name such as
  // "Escritório" in the first, while the second takes the address.
  std::string de, para, host, porta, usuario, remetente, senha, mensagemUsuario;
  bool grupo = false;
};

// Opens a form with the values, reads what it shows and cancels it.
Abertura abrir(const std::string& email, const std::string& destinatarios = "", const std::string& chave = "Folha") {
  // Filled by the reader while executar blocks, so it is complete when that call returns.
  Abertura a;
  TSendMail1 f;
  QuandoModal<TSendMail1> leitor([&](TSendMail1& w) {
    a.de = w.edtIdentificacaoRemetente->text().toStdString();
    a.para = w.edtDestinatario->text().toStdString();
    a.host = w.edtDireruzi->text().toStdString();
    a.porta = w.edtPorta->text().toStdString();
    a.usuario = w.edtIdentificacaoUsuario->text().toStdString();
    a.remetente = w.edtRemetente->text().toStdString();
    a.senha = w.edtSenha->text().toStdString();
    a.mensagemUsuario = w.memMensagemUsuario->toPlainText().toStdString();
    a.grupo = w.grupo();
    // The reader acts once per window, so it must also close it, or executar would not return.
    w.btnCancelar->click();
  });
  EXPECT_EQ(f.executar(email, "Ana", destinatarios, "Folha", "Segue", "", false, chave), 0);
  return a;
}

// The bytes of the attachment named `nome` in a received message.
std::string anexo(const std::string& dados, const std::string& nome) {
  const auto id = dados.find("Content-ID: <" + nome + ">");
  if (id == std::string::npos) return {};
  // The body starts after the blank line that ends the part's headers and runs to the next
  // boundary. The slice still opens with those line breaks, which the decoder has to skip. Base64
  // text has no "-", so "\r\n--" cannot match inside the data.
  const auto inicio = dados.find("\r\n\r\n", id);
  return SmtpTestServer::base64(dados.substr(inicio, dados.find("\r\n--", inicio) - inicio));
}

std::string nomeAnexo(const std::string& dados) {
  // 13 is the length of "Content-ID: <". For "Content-ID: <REL0001.QWR>" at p = 0 the ">" is at
  // 24, and 24 - 0 - 13 gives the 11 characters of the name.
  const auto p = dados.find("Content-ID: <");
  return p == std::string::npos ? std::string() : dados.substr(p + 13, dados.find('>', p) - p - 13);
}

}  // namespace

TEST(SendMailGui, OpeningTakesTheSettingsFiles) {
  Ambiente amb;
  // Without DFNSMTP.QD: the port alone.
  Abertura a = abrir("");
  EXPECT_EQ(a.porta, "25");
  EXPECT_EQ(a.host + a.usuario + a.remetente + a.senha, "");

  // The third line and the caller's address compete for the sender: the caller's wins when given,
  // and the file's is used when it is empty.
  GravaLinhasEMail(amb.smtp(), {"smtp.x.test", "login@x.test", "linha3@x.test", "693349234913", "2525"});
  a = abrir("dado@x.test");
  EXPECT_EQ(a.host, "smtp.x.test");
  EXPECT_EQ(a.usuario, "login@x.test");
  EXPECT_EQ(a.remetente, "dado@x.test");
  EXPECT_EQ(a.de, "dado@x.test");
  EXPECT_EQ(a.senha, "abc");
  EXPECT_EQ(a.porta, "2525");
  EXPECT_EQ(abrir("").remetente, "linha3@x.test");

  // A password line that is not in the encoded form shows as empty instead of as raw text, and an
  // empty port line falls back to 25.
  GravaLinhasEMail(amb.smtp(), {"smtp.x.test", "login@x.test", "", "senhasimples", ""});
  a = abrir("");
  EXPECT_EQ(a.senha, "");
  EXPECT_EQ(a.porta, "25");

  // DFNMAIL.QD fills what the caller left empty; one line only: the login.
  GravaLinhasEMail(amb.dados / "empresa/DFNMAIL.QD", {"ultimo@x.test", "Escrit\u00f3rio"});
  a = abrir("");
  EXPECT_EQ(a.para, "ultimo@x.test");
  EXPECT_EQ(a.de, "Escrit\u00f3rio");
  EXPECT_EQ(abrir("", "dado@x.test").para, "dado@x.test");
  GravaLinhasEMail(amb.dados / "empresa/DFNMAIL.QD", {"ultimo@x.test"});
  // The third line of DFNSMTP.QD is still empty here, so the login is the address left to show.
  EXPECT_EQ(abrir("").de, "login@x.test");

  // The user's message of this key, saved with two lines.
  GravaMensagemUsuarioEMail(amb.dados / "SISTEMA/DFNMUS.QD", 7, "Folha", "Linha 1\r\nLinha 2");
  // The key is found whatever its case, and the stored "\r\n" comes back from the text box as
  // "\n". The message belongs to user 7, the number Ambiente sets.
  EXPECT_EQ(abrir("", "", "folha").mensagemUsuario, "Linha 1\nLinha 2");
  EXPECT_EQ(abrir("", "", "Outra").mensagemUsuario, "");
}

TEST(SendMailGui, EnviaEMailOpensTheFormTheApplicationInstalled) {
  Ambiente amb;
  std::string assunto;
  // The test owns no form here, so the reader gets it from the modal window that EnviaEMail opens.
  QuandoModal<TSendMail1> leitor([&](TSendMail1& w) {
    assunto = w.edtAssunto->text().toStdString();
    w.btnCancelar->click();
  });
  EXPECT_EQ(EnviaEMail("a@x.test", "Ana", "b@x.test", "Folha de mar\u00e7o", "Segue", "", false, "Folha"), 0);
  EXPECT_EQ(assunto, "Folha de mar\u00e7o");
}

TEST(SendMailGui, GroupQuestionAndItsCheck) {
  Ambiente amb;
  Relatorio r(12);
  RelatorioEMail = r.rep.get();
  // The report has 12 pages. At 3 pages per e-mail that makes 4 groups, so 4 entries pass and 5
  // fail; at 12 the whole report is one group and 7 entries still pass. Answering No makes the
  // same 5 entries harmless, since the form then opens for a single sending. Zero pages per e-mail
  // is refused once the group is accepted.
  struct Caso {
    int porEMail;
    std::size_t entradas;
    bool resposta, grupo, erro;
  } casos[] = {{3, 4, true, true, false},
               {12, 7, true, true, false},
               {3, 5, false, false, false},
               {3, 5, true, false, true},
               {0, 12, true, false, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.porEMail) + " " + std::to_string(c.entradas));
    r.rep->envioEMail.PaginasPorEMail = c.porEMail;
    r.rep->envioEMail.ListaEMails.assign(c.entradas, "a@x.test");
    amb.respostaGrupo = c.resposta;
    if (c.erro) {
      TSendMail1 f;
      // The error must leave executar before the window shows: no QuandoModal is waiting here to
      // close it. rfind with position 0 tests the start of the text alone.
      const std::string erro = apoioteste::erroDe([&] { f.executar("", "", "para@x.test", "", "", "", false, ""); });
      EXPECT_EQ(erro.rfind("QWErroFinalATEN\u00c7\u00c3O: Gera\u00e7\u00e3o para Enviar", 0), 0u) << erro;
    } else {
      const Abertura a = abrir("", "para@x.test");
      EXPECT_EQ(a.grupo, c.grupo);
      // In a group the addressees come from ListaEMails, so the caller's addressee is dropped from
      // the field.
      EXPECT_EQ(a.para, c.grupo ? "" : "para@x.test");
    }
  }
}

// The sender's line shows what is known of the sender, and no empty "<>".
TEST(SendMailGui, SenderLineShowsOnlyWhatIsKnown) {
  Ambiente amb;
  // The spaces are part of the check: two follow "De:" and one precedes "<", so an empty name
  // leaves three in a row.
  const struct {
    const char *email, *nome, *linha;
  } casos[] = {{"", "", "De:"},
               {"a@x.test", "Ana", "De:  Ana <a@x.test>"},
               {"a@x.test", "", "De:   <a@x.test>"},
               {"", "Ana", "De:  Ana"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    TSendMail1 f;
    std::string visto;
    QuandoModal<TSendMail1> leitor([&](TSendMail1& w) {
      visto = w.Label2->text().toStdString();
      w.btnCancelar->click();
    });
    EXPECT_EQ(f.executar(c.email, c.nome, "b@x.test", "Folha", "", "", false, ""), 0);
    EXPECT_EQ(visto, c.linha);
  }
}

TEST(SendMailGui, EnterMovesBetweenFieldsAndChecksNameTheMissingField) {
  Ambiente amb;
  TSendMail1 f;
  QuandoModal<TSendMail1> acao([&](TSendMail1& w) {
    w.edtDestinatario->setFocus();
    QTest::keyClick(w.edtDestinatario, Qt::Key_Return);
    // focusWidget() of the form is asked, not hasFocus(), because it answers even when the window
    // system has not made the window active.
    EXPECT_EQ(w.focusWidget(), w.edtAssunto);
    QTest::keyClick(w.edtAssunto, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.focusWidget(), w.edtDestinatario);
    w.btnEnviar->click();
  });
  // With no settings file the host is empty. The action never clicks btnCancelar, so the refused
  // sending itself has to end the form with 0.
  EXPECT_EQ(f.executar("a@x.test", "Ana", "b@x.test", "Folha", "", "", false, ""), 0);
  EXPECT_NE(std::find(amb.mensagens.begin(), amb.mensagens.end(), "Informe 'Host'"), amb.mensagens.end());
  EXPECT_FALSE(fs::exists(amb.smtp()));  // refused before anything was written
}

TEST(SendMailNet, OneMessageReachesEveryRecipientWithItsPartsAndTheCallersPriority) {
  Ambiente amb;
  const std::string arquivo = amb.dados / "REL0001.QWR";
  // The length is given because the content starts with a zero byte; without it the string would
  // be empty. The zero also shows that the attachment travels as binary.
  std::ofstream(arquivo, std::ios::binary) << std::string("\x00\x06relatorio", 11);
  std::string oito;
  std::vector<std::string> longos;
  // Eight addresses of 60 characters and seven semicolons make a text of 487 characters, so a cut
  // anywhere would lose or damage a recipient.
  for (int i = 0; i < 8; ++i) {
    longos.push_back("destinatario.com.nome.bem.comprido." + std::to_string(i) + "@escritorio.exemplo.test");
    oito += (i ? ";" : "") + longos.back();
  }
  const std::pair<std::string, std::vector<std::string>> casos[] = {{"a@x.test;b@x.test", {"a@x.test", "b@x.test"}},
                                                                    {oito, longos}};
  for (const auto& [texto, esperado] : casos) {
    // A new server for each case keeps the message count at one per round.
    SmtpTestServer servidor;
    servidor.exigirLogin("ana", kSenha);
    amb.servidor(servidor, "ana");
    TSendMail1 f;
    QuandoModal<TSendMail1> acao([&](TSendMail1& w) {
      w.cbxPrioridade->setChecked(false);  // shown only: the caller's value goes
      w.memMensagemUsuario->setPlainText(QStringLiteral("Nota do usuario"));
      w.btnEnviar->click();
    });
    EXPECT_EQ(
        f.executar("escritorio@x.test", "Escritorio", texto, "Folha", "Mensagem do sistema", arquivo, true, "Folha"),
        1);
    const auto recebidas = servidor.mensagens();
    // Several recipients still mean one message, with all of them in its envelope. ASSERT stops
    // here because the next lines index the first element.
    ASSERT_EQ(recebidas.size(), 1u);
    EXPECT_EQ(recebidas[0].destinatarios, esperado);
    EXPECT_EQ(recebidas[0].usuario, "ana");
    const std::string& d = recebidas[0].dados;
    EXPECT_NE(d.find("\r\nX-Priority: 1"), std::string::npos);
    EXPECT_NE(d.find("Mensagem do sistema\r\n\r\nNota do usuario"), std::string::npos) << d;
    EXPECT_EQ(anexo(d, "REL0001.QWR"), std::string("\x00\x06relatorio", 11));
  }
  // The settings went back to their files; the password encoded, never in a
  // log line.
  EXPECT_EQ(LeLinhasEMail(amb.smtp())->at(3), CodificaSenhaEMail(kSenha));
  EXPECT_EQ(LeMensagemUsuarioEMail(amb.dados / "SISTEMA/DFNMUS.QD", 7, "Folha"), "Nota do usuario");
  EXPECT_FALSE(fs::exists(amb.dados / "empresa/DFNMAIL.QD"));  // no secondary context marked
  // Ambiente lives outside the loop, so the lines of both sendings are searched.
  for (const std::string& l : amb.logs) EXPECT_EQ(l.find(kSenha), std::string::npos) << l;
  for (const std::string& l : amb.mensagens) EXPECT_EQ(l.find(kSenha), std::string::npos) << l;
}

TEST(SendMailNet, GroupSendsOneReportFilePerRecipientAndListsTheClientsWithout) {
  Ambiente amb;
  SmtpTestServer servidor;
  amb.servidor(servidor, "");
  Relatorio r(6);
  RelatorioEMail = r.rep.get();
  QWReport& rel = *r.rep;
  rel.envioEMail.ListaEMails = {"a@x.test", "a@x.test", "b@x.test", "", "", "c@x.test"};
  rel.envioEMail.ListaNomesEMail = {"Ana", "Ana", "Bia", "Caio", "Dora", "Eva"};
  rel.envioEMail.PaginasPorEMail = 1;
  std::vector<std::string> eventos;
  rel.envioEMail.OnEnviaArquivoEMail = [&](QWReport* rep, const plat::http::MailMessage& m, const std::string& arquivo,
                                           const std::string& destinatarios) {
    EXPECT_EQ(rep, &rel);
    EXPECT_EQ(destinatarios, "");
    eventos.push_back(m.recipients.at(0) + " " + fs::path(arquivo).extension().string());
  };
  std::string lista, copiada;
  // The list window opens before executar returns, so its watcher must already be running. Each
  // watcher casts to its own window type, which keeps the two from acting on each other's window.
  QuandoModal<qwvcl::TMensagem> janela([&](qwvcl::TMensagem& w) {
    lista = w.findChild<QPlainTextEdit*>()->toPlainText().toStdString();
    w.findChild<QPushButton*>(QStringLiteral("Copiar"))->click();
    copiada = QApplication::clipboard()->text().toStdString();
    w.findChild<QPushButton*>(QStringLiteral("Fechar"))->click();
  });
  TSendMail1 f;
  QuandoModal<TSendMail1> acao([&](TSendMail1& w) { w.btnEnviar->click(); });
  EXPECT_EQ(f.executar("escritorio@x.test", "Escritorio", "", "Folha", "Segue", "", false, "Folha"), 1);

  const auto recebidas = servidor.mensagens();
  ASSERT_EQ(recebidas.size(), 3u);
  // The three messages share one connection.
  EXPECT_EQ(servidor.conexoes(), 1);
  const char* destinos[] = {"a@x.test", "b@x.test", "c@x.test"};
  const std::vector<std::vector<std::string>> paginas = {{"pagina 1", "pagina 2"}, {"pagina 3"}, {"pagina 6"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recebidas[i].destinatarios, std::vector<std::string>{destinos[i]});
    const std::string nome = nomeAnexo(recebidas[i].dados);
    EXPECT_EQ(fs::path(nome).extension(), ".QWR");
    // Written under amb.dados and not in the current folder, which is searched for leftover .QWR
    // files at the end. The temporary stream closes with this statement, so the file is complete
    // before it is read back.
    std::ofstream(amb.dados / "lido.QWR", std::ios::binary) << anexo(recebidas[i].dados, nome);
    Relatorio lido(0);
    lido.rep->ReadFromFile(amb.dados / "lido.QWR");
    std::vector<std::string> textos;
    // Pages count from 1, while linhasTexto counts from 0: the page's text is its second line.
    for (int p = 1; p <= lido.rep->Spool()->numPaginas; ++p) {
      lido.rep->Spool()->GetPage(p);
      textos.push_back(lido.rep->Spool()->linhasTexto.at(1));
    }
    EXPECT_EQ(textos, paginas[i]);
  }
  EXPECT_EQ(eventos, (std::vector<std::string>{"a@x.test .QWR", "b@x.test .QWR", "c@x.test .QWR"}));
  EXPECT_EQ(lista, "Lista de Clientes que n\u00e3o possuem e-mail no seu cadastro:\n-> 'Caio'\n-> 'Dora'");
  // The clipboard gets the names without the heading, each line ended by "\r\n".
  EXPECT_EQ(copiada, "-> 'Caio'\r\n-> 'Dora'\r\n");
  // The page count and ranges are the report's again, and no file is left.
  EXPECT_EQ(rel.envioEMail.PaginasPorEMail, 1);
  EXPECT_EQ(rel.gravacao.PrimeiraPaginaSalvar, 0);
  for (const auto& e : fs::directory_iterator(amb.atual.path())) EXPECT_NE(e.path().extension(), ".QWR") << e.path();
}

TEST(SendMailNet, AFailedGroupAnswersZeroAndStopEndsAfterTheCurrentGroup) {
  for (const bool parar : {false, true}) {
    SCOPED_TRACE(parar ? "parar" : "falha");
    Ambiente amb;
    SmtpTestServer servidor;
    if (!parar) servidor.recusarDestinatario("b@");
    amb.servidor(servidor, "");
    Relatorio r(3);
    RelatorioEMail = r.rep.get();
    r.rep->envioEMail.ListaEMails = {"a@x.test", "b@x.test", "c@x.test"};
    r.rep->envioEMail.PaginasPorEMail = 1;
    TSendMail1 f;
    int enviados = 0;
    // The second event clicks btnParar from inside the sending. That group is still delivered and
    // the third is not started, hence two messages.
    r.rep->envioEMail.OnEnviaArquivoEMail = [&](QWReport*, const plat::http::MailMessage&, const std::string&,
                                                const std::string&) {
      if (++enviados == 2 && parar) f.btnParar->click();
    };
    QuandoModal<TSendMail1> acao([&](TSendMail1& w) { w.btnEnviar->click(); });
    EXPECT_EQ(f.executar("escritorio@x.test", "Escritorio", "", "Folha", "Segue", "", false, ""), parar ? 1 : 0);
    EXPECT_EQ(servidor.mensagens().size(), parar ? 2u : 1u);
    if (!parar) {
      EXPECT_FALSE(amb.mensagens.empty());
    }
    for (const auto& e : fs::directory_iterator(amb.atual.path())) EXPECT_NE(e.path().extension(), ".QWR") << e.path();
  }
}
