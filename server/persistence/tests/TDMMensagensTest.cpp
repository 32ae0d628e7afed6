/*
 * Tests how TDMMensagens stores log lines and user messages, and what becomes of them when the
 * database fails. A write makes a log row and, for messages, also a row in tb_mensagens; the
 * pending folder and company data it uses belong to the calling thread. What can't be written
 * waits in memory, is shown once in the program's log or on standard error, and goes out before
 * the next write that succeeds. DMMensagens leads to the live service, or to a fallback when there
 * is none. The tests compare table rows, program log and waiting count.
 */
#include "server/persistence/TDMMensagens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"
#include "platform/files/IoFaults.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDebug.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// The lines the program's log gets, as "level|text".
class LogDoPrograma {
 public:
  // Takes over the program's log for the life of the object. The sink holds a pointer to this
  // object, so the destructor has to take it out before the members go.
  LogDoPrograma() {
    plat::ui::setLogSink([this](plat::ui::LogLevel nivel, const std::string& texto) {
      // The service can be called from several threads, and the sink then runs in them too.
      std::lock_guard trava(trava_);
      linhas_.push_back(std::to_string(static_cast<int>(nivel)) + "|" + texto);
    });
  }
  ~LogDoPrograma() { plat::ui::setLogSink({}); }
  // Answers a copy, so a test can compare it while other threads go on adding lines.
  std::vector<std::string> linhas() {
    std::lock_guard trava(trava_);
    return linhas_;
  }
  void limpar() {
    std::lock_guard trava(trava_);
    linhas_.clear();
  }
  static std::string de(plat::ui::LogLevel nivel, const std::string& texto) {
    return std::to_string(static_cast<int>(nivel)) + "|" + texto;
  }

 private:
  std::mutex trava_;
  std::vector<std::string> linhas_;
};

// Restarts the log ids and empties the context of the test's thread, which would otherwise carry a
// folder or company over from an earlier test in the same process.
class MensagensDb : public BancoTeste {
 protected:
  MensagensDb() {
    sql("TRUNCATE tb_log RESTART IDENTITY");
    TContextoTarefa::atual().limpar();
  }

  // The log lines as "type|text", in order.
  std::vector<std::string> logs() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT tipo_log, mensagem FROM tb_log ORDER BY id_log"))
      r.push_back(l[0].asString() + "|" + l[1].asString());
    return r;
  }
  plat::db::Result mensagens() { return sql("SELECT * FROM tb_mensagens ORDER BY id_mensagem"); }
};

class TDMMensagensDb : public MensagensDb {
 protected:
  // Built after the connection definition exists and destroyed before the base class removes it.
  TDMMensagens servico_;
};

// No service is created until the test creates one: DMMensagens is the
// fallback.
class TDMMensagensSemServicoDb : public MensagensDb {
 protected:
  // Ends the test before its body if a service is already live, since its lines would then bypass
  // the fallback.
  void SetUp() override { ASSERT_TRUE(DMMensagens.semServico()); }
};

const std::string kPasta = "C:\\QWSFTW\\EFQW\\GRUPO\\001";

}  // namespace

// Setting the folder once fills two fields, one for messages and one for log lines. An error uses
// up both, so only the first message begins with the folder line.
TEST_F(TDMMensagensDb, AnErrorShowsThePendingFolderOnce) {
  servico_.setDiretorioAtual(kPasta);
  servico_.inserirMsgErro("Falha", "T");
  // The log row has the bare text: the folder goes only into the message.
  EXPECT_EQ(logs(), std::vector<std::string>{"10001|Falha"});
  auto m = mensagens();
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0]["tipo_mensagem"].asInt(), 10002);
  EXPECT_EQ(m[0]["id_operacao"].asInt(), 10007);
  EXPECT_EQ(m[0]["id_sistema_origem"].asInt(), 10007);
  EXPECT_EQ(m[0]["id_sistema_destino"].asInt(), 10007);
  EXPECT_EQ(m[0]["titulo"].asString(), "T");
  EXPECT_EQ(m[0]["mensagem"].asString(), "Diretório: " + kPasta + "\nFalha");
  EXPECT_EQ(m[0]["data"].asString(), plat::formatDateTime("yyyy-mm-dd", plat::today()));
  EXPECT_TRUE(TContextoTarefa::atual().diretorioAtual.empty());
  EXPECT_TRUE(TContextoTarefa::atual().diretorioAtualLog.empty());
  servico_.inserirMsgErro("De novo", "T");
  EXPECT_EQ(mensagens()[1]["mensagem"].asString(), "De novo");
}

