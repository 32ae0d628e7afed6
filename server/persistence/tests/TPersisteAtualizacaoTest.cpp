/*
 * Runs the code that stores downloaded installers against a test database and a temporary
 * directory. The fixture maps drives C: and D: to folders below that directory, so paths with
 * drive letters written by the tested code land on real files that the tests can read back. Saving
 * writes the installer file and a row in tb_atualizacoes, and the getters then answer from that
 * row by system code. Failures are provoked by a folder in the installer's place and by an
 * unmapped drive, and in both cases the tests check that no row was left.
 */
#include "server/persistence/TPersisteAtualizacao.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// The path mapper is shared by the whole process, so the constructor installs the test mapping and
// the destructor puts an empty one back. Without that reset, later tests in the same process would
// still resolve C: and D: into this test's directory.
class TPersisteAtualizacaoDb : public BancoTeste {
 protected:
  TPersisteAtualizacaoDb() {
    std::filesystem::create_directories(raiz_ / "c");
    std::filesystem::create_directories(raiz_ / "d");
    plat::PathMapper m;
    m.mapDrive('C', raiz_ / "c");
    m.mapDrive('D', raiz_ / "d");
    plat::PathMapper::setGlobal(m);
    pastaSistemas("C:\\QWSFTW");
  }
  // Two statements are needed: the insert makes sure row 10001 exists and does nothing on a
  // conflict, then the update sets the folder whether the row is new or old. The update has no
  // WHERE, so it applies to every row of the table.
  void pastaSistemas(const std::string& pasta) {
    // The table's insert trigger keeps an existing row's folder: write it by update.
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, $1) "
        "ON CONFLICT (id_configuracao) DO NOTHING RETURNING 1",
        {pasta});
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = $1 RETURNING 1", {pasta});
  }
  ~TPersisteAtualizacaoDb() override { plat::PathMapper::setGlobal(plat::PathMapper()); }

  // The release date is day-first text. The download date read back later is this same day, not
  // the day on which the test runs.
  static std::unique_ptr<TSistemaDownload> versao(const std::string& sigla, const std::string& numero = "2.82",
                                                  int conversao = 1) {
    auto v = std::make_unique<TSistemaDownload>();
    v->setSigla(sigla);
    v->setVersao(numero);
    v->setRevisao(3137);
    v->setResumo("Correções");
    v->setTemConversao(conversao);
    v->setDataLiberacaoQW("15/12/2026");
    return v;
  }
  // The pause callback only counts, so retries take no waiting time. It captures the fixture, so
  // the returned object must not outlive the test.
  std::unique_ptr<TPersisteAtualizacao> persiste(const std::filesystem::path& programa) {
    auto p = std::make_unique<TPersisteAtualizacao>();
    p->setPastaPrograma(programa);
    p->setRevenda(77);
    p->setPausa([this] { ++pausas_; });
    return p;
  }
  std::string ler(const std::filesystem::path& arquivo) { return vorn_test::readText(arquivo); }

  // Declared before raiz_, whose initializer reads its path; members are initialized in
  // declaration order, so swapping the two would read an object not yet built.
  vorn_test::TempDir tmp_{"atualizacao"};
  const std::filesystem::path raiz_ = tmp_.path();
  int pausas_ = 0;
};

}  // namespace

TEST_F(TPersisteAtualizacaoDb, InstallerPlaces) {
  const auto servidor = raiz_ / "c" / "QWSFTW" / "Vorn" / "Direruzi";
  const auto apps = raiz_ / "d" / "Apps";
  std::filesystem::create_directories(servidor);
  std::filesystem::create_directories(apps);
  struct Caso {
    std::filesystem::path programa;
    std::string sigla;
    std::string caminho;
  };
  // Row by row: a program inside the systems folder gets both installers in ATUALIZACOES; one in
  // D:\Apps gets its own installer beside itself, while dpqw still goes to the systems folder. The
  // lower-case codes show that the file name does not depend on the case given.
  const Caso casos[] = {
      {servidor, "vorn", "C:\\QWSFTW\\ATUALIZACOES\\InstalarDireruziVORN.exe"},
      {servidor, "VNCLIENTE", "C:\\QWSFTW\\ATUALIZACOES\\InstalarVORN.exe"},
      {apps, "vorn", "D:\\Apps\\InstalarDireruziVORN.exe"},  // the folder keeps its spelling
      {apps, "dpqw", "C:\\QWSFTW\\ATUALIZACOES\\InstalarDPQW.exe"},
  };
  for (const auto& c : casos) {
    auto dono = persiste(c.programa);
    auto& p = *dono;
    EXPECT_EQ(p.getCaminhoInstalador(*versao(c.sigla)), c.caminho) << c.sigla;
  }
  // Asking for a path is enough to create the folder, since nothing has been saved in this test.
  EXPECT_TRUE(std::filesystem::is_directory(raiz_ / "c" / "QWSFTW" / "ATUALIZACOES"));
}

