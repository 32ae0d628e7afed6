/*
 * Runs the dump tool's code in three settings: with no database at all, with a shell script that
 * takes the place of pg_dump, and with the real pg_dump on a test cluster. The fixtures write
 * conf.ini, and the secrets file where a password is needed, into a temporary folder before a
 * TBackupVORN is built, because its constructor already reads conf.ini. The checks then compare
 * the returned report, the destination file, and what the script recorded about its call. PATH,
 * the secrets path and the message handler belong to the whole process, so PATH and the handler
 * are put back after use.
 */
#include "server/backup/TBackupVORN.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/files/IoFaults.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/backup/ExecucaoPostgres.h"
#include "server/backup/TCopiaSegurancaVORN.h"
#include "server/backup/tests/BackupTestSupport.h"
#include "server/persistence/TBancoDados.h"

using vorn_test::escreverArquivo;
using vorn_test::escreverConf;

namespace {

// PATH for the length of one test.
class PathTemporario {
 public:
  // The old value is copied into a string before setenv runs, since the pointer from getenv may no
  // longer be valid afterwards. An unset PATH is remembered as an empty text.
  explicit PathTemporario(const std::string& valor) {
    const char* atual = std::getenv("PATH");
    antigo_ = atual ? atual : "";
    ::setenv("PATH", valor.c_str(), 1);
  }
  // Puts back the value found at construction, so objects that overlap must end in reverse order
  // of their creation, as locals of one block do.
  ~PathTemporario() { ::setenv("PATH", antigo_.c_str(), 1); }