// The two folder fields are consumed apart. A plain log line clears its own and leaves the other
// for the next message, which still shows it.
TEST_F(TDMMensagensDb, ALogLineConsumesOnlyTheLogFolder) {
  servico_.setDiretorioAtual(kPasta);
  servico_.inserirLogAviso("aviso");
  EXPECT_EQ(logs(), std::vector<std::string>{"10002|aviso"});
  EXPECT_TRUE(TContextoTarefa::atual().diretorioAtualLog.empty());
  EXPECT_EQ(TContextoTarefa::atual().diretorioAtual, kPasta);
  servico_.inserirMsgInformacao("info", "I");
  EXPECT_EQ(mensagens()[0]["mensagem"].asString(), "Diretório: " + kPasta + "\ninfo");
  EXPECT_EQ(mensagens()[0]["tipo_mensagem"].asInt(), 10004);
}

// Errors and successes treat a folder argument differently, but both clear the pending folder, so
// it can't turn up later in an unrelated message.
TEST_F(TDMMensagensDb, AFolderGivenByTheCaller) {
  // An error shows it, also without a pending folder, and in place of one.
  servico_.inserirMsgErro("e1", "T", "D:\\NFE");
  servico_.setDiretorioAtual(kPasta);
  servico_.inserirMsgErro("e2", "T", "D:\\NFE");
  EXPECT_TRUE(TContextoTarefa::atual().diretorioAtual.empty());
  // A success given one writes no folder line and drops the pending one.
  servico_.setDiretorioAtual(kPasta);
  servico_.inserirMsgSucesso("s1", "S", "D:\\EMP");
  EXPECT_TRUE(TContextoTarefa::atual().diretorioAtual.empty());
  servico_.setDiretorioAtual(kPasta);
  servico_.inserirMsgSucesso("s2", "S");
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 4);
  EXPECT_EQ(m[0]["mensagem"].asString(), "Diretório: D:\\NFE\ne1");
  EXPECT_EQ(m[1]["mensagem"].asString(), "Diretório: D:\\NFE\ne2");
  EXPECT_EQ(m[2]["mensagem"].asString(), "s1");
  EXPECT_EQ(m[3]["mensagem"].asString(), "Diretório: " + kPasta + "\ns2");
  EXPECT_EQ(m[3]["tipo_mensagem"].asInt(), 10003);
  EXPECT_EQ(logs(), (std::vector<std::string>{"10001|e1", "10001|e2", "10002|s1", "10002|s2"}));
}

// The company data stays in place after use: the success and the certificate error that follow it
// both carry it. The information message comes first, so its empty fields can't be due to data
// already used up.
TEST_F(TDMMensagensDb, CompanyDataGoesOnErrorsAndSuccessesNotOnInformation) {
  servico_.atualizarDadosEmpresa("Padaria Pão", "12345678000199");
  servico_.inserirMsgInformacao("i", "I");
  servico_.inserirMsgSucesso("s", "S");
  servico_.inserirMsgErroCertificado("c", "C");
  const auto m = mensagens();
  EXPECT_EQ(m[0]["nome_empresa"].asString(), "");
  EXPECT_EQ(m[0]["cpf_cnpj"].asString(), "");
  EXPECT_EQ(m[1]["nome_empresa"].asString(), "Padaria Pão");
  EXPECT_EQ(m[1]["cpf_cnpj"].asString(), "12345678000199");
  EXPECT_EQ(m[2]["nome_empresa"].asString(), "Padaria Pão");
  EXPECT_EQ(m[2]["tipo_mensagem"].asInt(), 10007);
  EXPECT_EQ(logs(), (std::vector<std::string>{"10002|i", "10002|s", "10001|c"}));
}