TEST_F(TPersisteAtualizacaoDb, SavedInstallerAndItsRow) {
  auto dono = persiste(raiz_ / "d");
  auto& p = *dono;
  // Deleting comes first, before this test has saved a row, so it must also work when there is
  // nothing to delete.
  p.excluirAtualizacao(*versao("DPQW"));
  // The explicit length of 14 keeps the bytes after the embedded zero: 4 for MZ\0\1 and 10 for the
  // word. Built from a plain literal, the string would end after MZ.
  p.salvarAtualizacao(*versao("DPQW"), std::string("MZ\0\1instalador", 14), "sha1:abc");
  EXPECT_EQ(ler(raiz_ / "c" / "QWSFTW" / "ATUALIZACOES" / "InstalarDPQW.exe"), std::string("MZ\0\1instalador", 14));
  EXPECT_EQ(p.getVersao("dpqw"), "2.82");
  EXPECT_EQ(p.getCaminhoArquivo("DPQW"), "C:\\QWSFTW\\ATUALIZACOES\\InstalarDPQW.exe");
  EXPECT_EQ(p.getDataDownload("DPQW"), plat::encodeDate(2026, 12, 15));
  EXPECT_EQ(p.getTemConversao("DPQW"), 1);
  EXPECT_EQ(p.getRevenda("DPQW"), 77);
  EXPECT_EQ(p.getHash("DPQW"), "sha1:abc");

  // A newer version replaces the row: one row per system.
  for (int i = 0; i < 2; ++i) {
    // The second pass meets the row of the first, so deleting and registering again must still
    // leave one row. Registering writes no digest, which is why the hash read below is empty and
    // not the earlier sha1:abc.
    p.excluirAtualizacao(*versao("DPQW", "2.83", 0));
    p.registrarAtualizacao(*versao("DPQW", "2.83", 0));
  }
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_atualizacoes WHERE id_sistema = 10002"), 1);
  EXPECT_EQ(p.getVersao("DPQW"), "2.83");
  EXPECT_EQ(p.getTemConversao("DPQW"), 0);
  EXPECT_EQ(p.getHash("DPQW"), "");  // no digest recorded: never installed
  EXPECT_EQ(pausas_, 0);
}

// The object was given reseller 77, yet the answer is 0, so the value comes from the stored row
// and not from the setter. An unknown system code is answered like a known one without a row.
TEST_F(TPersisteAtualizacaoDb, ASystemWithoutARowAnswersEmptyValues) {
  auto dono = persiste(raiz_ / "d");
  auto& p = *dono;
  EXPECT_EQ(p.getVersao("EFQW"), "");
  EXPECT_EQ(p.getCaminhoArquivo("EFQW"), "");
  EXPECT_EQ(p.getDataDownload("EFQW"), 0);
  EXPECT_EQ(p.getTemConversao("EFQW"), 0);
  EXPECT_EQ(p.getRevenda("NAOEXISTE"), 0);
}

TEST_F(TPersisteAtualizacaoDb, AnInstallerThatCannotBeWrittenIsReportedWithoutARow) {
  TDMMensagens servico;
  TContextoTarefa::atual().limpar();
  // A folder stands where the installer must go.
  std::filesystem::create_directories(raiz_ / "c" / "QWSFTW" / "ATUALIZACOES" / "InstalarEFQW.exe" / "x");
  auto dono = persiste(raiz_ / "d");
  auto& p = *dono;
  // The failure does not reach the caller as an exception; it shows in the five pauses counted
  // here and in the newest row of tb_mensagens.
  p.salvarAtualizacao(*versao("EFQW"), "dados");
  EXPECT_EQ(pausas_, 5);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_atualizacoes"), 0);
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem DESC LIMIT 1");
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0]["titulo"].asString(), "Atualizações");
  EXPECT_EQ(m[0]["mensagem"].asString(),
            "Erro salvando arquivo de instalação:C:\\QWSFTW\\ATUALIZACOES\\InstalarEFQW.exe");
}

TEST_F(TPersisteAtualizacaoDb, AFolderThatCannotBeCreatedStopsBeforeWriting) {
  // Only C and D are mapped, so a folder on Z: cannot be created. The trailing backslash also
  // checks the joining of paths: the message below has a single separator before ATUALIZACOES.
  pastaSistemas("Z:\\QWSFTW\\");
  auto dono = persiste(raiz_ / "d");
  auto& p = *dono;
  try {
    p.registrarAtualizacao(*versao("EFQW"));
    ADD_FAILURE();
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Não foi possível criar a pasta: 'Z:\\QWSFTW\\ATUALIZACOES\\'.");
  }
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_atualizacoes"), 0);
}
