/*
 * Checks how the list of system updates is read from tb_atualizacoes, how each row's state is
 * worked out and when an installer may be started. The fixture maps drive D: to a temporary
 * folder, writes shell scripts there as installers and records their digests in the table. Tests
 * call carregar() first and then instalar() with an index into the loaded list. What happened is
 * read back from the file a script leaves behind, the messages shown and the notified flags in the
 * database.
 */
#include "server/core/TCentralVersoes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/base/UiHooks.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/model/SHA1.h"
#include "server/persistence/testing/BancoTeste.h"

namespace fs = std::filesystem;

namespace {

// The installers are small scripts that write their arguments beside them.
class TCentralVersoesDb : public BancoTeste {
 protected:
  // The path mapper and the message handler are global to the process, so the destructor has to
  // put both back. The handler answers with the default button, which lets a prompt pass without a
  // user while its text is kept for the test.
  TCentralVersoesDb() {
    fs::create_directories(pasta / "ATUALIZACOES");
    plat::PathMapper mapa;
    mapa.mapDrive('D', pasta);
    plat::PathMapper::setGlobal(mapa);
    sql("DELETE FROM tb_atualizacoes");
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
  }
  // The handler captured this fixture, so it must be gone before the members it writes to are
  // destroyed.
  ~TCentralVersoesDb() override {
    plat::ui::setMessageHandler({});
    plat::PathMapper::setGlobal({});
  }

  // Writes the installer and its row; the digest recorded is the file's
  // unless given.
  std::string instalador(const std::string& sigla, int idSistema, const std::string& versao,
                         std::optional<std::string> hash = std::nullopt, const std::string& resumo = "") {
    // The script writes its argument count, a colon and the arguments: "2:UNIDADE D:" means the
    // two arguments UNIDADE and D:, and "0:" means none.
    const std::string nome = "Instalar" + sigla + ".exe";
    const fs::path local = pasta / "ATUALIZACOES" / nome;
    // Written aside and renamed, so the test never reads a half-written file.
    std::ofstream(local) << "#!/bin/sh\necho \"$#:$*\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
    fs::permissions(local, fs::perms::owner_all);
    const std::string caminho = "D:\\ATUALIZACOES\\" + nome;
    // No hash given means the digest of the file just written; an empty string is stored as it is,
    // which is how a row without a digest is made. The file must therefore be complete before this
    // insert.
    sql("INSERT INTO tb_atualizacoes (id_sistema, revisao, versao, resumo, hash, caminho_arquivo) "
        "VALUES ($1, '3137', $2, $3, $4, $5)",
        {idSistema, versao, resumo, hash ? *hash : calcularSha1Arquivo(local.string()), caminho});
    return nome;
  }
  // The arguments the installer got, once it has run (empty: it did not).
  std::string argumentos(const std::string& nome, bool esperar = true) {
    const fs::path marca = pasta / "ATUALIZACOES" / (nome + ".args");
    // Starting an installer does not wait for it to run, so the marker file is polled for. Pass
    // false when no run is expected, or the whole timeout is spent waiting for nothing.
    if (esperar) vorn_test::eventually([&] { return fs::exists(marca); });
    std::ifstream in(marca);
    std::string texto;
    std::getline(in, texto);
    return texto;
  }
  // Creates an update message for one system, with an unread and not yet notified row for user
  // 10001, and returns its id for notificada().
  int mensagemAtualizacao(int idSistema) {
    int id = inteiro("INSERT INTO tb_mensagens (tipo_mensagem, id_sistema_destino, titulo) VALUES (10005, $1, 'x') "
                     "RETURNING id_mensagem",
                     {idSistema});
    sql("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem, visualizada, resumida, notificada, excluida) "
        "VALUES (10001, $1, false, false, false, false)",
        {id});
    return id;
  }
  bool notificada(int idMensagem) {
    return sql("SELECT notificada FROM tb_mensagens_usuarios WHERE id_mensagem = $1", {idMensagem})[0][0].asBool();
  }