// Covers the writes that compose their own text and the one that stores a finished message. The
// log row of the finished message is of type 10002, although the message itself has type 10005.
TEST_F(TDMMensagensDb, LogLinesOfEachKind) {
  servico_.inserirLogInicioTarefa("Backup", 3);
  servico_.inserirLogFimTarefa("Backup", 3);
  servico_.inserirLogDebug("dbg");
  TMensagem pronta;
  pronta.setTitulo("Pronta");
  pronta.setMensagem("texto pronto");
  pronta.setTipo(10005);
  // The folder is set to show that a finished message neither takes it into its text nor uses it
  // up.
  servico_.setDiretorioAtual(kPasta);
  servico_.inserirMensagem(pronta);
  EXPECT_EQ(logs(), (std::vector<std::string>{"10002|A tarefa 'Backup' etapa 3 foi iniciada.",
                                              "10002|A etapa 3 da tarefa 'Backup' foi finalizada.", "10999|dbg",
                                              "10002|texto pronto"}));
  EXPECT_EQ(mensagens()[0]["mensagem"].asString(), "texto pronto");  // stored unchanged
  EXPECT_EQ(mensagens()[0]["tipo_mensagem"].asInt(), 10005);
  EXPECT_EQ(TContextoTarefa::atual().diretorioAtual, kPasta);
}

// Reading the flag also clears it, so there is room for only one consumer. It starts out set, and
// two lines before a reading count as one.
TEST_F(TDMMensagensDb, TheNewLogFlagIsTestedAndCleared) {
  EXPECT_TRUE(servico_.getNovaMensagemNoLog());
  EXPECT_FALSE(servico_.getNovaMensagemNoLog());
  servico_.inserirLogAviso("a");
  servico_.inserirLogAviso("b");
  EXPECT_TRUE(servico_.getNovaMensagemNoLog());
  EXPECT_FALSE(servico_.getNovaMensagemNoLog());
  EXPECT_FALSE(servico_.getWSAtivo());
  servico_.setWSAtivo(true);
  EXPECT_TRUE(servico_.getWSAtivo());
  servico_.setWSAtivo(false);
  EXPECT_FALSE(servico_.getWSAtivo());
}

// A refusal by the database is not a lost connection: trying again would fail each time and hold
// up the lines behind it. The record is therefore reported and dropped, and does not wait.
TEST_F(TDMMensagensDb, ARefusedMessageGoesToTheProgramsLogAndTheServiceGoesOn) {
  LogDoPrograma programa;
  // The title is longer than its column allows: the log line is written, the
  // message refused, never kept to be tried again.
  EXPECT_NO_THROW(servico_.inserirMsgErro("Falha longa", std::string(600, 'x')));
  EXPECT_EQ(logs(), std::vector<std::string>{"10001|Falha longa"});
  EXPECT_EQ(mensagens().size(), 0);
  EXPECT_EQ(servico_.pendentes(), 0u);
  const auto linhas = programa.linhas();
  // The index below needs exactly one line. Only its beginning is compared, up to the first
  // characters of the long title.
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].rfind(LogDoPrograma::de(plat::ui::LogLevel::Error, "O banco de dados recusou a linha \"xxx"), 0),
            0u)
      << linhas[0];
  servico_.inserirMsgErro("Depois", "T");  // the lock was released
  EXPECT_EQ(mensagens().size(), 1);
  EXPECT_EQ(logs(), (std::vector<std::string>{"10001|Falha longa", "10001|Depois"}));
}