 private:
  std::string antigo_;
};

// Cuts one '\r' from the end of each line, so "a\r\nb" gives "a" and "b" and both kinds of line
// end compare alike. The empty test must come first: back() on an empty string is undefined.
std::vector<std::string> linhas(const std::string& texto) {
  std::vector<std::string> out;
  for (auto& l : plat::split(texto, '\n')) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Looks only at the folder itself, not below it. That is enough because the partial file is
// written beside the destination, as its name plus ".parcial-" and a suffix.
bool haParciais(const std::filesystem::path& pasta) {
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    if (e.path().filename().string().find(".parcial-") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(TBackupVORN, ProcessarEspacosQuotesOnlyTextsWithBlanks) {
  // The third case shows that quotes already present are not recognised: the blank alone decides,
  // so a second call adds a second pair.
  struct Caso {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"/tmp/a.qwb", "/tmp/a.qwb"},
      {"/tmp/meu backup.qwb", "\"/tmp/meu backup.qwb\""},
      {"\"/tmp/meu backup.qwb\"", "\"\"/tmp/meu backup.qwb\"\""},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(processarEspacos(c.entrada), c.saida) << c.entrada;
}

TEST(TBackupVORN, MissingConfigurationFailsWithTheUsersMessage) {
  vorn_test::TempDir pasta{"vorn-br"};
  // FAIL() records the failure and returns from the test without throwing, so the handler below
  // sees only what the constructor threw.
  try {
    TBackupVORN backup(pasta.path());
    FAIL() << "built without conf.ini";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Arquivos necessários para o funcionamento deste aplicativo estão faltando.\nCertifique-se de que "
                 "este executável está na mesma pasta do Voduzedo VORN.\nCaso o problema persista por favor "
                 "reinstale o Voduzedo VORN.");
  }
  // The file now exists, which gets past the first message; a Port key with nothing after it
  // counts as no port.
  escreverArquivo(pasta.path() / "conf.ini", "[POSTGRES]\r\nPort=\r\n");
  try {
    TBackupVORN backup(pasta.path());
    FAIL() << "built without a port";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Porta do banco de dados não informadas no arquivo de configuração.");
  }
}

TEST(TBackupVORN, ClientProgramsAreFoundOnPathOrInTheConfiguredFolder) {
  vorn_test::TempDir pasta{"vorn-br"};
  const auto bin = pasta.path() / "bin";
  std::filesystem::create_directory(bin);
  escreverArquivo(bin / "pg_dump", "#!/bin/sh\nexit 0\n");
  ::chmod((bin / "pg_dump").c_str(), 0755);
  escreverArquivo(pasta.path() / "conf.ini", "[POSTGRES]\r\nPort=5432\r\nPastaCliente=" + bin.string() + "\r\n");
  // PATH names a folder that does not exist, so only PastaCliente can lead to the program.
  PathTemporario path((pasta.path() / "vazio").string());
  TBackupVORN backup(pasta.path());
  EXPECT_TRUE(backup.verificarPathPostgres());  // from the configured folder
  // The first element of the command is the program itself, with the full path at which it was
  // found.
  EXPECT_EQ(backup.gerarBatBackup("/x")[0], (bin / "pg_dump").string());

  // `backup` was built from the earlier conf.ini, so the new folder needs a second object.
  escreverArquivo(pasta.path() / "conf.ini",
                  "[POSTGRES]\r\nPort=5432\r\nPastaCliente=" + (pasta.path() / "nada").string() + "\r\n");
  TBackupVORN semPrograma(pasta.path());
  EXPECT_FALSE(semPrograma.verificarPathPostgres());

  // No new object is built here: the same one that just failed now succeeds, which shows that PATH
  // is searched at each call and not remembered from construction.
  PathTemporario comBin(bin.string());
  EXPECT_TRUE(semPrograma.verificarPathPostgres());  // on PATH
}

// A stand-in pg_dump, first on PATH: it records its arguments and
// environment, prints progress lines and writes the file named by -f; it
// fails when the file "falhar" lies beside it.
class PgDumpFalsoProc : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = pasta.path() / "bin";
    std::filesystem::create_directory(bin);
    // printf '%0250d' 7 gives 249 zeros and a 7, a line long enough to show whether the report
    // shortens it. The "falhar" test stands before the loop that looks for -f, so a failing run
    // has printed its first two lines but written nothing to the output file.
    escreverArquivo(
        bin / "pg_dump",
        "#!/bin/sh\n"
        "aqui=$(dirname \"$0\")\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$aqui/argv.txt\"\n"
        "env > \"$aqui/env.txt\"\n"
        "echo 'pg_dump: last built-in OID is 16383' >&2\n"
        "echo \"pg_dump: $(printf '%0250d' 7)\" >&2\n"
        "if [ -e \"$aqui/falhar\" ]; then echo 'pg_dump: error: connection refused' >&2; exit 1; fi\n"
        "while [ $# -gt 0 ]; do if [ \"$1\" = -f ]; then shift; printf PGDMPfalso > \"$1\"; fi; shift; done\n"
        "exit 0\n");
    ::chmod((bin / "pg_dump").c_str(), 0755);
    // The old PATH is kept behind the script's folder because the script itself needs dirname and
    // env from it.
    const char* atual = std::getenv("PATH");
    path = std::make_unique<PathTemporario>(bin.string() + ":" + (atual ? atual : ""));
    // The script never connects, so nothing has to listen on this address; the values only have to
    // turn up in its arguments.
    escreverArquivo(pasta.path() / "conf.ini",
                    "[POSTGRES]\r\nServer=127.0.0.1\r\nPort=5999\r\nDatabase=vorn\r\nUser=vornusr\r\n");
    vorn_test::usarSenha(pasta.path(), senha);
  }

  vorn_test::TempDir pasta{"vorn-br"};
  std::filesystem::path bin;
  // Declared after `pasta` and therefore destroyed before it: PATH stops pointing into the
  // temporary folder while that folder still exists.
  std::unique_ptr<PathTemporario> path;
  const std::string senha = "s3nh@-Secreta%q";
};

TEST_F(PgDumpFalsoProc, PasswordReachesPgDumpOnlyThroughItsEnvironment) {
  TBackupVORN backup(pasta.path());
  // The blank, '%' and '&' would be altered or split if the command went through a shell unquoted.
  // processarEspacos adds quotes because of the blanks, and executarBackup has to take them off
  // again, as the bare path expected in argv[14] shows.
  const auto destino = pasta.path() / "cópia de 100% & mais.qwb";
  const std::string relatorio = backup.executarBackup(processarEspacos(destino.string()));

  const auto argv = linhas(vorn_test::readText(bin / "argv.txt"));
  // Fourteen fixed arguments and the partial file's name make 15; the assertion stops the test
  // before argv[14] is read from a shorter list.
  ASSERT_GE(argv.size(), 15u);
  const std::vector<std::string> esperado = {"-h",      "127.0.0.1", "-d", "vorn", "-p", "5999", "-U",
                                             "vornusr", "-w",        "-b", "-v",   "-F", "c",    "-f"};
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 14), esperado);
  // pg_dump writes beside the destination, which it replaces at the end.
  EXPECT_EQ(argv[14].rfind(destino.string() + ".parcial-", 0), 0u) << argv[14];
  EXPECT_EQ(vorn_test::readText(destino), "PGDMPfalso");
  EXPECT_FALSE(haParciais(pasta.path()));

  const auto ambiente = linhas(vorn_test::readText(bin / "env.txt"));
  // Counts every variable that holds the password, so a second copy under another name fails the
  // count as well as the comparison.
  int comSenha = 0;
  for (const auto& v : ambiente) {
    if (v.find(senha) != std::string::npos) {
      ++comSenha;
      EXPECT_EQ(v, "PGPASSWORD=" + senha);
    }
  }
  EXPECT_EQ(comSenha, 1);
  // The C locale keeps pg_dump's messages in English, whatever the language of the machine.
  EXPECT_NE(std::find(ambiente.begin(), ambiente.end(), "LC_ALL=C"), ambiente.end());
  for (const auto& a : argv) EXPECT_EQ(a.find(senha), std::string::npos);
  EXPECT_EQ(relatorio.find(senha), std::string::npos);
  // The variable must be set for the child alone: the test's own process may have none, or one
  // with another value.
  const char* nosso = std::getenv("PGPASSWORD");
  EXPECT_TRUE(nosso == nullptr || senha != nosso);

  // A successful report drops the "pg_dump: " prefix and then cuts each line to 200 characters.
  // The long line therefore becomes 200 zeros and loses its final 7; cutting before dropping the
  // prefix would leave only 191 zeros.
  EXPECT_EQ(relatorio, "last built-in OID is 16383\r\n" + std::string(200, '0') + "\r\n" +
                           "\r\nBackup concluído com sucesso!\r\n");
  EXPECT_TRUE(backup.getBackupConcluido());
}

