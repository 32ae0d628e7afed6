// The restore windows on the offscreen platform: the restore dialog over a
// real archive, and the backup history with its two ways to restore.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "platform/base/UiHooks.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "server/core/EncerramentoServidor.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/tasks/maintenance/TQWBStudio.h"
#include "server/tasks/maintenance/tests/ArvoreTeste.h"
#include "server/tasks/maintenance/ui/TDPRestorStudio.h"
#include "server/tasks/maintenance/ui/TfrmArquivosRestauracao.h"
#include "tests/GuiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder seen as drive X: and a database whose systems folder is X:\S.
// Messages are recorded instead of shown, so a test can compare the exact texts in their order.
class RestauracaoJanelasDb : public BancoTeste {
 protected:
  RestauracaoJanelasDb() {
    plat::PathMapper mapa;
    mapa.mapDrive('X', raiz.path());
    plat::PathMapper::setGlobal(mapa);
    // Existing rows are removed first so that the inserted one is the only configuration the code
    // under test can find.
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'X:\\S') RETURNING 1");
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      // Answering with the default button stands for an operator who just presses Enter; a
      // question whose default is No is therefore declined.
      return r.defaultButton;
    });
  }
  ~RestauracaoJanelasDb() override {
    // The handlers and the path mapper are global, and the message handler captures this fixture,
    // so they must be cleared before it is destroyed.
    plat::ui::setMessageHandler(nullptr);
    plat::ui::setQuitHandler(nullptr);
    plat::PathMapper::setGlobal({});
  }

  // Turns a Windows path such as X:\B\a.QWB into the matching path under the temporary folder, for
  // use with std::filesystem.
  fs::path local(const std::string& windows) const { return plat::PathMapper::global().toLocal(windows); }
  void escrever(const std::string& windows, const std::string& bytes) {
    const fs::path p = local(windows);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // An archive of group G1 (companies 1 and 5) in X:\B\EFQW.QWB.
  std::string arquivo() {
    // Names are written in lower case here, while the tests look for them in upper case, such as
    // LIVRO.QD and B.QD, both in the dialog's list and after restoring.
    escrever("X:\\S\\EFQW\\G1\\livro.qd", "grupo");
    escrever("X:\\S\\EFQW\\G1\\1\\EMPRESAS.QD", cadastro("EMPRESA UM", "11222333000181"));
    escrever("X:\\S\\EFQW\\G1\\1\\a.qd", "um");
    escrever("X:\\S\\EFQW\\G1\\5\\EMPRESAS.QD", cadastro("EMPRESA CINCO", "44555666000199"));
    escrever("X:\\S\\EFQW\\G1\\5\\b.qd", "cinco");
    fs::create_directories(local("X:\\S\\EFQW\\SISTEMA"));
    fs::create_directories(local("X:\\S\\DADOSGERAIS"));
    fs::create_directories(local("X:\\B"));
    TQWBStudio escritor;
    escritor.setSilencioso(true);
    escritor.setSistema("EFQW");
    escritor.setDiretorioDoSistemaOrigem("X:\\S\\EFQW\\");
    escritor.setDiretorioDadosGerais("X:\\S\\DADOSGERAIS\\");
    escritor.setDiretorioDestino("X:\\B\\");
    escritor.setGrupos({"G1"});
    // The file name is read only after the archive has been written.
    escritor.compactar();
    return escritor.getNomeArquivoCopia();
  }
  // One recorded copy of the system.
  void copiaRegistrada(const std::string& caminho, int sistema) {
    // The execution row comes first because the backup row refers to its id. It belongs to no
    // schedule run, which is why these copies alone do not make the form report a running task.
    const int execucao =
        inteiro("INSERT INTO tb_tarefa_execucao (id_tarefa, descricao, id_status) VALUES (9, 'Cópia diária', 10004) "
                "RETURNING id_tarefa_execucao");
    sql("INSERT INTO tb_tarefa_backup (id_tarefa_execucao, caminho_arquivo, data, hora, id_sistema) "
        "VALUES ($1, $2, '2026-03-15', '09:07:03', $3) RETURNING 1",
        {execucao, caminho, sistema});
  }

  vorn_test::TempDir raiz{"restauracao"};
  // Texts shown so far, oldest first; tests clear it between steps so that each comparison covers
  // one action.
  std::vector<std::string> mensagens;
};