// Breaks each write at every one of its statements in turn. After each break the tables may hold
// whole rows or none of them, and the following write must complete the rest without repeating
// what had got through.
TEST_F(TDMMensagensDb, AConnectionLostAtAnyStatementLeavesOnlyWholeLinesAndTheRestIsWrittenAtTheNextWrite) {
  LogDoPrograma programa;
  TMensagem pronta;
  pronta.setTitulo("Pronta");
  pronta.setMensagem("texto pronto");
  pronta.setTipo(10005);
  const struct {
    const char* nome;
    std::function<void()> gravar;
    std::string log, mensagem;  // what a whole write leaves; no message: ""
    std::string linha;          // what the program's log shows while it waits
  } casos[] = {
      {"erro",
       [&] {
         servico_.setDiretorioAtual(kPasta);
         servico_.inserirMsgErro("Falha", "T");
       },
       "10001|Falha", "Diret\u00f3rio: " + kPasta + "\nFalha",
       LogDoPrograma::de(plat::ui::LogLevel::Error, "T: Falha")},
      {"mensagem", [&] { servico_.inserirMensagem(pronta); }, "10002|texto pronto", "texto pronto",
       LogDoPrograma::de(plat::ui::LogLevel::Info, "Pronta: texto pronto")},
      {"aviso", [&] { servico_.inserirLogAviso("aviso"); }, "10002|aviso", "",
       LogDoPrograma::de(plat::ui::LogLevel::Warning, "aviso")},
  };
  for (const auto& c : casos) {
    const std::string& mensagemInteira = c.mensagem;
    // Each round starts from one known row, which also shows that a failure doesn't take earlier
    // lines with it. The write also makes the service connect and store normally before the fault.
    auto limpar = [&] {
      sql("TRUNCATE tb_log, tb_mensagens RESTART IDENTITY CASCADE");
      servico_.inserirLogAviso("antes");  // acknowledged before the failure
    };
    limpar();
    uint64_t comandos = 0;
    {
      // A run without faults first counts the statements of this write, so the loop below covers
      // them all, even if their number changes later.
      plat::io::CountScope contagem;
      c.gravar();
      comandos = contagem.count(plat::io::Op::Statement);
    }
    ASSERT_GT(comandos, 0u) << c.nome;
    for (uint64_t n = 1; n <= comandos; ++n) {
      limpar();
      programa.limpar();
      {
        // Makes statement number n fail. The check that it fired guards against a round that
        // passes because no fault took place.
        plat::io::FaultScope falha(plat::io::Op::Statement, n, 0);
        EXPECT_NO_THROW(c.gravar()) << c.nome << " " << n;
        EXPECT_TRUE(falha.fired()) << c.nome << " " << n;
      }
      EXPECT_GT(servico_.pendentes(), 0u) << c.nome << " " << n;
      // The line that waits, once.
      EXPECT_EQ(programa.linhas(), std::vector<std::string>{c.linha}) << c.nome << " " << n;
      const auto l = logs();
      ASSERT_GE(l.size(), 1u);
      EXPECT_EQ(l[0], "10002|antes") << c.nome << " " << n;
      // Either the log row had been stored before the cut or it hadn't: "antes" alone, or "antes"
      // plus one whole row.
      EXPECT_LE(l.size(), 2u) << c.nome << " " << n;
      if (l.size() == 2) {
        EXPECT_EQ(l[1], c.log) << c.nome << " " << n;
      }
      const auto m = mensagens();
      EXPECT_LE(m.size(), 1) << c.nome << " " << n;
      if (m.size() == 1) {
        EXPECT_EQ(m[0]["mensagem"].asString(), mensagemInteira) << c.nome << " " << n;
      }
      // The service's kept connections were cut: the next write takes new
      // ones, and writes first what waited, each record once.
      c.gravar();
      // This call is a write of its own, so the expected total is two: the record that waited and
      // the new one. If the first had been stored before the cut and were sent again, there would
      // be three.
      EXPECT_EQ(servico_.pendentes(), 0u) << c.nome << " " << n;
      EXPECT_EQ(logs(), (std::vector<std::string>{"10002|antes", c.log, c.log})) << c.nome << " " << n;
      if (!mensagemInteira.empty()) {
        const auto depois = mensagens();
        ASSERT_EQ(depois.size(), 2) << c.nome << " " << n;
        // The text that waited already has its folder line, although the context was cleared in
        // the meantime.
        EXPECT_EQ(depois[0]["mensagem"].asString(), mensagemInteira) << c.nome << " " << n;
        EXPECT_EQ(depois[1]["mensagem"].asString(), mensagemInteira) << c.nome << " " << n;
      }
      EXPECT_EQ(programa.linhas().size(), 1u) << "nothing more on the program's log once written";
    }
  }
}