TEST_F(PgDumpFalsoProc, FailedDumpReportsEverythingAndKeepsTheOldBackup) {
  escreverArquivo(bin / "falhar", "");
  const auto destino = pasta.path() / "VORN.qwb";
  escreverArquivo(destino, "PGDMP backup de ontem");
  TBackupVORN backup(pasta.path());
  const std::string relatorio = backup.executarBackup(processarEspacos(destino.string()));
  // On failure the output is given raw, with prefixes, plain '\n' and all 250 digits, so that no
  // part of an error message is lost.
  EXPECT_EQ(relatorio, "pg_dump: last built-in OID is 16383\npg_dump: " + std::string(249, '0') +
                           "7\npg_dump: error: connection refused\n.\nErro executando backup.\r\n");
  EXPECT_EQ(vorn_test::readText(destino), "PGDMP backup de ontem");
  EXPECT_FALSE(haParciais(pasta.path()));
  EXPECT_FALSE(backup.getBackupConcluido());
}

// Every write, sync and rename this program makes around the dump failing
// in turn (pg_dump writes the file itself): the run reports the failure and
// nothing else, the backup of the day before stays whole under its name, and
// no partial file is left. Run again, the dump replaces it.
TEST_F(PgDumpFalsoProc, EachFailingWriteSyncOrRenameIsReportedAndKeepsTheOldBackup) {
  const auto destino = pasta.path() / "VORN.qwb";
  const std::string ontem = "PGDMP backup de ontem";
  escreverArquivo(destino, ontem);
  std::map<plat::io::Op, uint64_t> chamadas;
  {
    // A run without faults counts the calls of each kind, which sets how many rounds the loops
    // below need. The counter starts after the constructor, just as FaultScope does later, so that
    // call n means the same call in both.
    TBackupVORN backup(pasta.path());
    plat::io::CountScope contagem;
    backup.executarBackup(destino.string());
    ASSERT_TRUE(backup.getBackupConcluido());
    for (auto op : {plat::io::Op::Write, plat::io::Op::Sync, plat::io::Op::Rename}) chamadas[op] = contagem.count(op);
  }
  // The single rename is the one that puts the finished partial file in the destination's place.
  ASSERT_EQ(chamadas[plat::io::Op::Rename], 1u);
  for (const auto& [op, total] : chamadas) {
    for (uint64_t n = 1; n <= total; ++n) {
      // EIO strikes one call and lets the following ones succeed; ENOSPC goes on from call n, so
      // the handling of the failure has to cope with further failing calls too.
      for (const auto& [erro, vezes] :
           {std::pair<int, uint64_t>{EIO, 1}, {ENOSPC, plat::io::FaultScope::kFromThenOn}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(op) << " " << n << " " << erro);
        // Written before the fault begins, so the preparation cannot use up the failing call, and
        // each round starts from the same old backup.
        escreverArquivo(destino, ontem);
        TBackupVORN backup(pasta.path());
        std::string relatorio;
        {
          plat::io::FaultScope falha(op, n, erro, vezes);
          relatorio = backup.executarBackup(destino.string());
          // Proves that call n was really reached; otherwise a round could pass without testing a
          // failure.
          EXPECT_TRUE(falha.fired());
        }
        EXPECT_FALSE(backup.getBackupConcluido());
        // pg_dump itself succeeded here, yet its raw lines are reported as after a failed dump,
        // followed by the reason the file could not be written.
        EXPECT_EQ(relatorio, "pg_dump: last built-in OID is 16383\npg_dump: " + std::string(249, '0') +
                                 "7\n.\nImpossível criar arquivo de destino. Verifique as permissões de "
                                 "gravação.\nErro executando backup.\r\n");
        EXPECT_EQ(vorn_test::readText(destino), ontem);
        EXPECT_FALSE(haParciais(pasta.path()));
      }
    }
  }
  TBackupVORN backup(pasta.path());
  backup.executarBackup(destino.string());
  EXPECT_TRUE(backup.getBackupConcluido());
  EXPECT_EQ(vorn_test::readText(destino), "PGDMPfalso");
}

