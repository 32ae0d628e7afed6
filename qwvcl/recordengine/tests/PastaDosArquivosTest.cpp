// A data source whose folder was never given works on no file: the process's
// working folder is not a data folder, whatever it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