  // Must stay above pasta, which is initialised from it.
  vorn_test::TempDir tmp{"versoes"};
  const fs::path pasta = tmp.path();
  std::vector<std::string> mensagens;
};

// Rows go in as EFQW, DPQW, VORN and must come out sorted by abbreviation, so the indexes below
// follow that order.
TEST_F(TCentralVersoesDb, StatesAndRowsByAbbreviation) {
  instalador("EFQW", 10003, "5.10", std::nullopt, "Correções");
  instalador("DPQW", 10002, "7.01");
  const std::string vorn = instalador("VORN", 10007, "2.83");
  fs::remove(pasta / "ATUALIZACOES" / vorn);

  // Stands in for the lookup of the installed version. DPQW answers 7.01 like its row and is
  // installed; EFQW answers 7.00 against 5.10, and a different version counts as available even
  // though the installed number is higher.
  TCentralVersoes central([](const std::string& sigla) { return sigla == "DPQW" ? "7.01" : "7.00"; });
  central.carregar();
  const auto& v = central.versoes();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].sigla, "DPQW");
  EXPECT_EQ(v[0].estado, TCentralVersoes::instalada);
  EXPECT_EQ(v[1].sigla, "EFQW");
  EXPECT_EQ(v[1].estado, TCentralVersoes::disponivel);
  EXPECT_EQ(v[1].resumo, "Correções");
  EXPECT_EQ(v[1].revisao, "3137");
  EXPECT_EQ(v[1].caminhoArquivo, "D:\\ATUALIZACOES\\InstalarEFQW.exe");
  EXPECT_EQ(v[2].sigla, "VORN");
  EXPECT_EQ(v[2].estado, TCentralVersoes::instaladorAusente);
  EXPECT_EQ(TCentralVersoes::corFundo(TCentralVersoes::instaladorAusente), 0xEEEBC8);
  EXPECT_EQ(TCentralVersoes::corFundo(TCentralVersoes::instalada), 0x9FFF9F);
  EXPECT_EQ(TCentralVersoes::corFonte(TCentralVersoes::disponivel), -1);

  // A missing installer starts nothing.
  EXPECT_EQ(central.instalar(2), TCentralVersoes::Resultado::naoIniciado);
}

TEST_F(TCentralVersoesDb, ADesktopInstallerGetsItsDriveAndTheUpdateMessagesAreNotified) {
  const std::string efqw = instalador("EFQW", 10003, "5.10");
  const int daEscrita = mensagemAtualizacao(10003);
  // A message for another system, to show that only those of the system being installed are
  // marked.
  const int daFolha = mensagemAtualizacao(10002);
  TCentralVersoes central;
  central.carregar();
  EXPECT_EQ(central.instalar(0), TCentralVersoes::Resultado::iniciado);
  EXPECT_EQ(argumentos(efqw), "2:UNIDADE D:");
  EXPECT_TRUE(notificada(daEscrita));
  EXPECT_FALSE(notificada(daFolha));
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(TCentralVersoesDb, AnInstalledVersionIsAnnouncedAndInstalledAgain) {
  const std::string vorn = instalador("VORN", 10007, "2.83");
  TCentralVersoes central([](const std::string&) { return "2.83"; });
  central.carregar();
  EXPECT_EQ(central.instalar(0), TCentralVersoes::Resultado::iniciado);
  // The notice does not stop the installation: the script still runs, and for VORN it gets no
  // arguments, unlike EFQW above.
  EXPECT_EQ(mensagens, std::vector<std::string>{"Esta versão do sistema já está instalada."});
  EXPECT_EQ(argumentos(vorn), "0:");
}

TEST_F(TCentralVersoesDb, AnInstallerThatIsNotTheOneDownloadedIsNotStarted) {
  const std::string alterado = instalador("EFQW", 10003, "5.10");
  const std::string semHash = instalador("DPQW", 10002, "7.01", "");
  const int daEscrita = mensagemAtualizacao(10003);
  // Changed on disk after the download.
  std::ofstream(pasta / "ATUALIZACOES" / alterado, std::ios::app) << "echo outro\n";

  TCentralVersoes central;
  central.carregar();
  EXPECT_EQ(central.versoes()[1].sigla, "EFQW");
  EXPECT_EQ(central.instalar(1), TCentralVersoes::Resultado::naoIniciado);
  EXPECT_EQ(central.instalar(0), TCentralVersoes::Resultado::naoIniciado);
  // Gives a script started by mistake time to leave its marker; without the pause the two checks
  // below could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(argumentos(alterado, false), "");
  EXPECT_EQ(argumentos(semHash, false), "");
  EXPECT_FALSE(notificada(daEscrita));
}

TEST_F(TCentralVersoesDb, AnEmptyTableListsNothing) {
  TCentralVersoes central;
  central.carregar();
  EXPECT_TRUE(central.versoes().empty());
  // An index outside the list is refused rather than read.
  EXPECT_EQ(central.instalar(0), TCentralVersoes::Resultado::naoIniciado);
}

}  // namespace