TEST_F(RestauracaoJanelasDb, TheDialogOpensTheArchiveAndAsksForADestinationFirst) {
  const std::string copia = arquivo();
  TDPRestorStudio dialogo;
  dialogo.sigla = "EFQW";
  dialogo.setArquivoRestaurar(copia);
  dialogo.show();
  // The dialog opens the archive from a 100 ms timer after it is shown, so the test must let
  // events run; the file group becoming visible marks success. On a timeout, the recorded messages
  // tell why.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogo.gbArquivos->isVisible(); }, 5000))
      << testing::PrintToString(mensagens);

  // rfind with start position 0 can only match at the beginning, so this tests the prefix and
  // leaves the varying date out.
  EXPECT_EQ(dialogo.lbSelecionaArquivos->text().toStdString().rfind("Cópia gerada em: ", 0), 0u);
  EXPECT_NE(dialogo.lbSelecionaArquivos->text().toStdString().find("  Grupo de Trabalho: G1"), std::string::npos);
  // One entry for the general data plus one for each of companies 1 and 5.
  ASSERT_EQ(dialogo.clbEmpresas->count(), 3);
  EXPECT_EQ(dialogo.clbEmpresas->item(0)->text().toStdString(), "_DADOS GERAIS PARA TODAS AS EMPRESAS-0");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dialogo.clbEmpresas->item(i)->checkState(), Qt::Checked);
  // The general data's files are the group's own.
  EXPECT_EQ(dialogo.clbArquivos->findItems("LIVRO.QD", Qt::MatchExactly).size(), 1);
  QStringList grupos;
  for (int i = 0; i < dialogo.cbGrupos->count(); ++i) grupos << dialogo.cbGrupos->itemText(i);
  // Index 0 is the prompt, not a group, so an index of 0 further down means that no existing group
  // is chosen.
  EXPECT_EQ(grupos, (QStringList{".Selecionar Grupo", "G1"}));

  // No destination: that is the first and only thing said.
  mensagens.clear();
  dialogo.btExecutarClick();
  EXPECT_EQ(mensagens, std::vector<std::string>{"Informe o Novo Grupo de Trabalho, ou selecione um existente."});

  // Choosing a group empties the new name, typing a name drops the group.
  dialogo.edNovoGrupo->setText("X");
  dialogo.cbGrupos->setCurrentIndex(1);
  EXPECT_TRUE(dialogo.edNovoGrupo->text().isEmpty());
  QTest::keyClicks(dialogo.edNovoGrupo, "NOVO");
  EXPECT_EQ(dialogo.cbGrupos->currentIndex(), 0);

  // A new group restores into its own folder.
  mensagens.clear();
  dialogo.btExecutarClick();
  // Comparing the whole list also shows that no warning or question came before the success
  // message.
  EXPECT_EQ(mensagens, std::vector<std::string>{"Restauração concluída com sucesso."});
  EXPECT_EQ(vorn_test::readText(local("X:\\S\\EFQW\\NOVO\\5\\B.QD")), "cinco");
  EXPECT_EQ(vorn_test::readText(local("X:\\S\\EFQW\\NOVO\\LIVRO.QD")), "grupo");
}

// The same archive bytes are accepted in the test above. Here the copy's file name names no system
// and sigla is left unset, so the dialog has nothing to identify the system by.
TEST_F(RestauracaoJanelasDb, AnArchiveOfNoKnownSystemIsRefused) {
  fs::create_directories(local("X:\\B"));
  fs::copy_file(local(arquivo()), local("X:\\B\\copia.qwb"));
  TDPRestorStudio dialogo;
  dialogo.setArquivoRestaurar("X:\\B\\copia.qwb");
  dialogo.show();
  // Opening is driven by the timer, so the refusal arrives later; the first recorded message ends
  // the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mensagens.empty(); }, 5000));
  EXPECT_EQ(mensagens, std::vector<std::string>{"'Arquivo' não é válido."});
  EXPECT_FALSE(dialogo.gbArquivos->isVisible());
}

