// The backup task: its form checks, an archive run of a desktop system with
// its date marks and the MIQW lock, and the server's own dump, each recorded
// (or not) in the backup history.
#include "server/tasks/maintenance/TTarefaBackupController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "platform/base/LittleEndian.h"
#include "platform/files/File.h"
#include "server/backup/tests/BackupTestSupport.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/core/tests/CadastroTeste.h"
#include "server/tasks/maintenance/FormatoQWB.h"
#include "server/tasks/maintenance/SubsistemaAtualizacao.h"

namespace fs = std::filesystem;

namespace {

// The day of the fixture's clock as year, month and day in one number, the form a slot of
// CTNAVIS.QD holds; it has to change together with `relogio`.
constexpr int kHoje = 20260315;

// Sets up the installation every test here starts from: group G1 with four companies of one file
// each, plus one file of the group itself. A test builds a task with novaTarefa, then reads its
// form error through erroDe or runs it through executar and looks at what the run left behind.
class BackupDb : public CadastroTeste {
 protected:
  BackupDb() {
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (41, 'Cópias') RETURNING 1");
    escrever(local("S\\EFQW\\SISTEMA\\EFQW.EXE"), "");
    fs::create_directories(local("S\\BACKUP"));
    fs::create_directories(local("S\\DADOSGERAIS"));
    grupo(3, "EFQW\\G1", 60, {{{"Codigo", 1}}, {{"Codigo", 2}}, {{"Codigo", 3}}, {{"Codigo", 4}}});
    for (const char* c : {"1", "2", "3", "4"}) escrever(local("S\\EFQW\\G1\\" + std::string(c) + "\\a.qd"), c);
    // A file outside the company folders is archived under company 0, which shows the tests that
    // the group's own files were taken.
    escrever(local("S\\EFQW\\G1\\livro.qd"), "do grupo");
  }

  // A task made by the factory, as the scheduler makes it.
  std::unique_ptr<TTarefaController> novaTarefa(const std::string& sistema, const std::string& destino,
                                                std::vector<std::string> grupos = {"G1"}) {
    // The creators are registered just around the one call that needs them and removed again, so a
    // test can call novaTarefa several times.
    criarSubsistemaAtualizacao()->registrarTarefas();
    auto t = criarControllerPorTipo(10004);
    removerCriadoresTarefas();
    t->setId(9);
    t->setTipoTarefa(10004);
    t->setDescricao("Cópia diária");
    t->setRelogio(relogio);
    valor(*t, "comboSistemas", {sistema});
    valor(*t, "editCaminhoFinalBackup", {destino});
    valor(*t, "listaBases", std::move(grupos));
    return t;
  }
  static void valor(TTarefa& t, const std::string& campo, std::vector<std::string> valores) {
    t.getCampoFormularioPorNome(campo).getValores() = std::move(valores);
  }
  // Turns the form check into one text, the exception's message or "(aceito)", so one table can
  // hold refused and accepted cases.
  static std::string erroDe(TTarefaController& t) {
    try {
      t.validarCampos();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(aceito)";
  }
  // Runs the task in schedule 41 and answers its run's statuses.
  std::vector<std::string> executar(TTarefaController& t) {
    // The run must be registered before Executar, and its number is what the statuses are read by.
    // They come as "company/status"; this task has the single company 0, with 10004 for a finished
    // run and 10005 for a failed one.
    const int run = vorn_test::registrarExecucao(t, 41, "Cópias");
    t.Executar();
    return vorn_test::statusExecucao(run);
  }
  std::vector<std::string> historico() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT caminho_arquivo, id_sistema FROM tb_tarefa_backup ORDER BY id_tarefa_backup"))
      r.push_back(l[0].asString() + "|" + l[1].asString());
    return r;
  }
  // The companies of the archive's entries (0: the group's own files).
  static std::set<int> empresasDoArquivo(const fs::path& arquivo) {
    plat::File f;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that answers one.
    EXPECT_EQ(f.open(arquivo.string(), plat::FileAccess::Read, plat::FileShare::DenyNone), plat::OpenStatus::Ok);
    const qwb::TCabecalhoQWB c = qwb::validarArquivo(f, "EFQW");
    std::set<int> empresas;
    int64_t posicao = c.posicaoArquivos;
    for (int32_t i = 0; i < c.totalArquivos; ++i) {
      qwb::TCabecalhoArquivoQWB e{};
      qwb::lerEntrada(f, posicao, e);
      // Entries of the general data do not belong to the group, so their company codes must stay
      // out of the set.
      if (e.codigoGrupo != qwb::GRUPO_DADOS_GERAIS) empresas.insert(e.codigoEmpresa);
      // The next header begins where this entry's compressed data end: data at 500 with 120
      // compressed bytes put it at 620.
      posicao = e.PosicaoInicialDados + e.TamanhoCompactado;
    }
    return empresas;
  }