TEST_F(PgDumpFalsoProc, UnwritableDestinationFolderIsReportedWithoutRunningPgDump) {
  TBackupVORN backup(pasta.path());
  EXPECT_EQ(backup.executarBackup((pasta.path() / "sem pasta" / "x.qwb").string()),
            "Impossível criar arquivo de destino. Verifique as permissões de gravação.\nErro executando backup.\r\n");
  // The script writes argv.txt before anything else, so its absence means that pg_dump was not
  // started.
  EXPECT_FALSE(std::filesystem::exists(bin / "argv.txt"));
}

TEST_F(PgDumpFalsoProc, MissingProgramIsReportedWithItsErrorCode) {
  // The old object must go first. Assigning directly would build the new one, then destroy the old
  // one, whose destructor would put the original PATH back over the new value.
  path.reset();
  path = std::make_unique<PathTemporario>((pasta.path() / "vazio").string());
  escreverArquivo(pasta.path() / "conf.ini",
                  "[POSTGRES]\r\nPort=5999\r\nPastaCliente=" + (pasta.path() / "nada").string() + "\r\n");
  TBackupVORN backup(pasta.path());
  EXPECT_FALSE(backup.verificarPathPostgres());
  // 2 is ENOENT, the system's error for a program that does not exist.
  EXPECT_EQ(backup.executarBackup((pasta.path() / "x.qwb").string()), "Erro executando backup. Código:2\r\n");
  EXPECT_FALSE(std::filesystem::exists(pasta.path() / "x.qwb"));
  EXPECT_FALSE(haParciais(pasta.path()));
}