TEST_F(RestauracaoJanelasDb, TheHistoryRestoresOnlyCopiesThatAreThere) {
  escrever("X:\\B\\VORN.QWB", "PGDMP");
  // No file is ever written for this record, so row 0 is the missing copy, while row 1 points to
  // the file created just above.
  copiaRegistrada("X:\\B\\sumiu.QWB", 10003);
  copiaRegistrada("X:\\B\\VORN.QWB", 10007);
  TfrmArquivosRestauracao form;
  std::vector<std::string> abertos;
  // Replaces the real dialog, whose exec would block the test, and notes each call as
  // "system|file".
  form.abrirRestauracao = [&](const std::string& s, const std::string& a) { abertos.push_back(s + "|" + a); };
  ASSERT_EQ(form.gridArquivos->rowCount(), 2);
  // As an office user sees it: nothing blank, no stray "&", no cut text.
  form.show();
  vorn::gui::salvarTela(form, "copias-de-seguranca");
  for (const std::string& falta : vorn::gui::faltasVisuais(form)) ADD_FAILURE() << falta;
  // The column must hold the full ten-character date with more than 4 pixels to spare for the
  // cell's own margins.
  EXPECT_GT(form.gridArquivos->columnWidth(2), form.gridArquivos->fontMetrics().horizontalAdvance("15/03/2026") + 4)
      << "the date is cut";
  form.hide();
  EXPECT_EQ(form.gridArquivos->item(0, 1)->text(), "EFQW");
  EXPECT_EQ(form.gridArquivos->item(0, 2)->text(), "15/03/2026");
  EXPECT_EQ(form.gridArquivos->item(0, 3)->text(), "09:07:03");
  EXPECT_EQ(form.gridArquivos->item(0, 0)->background().color(), QColor(238, 235, 200));
  // The moved file: no restore, by the button or a double-click.
  form.gridArquivos->setCurrentCell(0, 1);
  EXPECT_FALSE(form.btnRestaurar->isEnabled());
  // Called directly, past the disabled button, to show that the handler checks the file by itself
  // and returns without a message.
  form.btnRestaurarClick();
  EXPECT_TRUE(abertos.empty());
  EXPECT_TRUE(mensagens.empty());

  // The server's copy answered No (the default) starts nothing.
  bool saiu = false;
  instalarEncerrarServidor([&] { saiu = true; });
  // Removes the handler on every way out, including a failed ASSERT, because its lambda refers to
  // the local saiu.
  struct Desinstala {
    ~Desinstala() { instalarEncerrarServidor({}); }
  } desinstala;
  form.gridArquivos->setCurrentCell(1, 1);
  EXPECT_TRUE(form.btnRestaurar->isEnabled());
  form.btnRestaurarClick();
  // The recorded handler answers No, so the question is the only trace. Its date and time come
  // from the row: 2026-03-15 was stored and 15/03/2026 is shown.
  EXPECT_EQ(mensagens, std::vector<std::string>{"Confirma restauração da cópia do VORN realizada em '15/03/2026 às "
                                                "09:07:03' do sistema 'VORN'?"});
  EXPECT_FALSE(saiu);

  // While a schedule run is under way both buttons refuse.
  const int run =
      inteiro("INSERT INTO tb_agendamento_execucao (descricao, tipo_periodicidade) VALUES ('Diária', 10001) "
              "RETURNING id_agendamento_execucao");
  // Unlike the rows made by copiaRegistrada, this execution is tied to a schedule run and has
  // status 10002, which is what makes the form refuse.
  sql("INSERT INTO tb_tarefa_execucao (id_tarefa, id_agendamento_execucao, id_status) VALUES (3, $1, 10002) "
      "RETURNING 1",
      {run});
  mensagens.clear();
  form.escolherArquivo = [] { return std::string("X:\\B\\VORN.QWB"); };
  // Row 1 is still current and its file exists, so the click gets past the file check and reaches
  // the running-task check.
  form.btnRestaurarClick();
  form.btnRestaurarOutroArquivoClick();
  // Each button has its own text, so the two messages also prove that both handlers ran, in click
  // order. The picker is never reached, as nothing follows the second refusal.
  EXPECT_EQ(mensagens, (std::vector<std::string>{
                           "No momento não é posível restaurar cópias de segurança pois existe uma tarefa em "
                           "execução.\nAguarde alguns instantes.",
                           "No momento não é possível restaurar cópias de segurança pois existe uma tarefa em "
                           "execução.\nAguarde alguns instantes."}));
  EXPECT_FALSE(saiu);
}

