// A data source whose folder was never given works on no file: the process's
// working folder is not a data folder, whatever it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

namespace fs = std::filesystem;
using namespace cursorteste;

namespace {

// Runs in `pasta` as the working folder and comes back.
class PastaDeTrabalho {
 public:
  explicit PastaDeTrabalho(const fs::path& pasta) : antes_(fs::current_path()) { fs::current_path(pasta); }
  ~PastaDeTrabalho() { fs::current_path(antes_); }

 private:
  fs::path antes_;
};

}  // namespace

TEST(PastaDosArquivos, WithoutAFolderNoFileOfTheWorkingFolderIsOpenedOrRemoved) {
  vorn_test::TempDir tmp("vpasta");
  // An empty data file and its companions, which a close would take for
  // leftovers of its own.
  for (const char* nome : {"PESSOA.QD", "PESSOA.QM", "PESSOA.Q01"}) std::ofstream(tmp.path() / nome);
  PastaDeTrabalho trabalho(tmp.path());
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  for (const char* pasta : {"", "dados/"}) {
    SCOPED_TRACE(pasta);
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DSPessoa");
    ds.SetTabela(&t);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta);
    ds.Close();
    EXPECT_NE(erroDe([&] { ds.Open(false); }).find("Pasta dos arquivos n\u00e3o definida para '"), std::string::npos);
    ds.Close();
  }
  for (const char* nome : {"PESSOA.QD", "PESSOA.QM", "PESSOA.Q01"}) EXPECT_TRUE(fs::exists(tmp.path() / nome)) << nome;
}

// An optional table the installation does not have is looked up once per run:
// every later read-only open in that run takes it for absent without a
// case-blind look-up. One another program creates meanwhile is seen by the
// next run; one this run writes itself is seen at once.
TEST_F(CursorTeste, AbsentTableIsLookedUpOncePerRun) {
  QWTable t("TBPessoa");
  montarTabela(t);
  auto registros = [&] {
    QWDataSource ds("DSPessoa");
    ds.SetTabela(&t);
    ds.Open(true);
    const int n = ds.CountReg();
    ds.Close();
    return n;
  };
  {
    VARIAVEISGLOBAIS::ContextoPastas corrida;
    const uint64_t antes = plat::resolvedNameCount();
    EXPECT_EQ(registros(), 0);
    const uint64_t primeira = plat::resolvedNameCount();
    EXPECT_GT(primeira, antes);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(registros(), 0);
    EXPECT_EQ(plat::resolvedNameCount(), primeira);
    {
      // A run nested in this one looks for itself, and leaves this run's
      // memory as it was.
      VARIAVEISGLOBAIS::ContextoPastas aninhada;
      EXPECT_EQ(registros(), 0);
      EXPECT_GT(plat::resolvedNameCount(), primeira);
    }
    const uint64_t depoisDaAninhada = plat::resolvedNameCount();
    EXPECT_EQ(registros(), 0);
    EXPECT_EQ(plat::resolvedNameCount(), depoisDaAninhada);
    gravarPessoas(arquivo("PESSOA.QD"), {{"Ana", 1, 20240101, 1.0}});
    EXPECT_EQ(registros(), 0);
  }
  {
    VARIAVEISGLOBAIS::ContextoPastas corrida;
    EXPECT_EQ(registros(), 1);
  }
  // This run's own write.
  for (const char* nome : {"PESSOA.QD", "PESSOA.QE", "PESSOA.Q01", "PESSOA.Q02"}) fs::remove(arquivo(nome));
  {
    VARIAVEISGLOBAIS::ContextoPastas corrida;
    EXPECT_EQ(registros(), 0);
    QWDataSource ds("DSPessoa");
    ds.SetTabela(&t);
    ds.Open(false);
    ds.Insert();
    ds.SV("Nome", "Bia");
    ds.SV("Data", "01012024");
    ds.SV("Valor", "1");
    ds.Post();
    ds.Close();
    EXPECT_EQ(registros(), 1);
  }
}