// Against the test cluster: a real pg_dump of a database of the test's own.
class BackupDb : public ::testing::Test {
 protected:
  // conf.ini and the password take their values from the test database's settings, so the tool
  // reaches the same database as the connection that adds the table here.
  void SetUp() override {
    const auto s = banco.settings();
    escreverConf(pasta.path(), s);
    vorn_test::usarSenha(pasta.path(), s.password);
    plat::db::Connection c(s);
    c.exec("CREATE TABLE tb_teste_backup (id INTEGER PRIMARY KEY, nome TEXT)");
    c.exec("INSERT INTO tb_teste_backup VALUES (1, 'Ação'), (2, 'outro')");
  }

  plat::testdb::TestDatabase banco;
  vorn_test::TempDir pasta{"vorn-br"};
};

TEST_F(BackupDb, DumpIsACustomArchiveWithTheSeededTables) {
  TBackupVORN backup(pasta.path());
  ASSERT_TRUE(backup.verificarPathPostgres());
  const auto destino = pasta.path() / "meu backup.qwb";
  const std::string relatorio = backup.executarBackup(processarEspacos(destino.string()));
  ASSERT_TRUE(relatorio.ends_with("\r\n\r\nBackup concluído com sucesso!\r\n")) << relatorio;
  // This line comes from pg_dump's verbose output and is matched in English, so it depends on both
  // -v and the C locale.
  EXPECT_NE(relatorio.find("dumping contents of table \"public.tb_teste_backup\""), std::string::npos) << relatorio;
  EXPECT_EQ(relatorio.find(banco.settings().password), std::string::npos);
  EXPECT_EQ(vorn_test::readText(destino).substr(0, 5), "PGDMP");

  const auto pgRestore = localizarProgramaPostgres("pg_restore", "/usr/lib/postgresql/15/bin");
  ASSERT_FALSE(pgRestore.empty());
  plat::SpawnOptions opcoes;
  // With -l pg_restore only lists the archive's contents and needs no database, so exit code 0
  // shows that the file can be read as an archive.
  opcoes.argv = {pgRestore.string(), "-l", destino.string()};
  opcoes.output = plat::ChildOutput::Capture;
  auto lista = plat::ChildProcess::spawn(opcoes);
  lista.waitForever();
  EXPECT_EQ(lista.exitCode(), 0);
  EXPECT_NE(lista.output().find("TABLE public tb_teste_backup"), std::string::npos) << lista.output();
  // SetUp does not create this table: it comes with the test database, so the dump covers more
  // than the table added here.
  EXPECT_NE(lista.output().find("TABLE public tb_usuarios"), std::string::npos);
  EXPECT_NE(lista.output().find("TABLE DATA public tb_teste_backup"), std::string::npos);
}

TEST_F(BackupDb, WrongPasswordFailsAndKeepsThePreviousBackup) {
  TBackupVORN backup(pasta.path());
  // Replaces the password after construction, when the one from the secrets file would otherwise
  // be used. The cluster has to ask for passwords: if it let the user in without one, the dump
  // would succeed.
  backup.getBancoDados().setSenha("senha-errada");
  const auto destino = pasta.path() / "VORN.qwb";
  escreverArquivo(destino, "PGDMP anterior");
  const std::string relatorio = backup.executarBackup(destino.string());
  EXPECT_TRUE(relatorio.ends_with("\n.\nErro executando backup.\r\n")) << relatorio;
  EXPECT_NE(relatorio.find("pg_dump: error:"), std::string::npos) << relatorio;
  EXPECT_EQ(relatorio.find("senha-errada"), std::string::npos);
  EXPECT_EQ(vorn_test::readText(destino), "PGDMP anterior");
  EXPECT_FALSE(haParciais(pasta.path()));
}

// The backup tool's button, with the stand-in pg_dump.
class CopiaSegurancaProc : public PgDumpFalsoProc {
 protected:
  // The handler captures this fixture and outlives it unless removed, so a later message would use
  // a destroyed object.
  void TearDown() override { plat::ui::setMessageHandler({}); }