TEST_F(RestauracaoJanelasDb, AnotherFileGoesWhereItsFirstBytesSay) {
  // A stand-in restore tool that records its arguments.
  const fs::path servidor = raiz.path() / "servidor";
  fs::create_directories(servidor);
  {
    // The inner scope closes the script before it is made executable and run. It writes one
    // argument per line, so a path with spaces stays on one line only if it was passed as a single
    // argument.
    std::ofstream(servidor / "VornRestore")
        << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n";
  }
  ::chmod((servidor / "VornRestore").c_str(), 0755);
  // Three contents for three outcomes: two bytes are too short to be recognised, a PGDMP start
  // means a database dump, and arquivo() supplies a real archive.
  escrever("X:\\B\\curto.QWB", "PG");
  escrever("X:\\B\\banco de ontem.QWB", "PGDMPxyz");
  const std::string copia = arquivo();

  TfrmArquivosRestauracao form;
  form.pastaServidor = [&] { return servidor; };
  std::vector<std::string> abertos;
  form.abrirRestauracao = [&](const std::string& s, const std::string& a) { abertos.push_back(s + "|" + a); };
  // The server's end the form asks for: the orderly close, with no
  // question after the tool has started.
  bool saiu = false;
  instalarEncerrarServidor([&] { saiu = true; });
  struct Desinstala {
    ~Desinstala() { instalarEncerrarServidor({}); }
  } desinstala;
  std::string escolhido;
  // Captures escolhido by reference, so each step below picks another file just by assigning to
  // it.
  form.escolherArquivo = [&] { return escolhido; };

  escolhido = "X:\\B\\curto.QWB";
  form.btnRestaurarOutroArquivoClick();
  EXPECT_EQ(mensagens, std::vector<std::string>{"Arquivo de Cópia de Segurança inválido."});
  escolhido = copia;
  form.btnRestaurarOutroArquivoClick();
  // Nothing stands before the bar because a picked archive is handed over without a system. The
  // server must not end on this path, as the next line checks.
  EXPECT_EQ(abertos, std::vector<std::string>{"|" + copia});
  EXPECT_FALSE(saiu);

  escolhido = "X:\\B\\banco de ontem.QWB";
  form.btnRestaurarOutroArquivoClick();
  EXPECT_TRUE(saiu);
  // The tool runs as a separate process, so its output is waited for. The file can exist before it
  // is fully written, hence the second wait on its content.
  ASSERT_TRUE(vorn_test::eventually([&] { return fs::exists(servidor / "args.txt"); }));
  EXPECT_TRUE(vorn_test::eventually([&] {
    // The tool gets two arguments: the word vorn and the dump's path, already turned from the X:
    // form into a local one.
    return vorn_test::readText(servidor / "args.txt") == "vorn\n" + local("X:\\B\\banco de ontem.QWB").string() + "\n";
  }));
}

// "Restaurar outro Arquivo" asks with a titled file dialog, in Portuguese.
TEST_F(RestauracaoJanelasDb, AnotherFileIsAskedInADialogWithItsTitle) {
  // Makes the real file dialog appear, which this test needs in order to read its title; the guard
  // below puts the default mode back for later tests.
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  struct Reinstala {
    ~Reinstala() { qwvcl::ui::installDialogHandlers(); }
  } reinstala;
  // Set after installDialogHandlers, so that this recorder is the message handler in force during
  // the test.
  plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
    mensagens.push_back(r.text);
    return r.defaultButton;
  });
  TfrmArquivosRestauracao form;
  bool abriu = false;
  form.abrirRestauracao = [&](const std::string&, const std::string&) { abriu = true; };
  form.show();
  form.activateWindow();
  // The click runs inside the helper because the file dialog is modal and would otherwise hold the
  // test; the helper reports the window that opened.
  const vorn::gui::JanelaModal aberta = vorn::gui::janelaModalDe([&] { form.btnRestaurarOutroArquivoClick(); });
  EXPECT_EQ(aberta.titulo, QStringLiteral("Abrir"));
  // Leaving the picker without a file must end quietly, with neither a restore nor a message.
  EXPECT_FALSE(abriu);
  EXPECT_TRUE(mensagens.empty());
}

}  // namespace