  // 09:07:03.045 on 15 March 2026. The one-digit parts show whether a composed name pads its
  // numbers with zeros.
  RelogioTeste relogio{plat::encodeDate(2026, 3, 15) + plat::encodeTime(9, 7, 3, 45)};
};

TEST_F(BackupDb, TheFormIsCheckedBeforeAnythingIsWritten) {
  fs::create_directories(raiz_ / "fora");
  // The link lies under S, where copies are accepted, but leads out of it. OUTRA exists too, so
  // neither refusal can come from a missing folder.
  fs::create_directory_symlink(raiz_ / "fora", local("S\\ATALHO"));
  fs::create_directories(local("OUTRA"));
  struct Caso {
    const char* sistema;
    const char* destino;
    std::vector<std::string> grupos;
    const char* erro;
  } casos[] = {
      {"EFQW-Escrita Fiscal", "C", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"EFQW-Escrita Fiscal", "C:\\S\\NADA", {"G1"}, "O destino final do arquivo de backup não existe."},
      // Only the pickers' roots may receive a copy, links resolved.
      {"EFQW-Escrita Fiscal", "C:\\OUTRA", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"EFQW-Escrita Fiscal", "C:\\S\\ATALHO", {"G1"}, "O destino final do arquivo de backup é inválido."},
      // Outside the roots one answer, whether the folder exists or not, and
      // nothing is looked up on the way.
      {"EFQW-Escrita Fiscal", "C:\\OUTRA\\NADA", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"EFQW-Escrita Fiscal", "..\\..\\etc", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"EFQW-Escrita Fiscal", "..\\..\\nada", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"EFQW-Escrita Fiscal", "\\\\srv\\share", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"EFQW-Escrita Fiscal", "C:\\S\\..\\OUTRA", {"G1"}, "O destino final do arquivo de backup é inválido."},
      {"", "C:\\S\\BACKUP", {"G1"}, "Nenhum sistema válido foi selecionado para tarefa de backup."},
      {"EFQW-Escrita Fiscal", "C:\\S\\BACKUP", {"G1", "../x"}, "Grupo inválido: ../x"},
      {"EFQW-Escrita Fiscal", "C:\\S\\BACKUP\\", {"G1"}, "(aceito)"},
  };
  for (const auto& caso : casos) {
    auto t = novaTarefa(caso.sistema, caso.destino, caso.grupos);
    EXPECT_EQ(erroDe(*t), caso.erro) << caso.destino;
  }
}

TEST_F(BackupDb, AOneGroupCopyLeavesOutTheListedCompaniesAndMarksTheOthers) {
  // Slot 0 and company 9's slot keep what they hold; the file grows to 4000.
  std::string marcas(40, '\0');
  plat::writeLE<int32_t>(marcas.data(), 777);
  // Byte 36 is slot 9, at four bytes a slot. G1 has no company 9, so the run must leave this older
  // date alone.
  plat::writeLE<int32_t>(marcas.data() + 36, 20250101);
  escrever(local("S\\EFQW\\G1\\CTNAVIS.QD"), marcas);
  // With this file present the run takes MIQW to be busy with an integration: it skips the MIQW
  // data, logs that and still finishes.
  escrever(local("S\\DADOSGERAIS\\IMPEFQW.QD"), "");
  auto t = novaTarefa("EFQW-Escrita Fiscal", "C:\\S\\BACKUP");
  valor(*t, "checkCopiarMIQW", {"TRUE"});
  // In a copy of one group the list names the companies to leave out, so 2 and 3 here leave 1 and
  // 4 in the archive.
  t->getListaCodigosEmpresas() = {"2", "3"};

  EXPECT_EQ(executar(*t), std::vector<std::string>{"0/10004"});

  const fs::path arquivo = local("S\\BACKUP\\EFQW.QWB");
  EXPECT_EQ(empresasDoArquivo(arquivo), (std::set<int>{0, 1, 4}));
  EXPECT_EQ(historico(), std::vector<std::string>{"C:\\S\\BACKUP\\EFQW.QWB|10003"});
  const std::string lidas = ler(local("S\\EFQW\\G1\\CTNAVIS.QD"));
  // ASSERT, because the slot reads below would run past the end of a shorter text. 4000 bytes are
  // 1000 slots of four.
  ASSERT_EQ(lidas.size(), 4000u);
  const auto slot = [&](int i) {
    return plat::readLE<int32_t>(reinterpret_cast<const uint8_t*>(lidas.data()) + 4 * i);
  };
  EXPECT_EQ(slot(0), 777);
  EXPECT_EQ(slot(1), kHoje);
  EXPECT_EQ(slot(2), 0);
  EXPECT_EQ(slot(4), kHoje);
  EXPECT_EQ(slot(9), 20250101);
  // The MIQW program was busy: nothing was locked.
  EXPECT_FALSE(fs::exists(local("S\\DADOSGERAIS\\IMPMIQW.QD")));
  const auto l = logs();
  EXPECT_NE(std::find(l.begin(), l.end(), "A tarefa '9 - Cópia diária' foi iniciada."), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "A tarefa '9 - Cópia diária' foi finalizada."), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "Cópia dos dados gerais do MIQW não foi realizada. No momento o MIQW estava processando uma "
                      "integração."),
            l.end());
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "10003|Cópia diária|A tarefa de cópia de segurança do sistema 'EFQW' foi finalizada com "
                             "sucesso. Salvamos o arquivo em: 'C:\\S\\BACKUP\\EFQW.QWB'."});
}