// The folder and company are set on the main thread before the other one starts, so a context
// shared by both would show in the first message.
TEST_F(TDMMensagensDb, AThreadNeverSeesAnotherThreadsFolderOrCompany) {
  servico_.setDiretorioAtual(kPasta);
  servico_.atualizarDadosEmpresa("Empresa A", "111");
  std::thread outra([&] {
    TEscopoContextoTarefa escopo;
    servico_.inserirMsgErro("da outra", "T");
  });
  // Waiting here fixes the order of the rows: the other thread's message is number 0.
  outra.join();
  servico_.inserirMsgErro("desta", "T");
  const auto m = mensagens();
  EXPECT_EQ(m[0]["mensagem"].asString(), "da outra");
  EXPECT_EQ(m[0]["nome_empresa"].asString(), "");
  EXPECT_EQ(m[1]["mensagem"].asString(), "Diretório: " + kPasta + "\ndesta");
  EXPECT_EQ(m[1]["nome_empresa"].asString(), "Empresa A");
}

// The scope empties the context on entry and again on exit. It doesn't bring back the folder set
// outside, so code after a scope has to set its own.
TEST_F(TDMMensagensDb, AScopeStartsAndEndsWithAnEmptyContext) {
  servico_.setDiretorioAtual(kPasta);
  {
    TEscopoContextoTarefa escopo;
    EXPECT_TRUE(TContextoTarefa::atual().diretorioAtual.empty());
    servico_.setDiretorioAtual("X");
    servico_.atualizarDadosEmpresa("E", "1");
  }
  EXPECT_TRUE(TContextoTarefa::atual().diretorioAtual.empty());
  EXPECT_TRUE(TContextoTarefa::atual().nomeEmpresa.empty());
}

// Six threads write 40 errors and 40 notices each through one service: 240 messages and 480 log
// rows, since an error makes one of both.
TEST_F(TDMMensagensDb, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 6;
  constexpr int kVezes = 40;
  std::vector<std::thread> threads;
  std::atomic<int> falhas{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TEscopoContextoTarefa escopo;
      try {
        for (int i = 0; i < kVezes; ++i) {
          const std::string pasta = "P" + std::to_string(t);
          servico_.setDiretorioAtual(pasta);
          // The thread's number stands in place of the company's document number, so the query at
          // the end can rebuild the expected text from each row. For thread 3 that is folder P3,
          // text m3 and company E3.
          servico_.atualizarDadosEmpresa("E" + std::to_string(t), std::to_string(t));
          servico_.inserirMsgErro("m" + std::to_string(t), "T");
          servico_.inserirLogAviso("a" + std::to_string(t));
        }
      } catch (...) {
        // An exception leaving a thread's function would end the whole process, so it is counted
        // and checked after the join.
        ++falhas;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(falhas.load(), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log"), kThreads * kVezes * 2);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens"), kThreads * kVezes);
  // Every message carries its own thread's folder and company.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens WHERE mensagem <> 'Diretório: P' || cpf_cnpj || "
                    "E'\\nm' || cpf_cnpj OR nome_empresa <> 'E' || cpf_cnpj"),
            0);
}

// The debug file gets the folder as a line of its own before the first entry, and the later
// entries go without it.
TEST(TDMMensagensArquivoDebug, LinesWithAndWithoutThePendingFolder) {
  const vorn_test::TempDir tmp("dmmensagens");
  const auto pasta = tmp.path();
  std::filesystem::create_directories(pasta / "debug");
  {
    TDebug debug(pasta, "Teste");
    // The global pointer refers to a local object, so it has to be set back to null before the
    // block ends.
    Debug = &debug;
    TContextoTarefa::atual().limpar();
    TDMMensagens servico;  // no database needed for the debug file
    servico.setDiretorioAtual("C:\\DADOS");
    servico.inserirLogDebugServicoSat("primeira");
    servico.inserirLogDebugServicoSat("segunda");
    servico.inserirLogNoArqDebug("terceira");
    EXPECT_EQ(TContextoTarefa::atual().diretorioAtual, "C:\\DADOS");  // only the log folder is consumed
    std::istringstream conteudo(vorn_test::readText(debug.arquivoAtual()));
    std::vector<std::string> textos;
    std::string linha;
    while (std::getline(conteudo, linha)) textos.push_back(linha.substr(linha.find("| ") + 2));
    // The lines are split at the line feed only, so the "\r" left at each end shows that the file
    // uses CRLF.
    EXPECT_EQ(textos,
              (std::vector<std::string>{"Diretorio Atual: C:\\DADOS\r", "primeira\r", "segunda\r", "terceira\r"}));
    Debug = nullptr;
  }
}