  // The choice is copied into its callback, while the others write to the fixture's lists, which
  // outlive the temporary tool object. nullopt stands for a cancelled file dialog.
  TCopiaSegurancaVORN::Tela tela(std::optional<std::string> escolha) {
    TCopiaSegurancaVORN::Tela t;
    t.escolherArquivo = [escolha] { return escolha; };
    t.limparLog = [this] { log.clear(); };
    t.adicionarLog = [this](const std::string& l) { log.push_back(l); };
    t.habilitarBotao = [this](bool sim) { botao.push_back(sim); };
    return t;
  }
  // Gives the same answer to every question and records each as "title|text", so a test can check
  // both the wording and the number of questions.
  void responder(plat::ui::Button resposta) {
    plat::ui::setMessageHandler([this, resposta](const plat::ui::MessageRequest& r) {
      perguntas.push_back(r.title + "|" + r.text);
      return resposta;
    });
  }

  std::vector<std::string> log;
  std::vector<bool> botao;
  std::vector<std::string> perguntas;
};

TEST_F(CopiaSegurancaProc, CancelledChoiceOrNoChangesNothing) {
  const auto destino = pasta.path() / "VORN.qwb";
  escreverArquivo(destino, "PGDMP anterior");
  responder(plat::ui::No);
  TCopiaSegurancaVORN(tela(std::nullopt), pasta.path()).btnSalvarClick();
  // A cancelled dialog ends the click before the button is disabled or a question is asked, so the
  // lists are still empty for the second click.
  EXPECT_TRUE(botao.empty());
  EXPECT_TRUE(perguntas.empty());

  TCopiaSegurancaVORN(tela(destino.string()), pasta.path()).btnSalvarClick();
  // Disabled during the work and enabled again afterwards, also when the answer is No.
  EXPECT_EQ(botao, (std::vector<bool>{false, true}));
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0], "Atenção|Este processo irá executar a cópia do banco de dados do VORN.\nOs dados serão "
                          "salvos em: '" +
                              destino.string() + "'.\nDeseja prosseguir?");
  EXPECT_EQ(vorn_test::readText(destino), "PGDMP anterior");
  EXPECT_FALSE(std::filesystem::exists(bin / "argv.txt"));
}

TEST_F(CopiaSegurancaProc, YesReplacesTheChosenFile) {
  const auto destino = pasta.path() / "meu backup.qwb";
  escreverArquivo(destino, "PGDMP anterior");
  responder(plat::ui::Yes);
  TCopiaSegurancaVORN(tela(destino.string()), pasta.path()).btnSalvarClick();
  EXPECT_EQ(vorn_test::readText(destino), "PGDMPfalso");
  // Guards the index size() - 2 below. The report ends in an empty line and the success message,
  // and its last line break adds no further entry to the log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "Salvando backup em " + destino.string());
  EXPECT_EQ(log.back(), "Backup concluído com sucesso!");
  EXPECT_EQ(log[log.size() - 2], "");
  EXPECT_EQ(botao, (std::vector<bool>{false, true}));
}

TEST_F(CopiaSegurancaProc, UnwritableDestinationStopsWithTheUsersMessage) {
  responder(plat::ui::Yes);
  // The first destination lies in a folder that does not exist, so the file cannot be created. The
  // second is the folder itself: something already stands there and has to be deleted first, which
  // fails, hence the other message.
  struct Caso {
    std::filesystem::path destino;
    const char* mensagem;
  } casos[] = {
      {pasta.path() / "sem pasta" / "VORN.qwb",
       "Impossível criar arquivo de destino. Verifique as permissões de gravação."},
      {pasta.path(), "Impossível excluir arquivo de destino. Verifique as permissões de gravação."},
  };
  for (const auto& c : casos) {
    botao.clear();
    try {
      TCopiaSegurancaVORN(tela(c.destino.string()), pasta.path()).btnSalvarClick();
      // Unlike FAIL(), this does not leave the test, so the second case still runs.
      ADD_FAILURE() << c.destino;
    } catch (const plat::Exception& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
    // The button has to be enabled again even when the click ends in an exception, or the user
    // could not try another file.
    EXPECT_EQ(botao, (std::vector<bool>{false, true}));
  }
  EXPECT_FALSE(std::filesystem::exists(bin / "argv.txt"));
}