TEST_F(BackupDb, TheMiqwLockNeverOutlivesTheRun) {
  auto t = novaTarefa("EFQW-Escrita Fiscal", "C:\\S\\BACKUP", {"G1", "G2"});
  // An empty folder is enough to make this a copy of several groups, and it adds no company to the
  // archive.
  fs::create_directories(local("S\\EFQW\\G2"));
  valor(*t, "checkCopiarMIQW", {"TRUE"});
  EXPECT_EQ(executar(*t), std::vector<std::string>{"0/10004"});
  EXPECT_FALSE(fs::exists(local("S\\DADOSGERAIS\\IMPMIQW.QD")));
  // Several groups take every company and mark none.
  EXPECT_EQ(empresasDoArquivo(local("S\\BACKUP\\EFQW.QWB")), (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ler(local("S\\EFQW\\G1\\CTNAVIS.QD")), std::string(4000, '\0'));

  // A failing copy releases it too.
  auto falha = novaTarefa("EFQW-Escrita Fiscal", "C:\\S\\BACKUP", {"G1", "NAOEXISTE"});
  valor(*falha, "checkCopiarMIQW", {"TRUE"});
  executar(*falha);
  EXPECT_FALSE(fs::exists(local("S\\DADOSGERAIS\\IMPMIQW.QD")));
}

TEST_F(BackupDb, ARunThatCannotCopyReportsWhyAndRecordsNothing) {
  struct Caso {
    const char* sistema;
    const char* filtro;
    const char* mensagem;
  } casos[] = {
      {"EFQW-Escrita Fiscal", "A.B.C", "Exceções podem conter apenas um '.'"},
      // A system the installation no longer shows.
      {"ESQW-Editor de Arquivos da EFD", "", "Sistema cadastrado para efetuar cópia de segurança não foi encontrado."},
  };
  for (const auto& caso : casos) {
    auto t = novaTarefa(caso.sistema, "C:\\S\\BACKUP");
    valor(*t, "editFiltros", {caso.filtro});
    // Both cases pass the form check, so the errors expected below arise in the run itself.
    EXPECT_EQ(erroDe(*t), "(aceito)");
    // Without this the second case would also find the first one's message.
    sql("DELETE FROM tb_mensagens");
    EXPECT_EQ(executar(*t), std::vector<std::string>{"0/10005"});
    EXPECT_EQ(mensagens(), std::vector<std::string>{"10002|Cópia diária|Erro na tarefa:Cópia diária::" +
                                                    std::string(caso.mensagem)});
  }
  EXPECT_TRUE(historico().empty());
  EXPECT_FALSE(fs::exists(local("S\\BACKUP\\EFQW.QWB")));
}

// The server's own copy with a stand-in pg_dump first on PATH, and the
// server's program found in its own folder.
class BackupServidorDb : public BackupDb {
 protected:
  BackupServidorDb() {
    const fs::path bin = raiz_ / "bin";
    fs::create_directories(bin);
    // The script fails with exit code 1 while a file named falhar lies beside it. Otherwise it
    // searches its arguments for -f and writes PGDMPfalso to the path that follows, a text the
    // tests can tell from an older copy. It connects to no database.
    escrever(bin / "pg_dump",
             "#!/bin/sh\n"
             "if [ -e \"$(dirname \"$0\")/falhar\" ]; then echo 'pg_dump: error: connection refused' >&2; exit 1; fi\n"
             "while [ $# -gt 0 ]; do if [ \"$1\" = -f ]; then shift; printf PGDMPfalso > \"$1\"; fi; shift; done\n");
    ::chmod((bin / "pg_dump").c_str(), 0755);
    const char* atual = std::getenv("PATH");
    // getenv answers null for an unset variable, and a std::string must not be built from null.
    pathAntigo_ = atual ? atual : "";
    ::setenv("PATH", (bin.string() + ":" + pathAntigo_).c_str(), 1);
    escrever(programa() / "conf.ini",
             "[POSTGRES]\r\nServer=127.0.0.1\r\nPort=5999\r\nDatabase=vorn\r\nUser=vornusr\r\n");
    escrever(programa() / "DireruziVorn", "");
  }
  // PATH belongs to the whole process, so a later test in it would otherwise still search this
  // test's folder first.
  ~BackupServidorDb() override { ::setenv("PATH", pathAntigo_.c_str(), 1); }

  std::string pathAntigo_;
};

TEST_F(BackupServidorDb, OnlyADumpThatSucceededIsRecorded) {
  // The blank shows that the path reaches pg_dump as one argument; if it were split, the script
  // would write to another file.
  fs::create_directories(local("S\\BACKUP\\com espaço"));
  auto t = novaTarefa("VORN-Robô", "C:\\S\\BACKUP\\com espaço");
  EXPECT_EQ(executar(*t), std::vector<std::string>{"0/10004"});
  EXPECT_EQ(ler(local("S\\BACKUP\\com espaço\\VORN.QWB")), "PGDMPfalso");
  EXPECT_EQ(historico(), std::vector<std::string>{"C:\\S\\BACKUP\\com espaço\\VORN.QWB|10007"});

  // A failed dump beside an older copy of the same name is a failure.
  escrever(raiz_ / "bin" / "falhar", "");
  // A run that judged success by the file's presence would take this copy for a new dump. Its
  // different text proves below that it was not touched.
  escrever(local("S\\BACKUP\\com espaço\\VORN.QWB"), "PGDMP de ontem");
  sql("DELETE FROM tb_mensagens");
  EXPECT_EQ(executar(*t), std::vector<std::string>{"0/10005"});
  EXPECT_EQ(ler(local("S\\BACKUP\\com espaço\\VORN.QWB")), "PGDMP de ontem");
  EXPECT_EQ(historico().size(), 1u);
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 1u);
  // rfind from position 0 can match only at the very start, so this asks for a prefix. What
  // follows the prefix is not compared, only printed when the check fails.
  EXPECT_EQ(m[0].rfind("10002|Cópia diária|Erro na tarefa:Cópia diária::Erro gerando backup do VORN: ", 0), 0u) << m[0];
}

TEST_F(BackupServidorDb, AComposedNameCarriesTheMomentOfTheRun) {
  auto t = novaTarefa("VORN-Robô", "C:\\S\\BACKUP");
  valor(*t, "checkNomeComposto", {"TRUE"});
  EXPECT_EQ(executar(*t), std::vector<std::string>{"0/10004"});
  // Day, month and year, then hour, minute, second and millisecond, none of them padded:
  // 09:07:03.045 becomes 9.7.3.45.
  EXPECT_EQ(historico(), std::vector<std::string>{"C:\\S\\BACKUP\\VORN_15.3.2026_9.7.3.45.QWB|10007"});
}

}  // namespace