// Before a service exists, the fallback keeps each record and shows it on standard error. The
// first write of a later service stores what was kept, in the order it came.
TEST_F(TDMMensagensSemServicoDb, ALineWrittenWithNoServiceGoesToStandardErrorAndReachesTheDatabaseOnceAServiceIsUp) {
  // No log sink is installed at this point, which is why the lines go to standard error. The one
  // for the program's log is only created after the service, to show that nothing is reported
  // twice.
  testing::internal::CaptureStderr();
  DMMensagens->setDiretorioAtual(kPasta);
  DMMensagens->inserirMsgErro("Sem banco", "Início");
  DMMensagens->inserirLogAviso("aviso cedo");
  DMMensagens->inserirLogDebug("depuração");
  DMMensagens->inserirLogAviso("já na janela", true);  // kept, not shown again
  const std::string saida = testing::internal::GetCapturedStderr();
  EXPECT_EQ(saida, "[erro] Início: Sem banco\n[aviso] aviso cedo\n[debug] depuração\n");
  EXPECT_TRUE(logs().empty());

  TDMMensagens servico;
  EXPECT_FALSE(DMMensagens.semServico());
  LogDoPrograma programa;
  DMMensagens->inserirLogAviso("depois");
  // Creating the service does not write anything yet as far as this test relies on it: the rows
  // are checked after "depois", which comes last.
  EXPECT_EQ(logs(), (std::vector<std::string>{"10001|Sem banco", "10002|aviso cedo", "10999|depuração",
                                              "10002|já na janela", "10002|depois"}));
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0]["titulo"].asString(), "Início");
  // The folder was taken over at the time of the call, not when the row was finally stored.
  EXPECT_EQ(m[0]["mensagem"].asString(), "Diretório: " + kPasta + "\nSem banco");
  EXPECT_EQ(m[0]["tipo_mensagem"].asInt(), 10002);
  EXPECT_TRUE(programa.linhas().empty()) << "a line written at once is not shown again";
}

// Covers two kinds of absence: no connection definition at all, and a connection on which each
// statement fails.
TEST_F(TDMMensagensDb, WritesWhileTheDatabaseIsAwayAreKeptInOrderAndWrittenWhenItIsBack) {
  LogDoPrograma programa;
  // Before the connection definition exists, as at the server's start.
  const auto definicao = plat::db::pool("pg_qw")->settings();
  plat::db::undefine("pg_qw");
  EXPECT_NO_THROW(servico_.inserirLogAviso("a1"));
  plat::db::define("pg_qw", definicao);
  {
    // Then a database that stops answering and stays away for a while.
    plat::io::FaultScope fora(plat::io::Op::Statement, 1, 0, plat::io::FaultScope::kFromThenOn);
    EXPECT_NO_THROW(servico_.inserirMsgErro("e1", "T"));
    EXPECT_NO_THROW(servico_.inserirLogAviso("a2"));
  }
  // Four records from three calls: a1, the log row and the message of e1, and a2. The program's
  // log still shows three lines, because e1 appears once.
  EXPECT_EQ(servico_.pendentes(), 4u);
  EXPECT_TRUE(logs().empty());
  EXPECT_EQ(programa.linhas(), (std::vector<std::string>{LogDoPrograma::de(plat::ui::LogLevel::Warning, "a1"),
                                                         LogDoPrograma::de(plat::ui::LogLevel::Error, "T: e1"),
                                                         LogDoPrograma::de(plat::ui::LogLevel::Warning, "a2")}));
  servico_.inserirLogAviso("a3");
  EXPECT_EQ(servico_.pendentes(), 0u);
  EXPECT_EQ(logs(), (std::vector<std::string>{"10002|a1", "10001|e1", "10002|a2", "10002|a3"}));
  ASSERT_EQ(mensagens().size(), 1);
  EXPECT_EQ(mensagens()[0]["mensagem"].asString(), "e1");
}

// The waiting list is bounded. Three lines beyond the limit push out l1, l2 and l3, and the loss
// is reported once when it begins and once with its number when the database is back.
TEST_F(TDMMensagensSemServicoDb, PastTheLimitTheOldestAreDroppedAndCounted) {
  LogDoPrograma programa;
  const std::size_t total = TDMMensagens::kMaxPendentes + 3;
  for (std::size_t i = 1; i <= total; ++i) DMMensagens->inserirLogAviso("l" + std::to_string(i));
  const auto linhas = programa.linhas();
  // One line for each write, plus a single warning for all three drops. It stands at the index of
  // the limit, because the first line beyond it causes the first drop.
  ASSERT_EQ(linhas.size(), total + 1);
  EXPECT_EQ(linhas[TDMMensagens::kMaxPendentes],
            LogDoPrograma::de(plat::ui::LogLevel::Warning, "O banco de dados continua indisponível: as mensagens "
                                                           "mais antigas à espera dele são descartadas."));
  TDMMensagens servico;
  servico.inserirLogAviso("fim");
  const auto l = logs();
  // The kept lines, the row with the number dropped, and "fim".
  ASSERT_EQ(l.size(), TDMMensagens::kMaxPendentes + 2);
  EXPECT_EQ(l[0], "10002|3 mensagens foram descartadas enquanto o banco de dados esteve indisponível.");
  EXPECT_EQ(l[1], "10002|l4");
  // The row at index k holds line k + 3, so the index equal to the limit holds the last line
  // written.
  EXPECT_EQ(l[TDMMensagens::kMaxPendentes], "10002|l" + std::to_string(total));
  EXPECT_EQ(l.back(), "10002|fim");
  EXPECT_EQ(servico.descartados(), 0u);
}

// Writers keep going through DMMensagens while the service under it disappears. Each line must end
// up in the table through the old service or in the fallback for the next one.
TEST_F(TDMMensagensSemServicoDb, AServiceDestroyedWhileThreadsWriteFallsBackAndLosesNothing) {
  constexpr int kThreads = 4;
  constexpr int kVezes = 60;
  LogDoPrograma programa;  // the lines that wait in the fallback
  auto servico = std::make_unique<TDMMensagens>();
  std::atomic<int> escritas{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kVezes; ++i) {
        DMMensagens->inserirLogAviso("t" + std::to_string(t) + " " + std::to_string(i));
        ++escritas;
      }
    });
  }
  // Destroyed while the threads are still writing through DMMensagens.
  for (int espera = 0; escritas.load() < kThreads * 5 && espera < 60000; ++espera)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // At least 20 lines have normally been written by now. The wait is bounded, so stuck writers
  // can't hang the test here.
  servico.reset();
  EXPECT_TRUE(DMMensagens.semServico());
  for (auto& th : threads) th.join();
  TDMMensagens outro;
  // The first write of the new service also stores what waited in the fallback, giving 4 * 60 + 1
  // = 241 rows.
  outro.inserirLogAviso("fim");
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log"), kThreads * kVezes + 1);
  // Each thread's lines in the order it wrote them.
  for (int t = 0; t < kThreads; ++t) {
    std::vector<int> ordem;
    for (const auto& l :
         sql("SELECT mensagem FROM tb_log WHERE mensagem LIKE $1 ORDER BY id_log", {"t" + std::to_string(t) + " %"}))
      ordem.push_back(std::stoi(l[0].asString().substr(l[0].asString().find(' ') + 1)));
    // Checked before the loop that indexes the list. A line such as "t2 17" gives 17, and the
    // values must run from 0 to 59 without a gap or exchange, even across the change of service.
    ASSERT_EQ(ordem.size(), static_cast<std::size_t>(kVezes));
    for (int i = 0; i < kVezes; ++i) EXPECT_EQ(ordem[i], i) << t;
  }
}
