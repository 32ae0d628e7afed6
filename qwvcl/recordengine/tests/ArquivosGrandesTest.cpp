// Record files far longer than their table can need, as a damaged disk or
// another program may leave them: each is refused or rebuilt from the data
// file before it is read. The big ones are sparse, so they cost no disk.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"
#include "qwvcl/recordengine/tests/SondaDataSource.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_ALOCACOES_VISIVEIS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ALOCACOES_VISIVEIS 1
#endif
#endif

#ifdef VORN_ALOCACOES_VISIVEIS
// The sanitizer runtime's own declaration (sanitizer/allocator_interface.h,
// which g++ does not ship).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

using namespace cursorteste;

namespace {

// The largest single allocation since the last reset, seen through the
// sanitizer's allocation hook (the test build always has it): a file read
// whole shows as one allocation of its length.
std::atomic<std::size_t> maiorAlocacao{0};

void zerarMaiorAlocacao() {
#ifdef VORN_ALOCACOES_VISIVEIS
  static const bool instalado = [] {
    return __sanitizer_install_malloc_and_free_hooks(
               [](const volatile void*, std::size_t n) {
                 std::size_t atual = maiorAlocacao.load(std::memory_order_relaxed);
                 while (n > atual && !maiorAlocacao.compare_exchange_weak(atual, n, std::memory_order_relaxed)) {
                 }
               },
               [](const volatile void*) {}) != 0;
  }();
  EXPECT_TRUE(instalado);
#endif
  maiorAlocacao = 0;
}

// A file of `tamanho` bytes whose first bytes are `inicio` and the rest a hole.
void gravarEsparso(const std::string& arquivo, const std::vector<uint8_t>& inicio, int64_t tamanho) {
  gravarBytes(arquivo, inicio);
  ASSERT_EQ(::truncate(arquivo.c_str(), static_cast<off_t>(tamanho)), 0) << arquivo;
}

const std::vector<Pessoa> kCinco = {{"ANA", 1}, {"BETO", 2, 0, 0, true}, {"CARLA", 3}, {"DORA", 4}, {"EVA", 5}};

std::vector<uint8_t> listaExcluidos(std::initializer_list<int32_t> numeros) {
  std::vector<uint8_t> b = {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A};
  for (int32_t n : numeros) {
    b.push_back(0x2A);
    const auto i = inteiros({n});
    b.insert(b.end(), i.begin(), i.end());
    b.push_back(0x2A);
  }
  return b;
}

// ANA's record with the memo text `obs`, not yet posted, in `pasta` emptied
// first: a table and a data source of its own, open for writing.
struct ClienteEmInclusao {
  ClienteEmInclusao(const std::filesystem::path& pasta, const std::string& obs) {
    for (const auto& e : std::filesystem::directory_iterator(pasta)) std::filesystem::remove(e);
    edicaoteste::montarCliente(t);
    ds.SetTabela(&t);
    ds.Open(false);
    ds.Insert();
    ds.SV("Nome", "ANA");
    ds.SV("Obs", obs);
  }
  QWTable t{"TBCliente"};
  QWDataSource ds{"DSCliente"};
};

}  // namespace

// An index lists each live record once and a deleted list each record at
// most once after its header; longer files are damaged. Read whole first,
// a 2 GiB index of a 5-record table cost gigabytes of memory before it was
// found too long. An index naming a deleted record where a live one belongs
// has the right length and hid the live record from every view.
TEST_F(CursorTeste, IndexOrDeletedListLongerThanTheTableCanNeedIsRebuiltUnread) {
  // Names in order: ANA 0, CARLA 2, DORA 3, EVA 4 (BETO 1 is deleted); the
  // dates are all equal, so the date index holds the records in descending
  // order.
  const auto q01 = inteiros({0, 2, 3, 4});
  const auto q02 = inteiros({4, 3, 2, 0});
  const auto qe = listaExcluidos({1});
  std::vector<uint8_t> qeRepetida = listaExcluidos({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  const struct {
    const char* nome;
    std::function<void(CursorTeste&)> estragar;
  } casos[] = {
      {"a 2 GiB index", [&](CursorTeste& c) { gravarEsparso(c.arquivo("PESSOA.Q01"), {}, int64_t{2} << 30); }},
      {"a 2 GiB index beginning as the right one",
       [&](CursorTeste& c) { gravarEsparso(c.arquivo("PESSOA.Q01"), q01, int64_t{2} << 30); }},
      {"a 1.2 GB deleted list",
       [&](CursorTeste& c) { gravarEsparso(c.arquivo("PESSOA.QE"), qe, int64_t{1200000000}); }},
      {"a deleted list of ten entries for five records",
       [&](CursorTeste& c) { gravarBytes(c.arquivo("PESSOA.QE"), qeRepetida); }},
      {"an index naming the deleted record in the last live one's place",
       [&](CursorTeste& c) {
         gravarBytes(c.arquivo("PESSOA.Q01"), inteiros({0, 1, 2, 3}));
       }},
      {"an index of every record, the deleted one too",
       [&](CursorTeste& c) {
         gravarBytes(c.arquivo("PESSOA.Q01"), inteiros({0, 1, 2, 3, 4}));
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e);
    gravarPessoas(arquivo("PESSOA.QD"), kCinco);
    gravarBytes(arquivo("PESSOA.Q01"), q01);
    gravarBytes(arquivo("PESSOA.Q02"), q02);
    gravarBytes(arquivo("PESSOA.QE"), qe);
    caso.estragar(*this);
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.SetIndiceNome("Nome");
    zerarMaiorAlocacao();
    ASSERT_TRUE(ds.Open(true));
    EXPECT_LT(maiorAlocacao.load(), std::size_t{1} << 20) << "a file read whole";
    EXPECT_EQ(SondaDataSource::RegistrosAtivos(ds), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), q01);
    EXPECT_EQ(lerBytes(arquivo("PESSOA.Q02")), q02);
    EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")), qe);
  }
}

// Record numbers are 32-bit: a data file of 2^32 + 5 records was read as one
// of 5, and one of 2^31 as a negative count. Both are refused before any
// record is read, by the open and by a rebuild.
TEST_F(CursorTeste, DataFileOfMoreRecordsThanARecordNumberHoldsIsRefused) {
  for (const int64_t registros : {(int64_t{1} << 32) + 5, int64_t{1} << 31}) {
    SCOPED_TRACE(registros);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e);
    std::vector<uint8_t> cinco;
    for (const auto& p : kCinco) {
      const auto r = registro(p);
      cinco.insert(cinco.end(), r.begin(), r.end());
    }
    gravarEsparso(arquivo("PESSOA.QD"), cinco, registros * 40);
    gravarBytes(arquivo("PESSOA.Q01"), inteiros({0, 2, 3, 4}));
    gravarBytes(arquivo("PESSOA.Q02"), inteiros({4, 3, 2, 0}));
    gravarBytes(arquivo("PESSOA.QE"), listaExcluidos({1}));
    const std::string erro = "QWErroFinalArquivo '" + arquivo("PESSOA.QD") + "' inv\u00e1lido";
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    EXPECT_EQ(erroDe([&] { ds.Open(true); }), erro);
    ds.Close();
    QWDataSource reindexa("DSReindexa");
    reindexa.SetTabela(&t);
    EXPECT_EQ(erroDe([&] { reindexa.ReindexaBD(false, false); }), erro);
    EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({0, 2, 3, 4})) << "nothing rewritten";
  }
}

// A memo entry's offset is 32 bits in the record, read as signed. A memo
// file of years of edits past 2 GiB: the text posted at 2 GiB + 100 read
// back empty, at 4 GiB + 3 as another record's. Such a post is refused
// before anything is written; below the limit it is stored as ever.
TEST_F(CursorTeste, MemoEntryPastWhatTheRecordsOffsetHoldsIsRefusedBeforeAnythingIsWritten) {
  const struct {
    int64_t tamanho;
    bool editar;
    bool aceito;
  } casos[] = {
      {(int64_t{1} << 31) - 100, false, true},
      {(int64_t{1} << 31) + 100, false, false},
      {(int64_t{1} << 31) + 100, true, false},
      {(int64_t{1} << 32) + 3, false, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(testing::Message() << caso.tamanho << (caso.editar ? " edit" : " insert"));
    ClienteEmInclusao ana(dir.path(), "nota de ana");
    QWDataSource& ds = ana.ds;
    ds.Post();
    ASSERT_EQ(::truncate(arquivo("CLIENTE.QM").c_str(), static_cast<off_t>(caso.tamanho)), 0);
    const auto dados = lerBytes(arquivo("CLIENTE.QD"));
    if (caso.editar) {
      ds.Edit();
    } else {
      ds.Insert();
      ds.SV("Nome", "BIA");
      ds.SV("Numero", 2);
    }
    ds.SV("Obs", "nota nova");
    const std::string erro = erroDe([&] { ds.Post(); });
    if (caso.aceito) {
      EXPECT_EQ(erro, "");
      EXPECT_TRUE(ds.BuscaKeyBD("Nome", "BIA", true, false));
      EXPECT_EQ(ds.GV("Obs").texto(), "nota nova");
    } else {
      EXPECT_NE(erro.find("Erro de Grava\u00e7\u00e3o em Disco: " + arquivo("CLIENTE.QM")), std::string::npos) << erro;
      EXPECT_EQ(plat::fileSize(arquivo("CLIENTE.QM")), caso.tamanho);
      EXPECT_EQ(lerBytes(arquivo("CLIENTE.QD")), dados);
      ds.Cancel();
      EXPECT_TRUE(ds.BuscaKeyBD("Nome", "ANA", true, false));
      EXPECT_EQ(ds.GV("Obs").texto(), "nota de ana");
    }
    ds.Close();
  }
}

// An entry ends at the first '#' followed by a zero byte: a text holding
// that pair read back cut there, with no message. It is refused at the
// post, before anything is written; a zero byte elsewhere is kept.
TEST_F(CursorTeste, MemoTextHoldingTheEntrysEndMarkIsRefusedAtThePost) {
  const struct {
    std::string texto;
    bool aceito;
  } casos[] = {
      {std::string("antes#\0depois", 13), false},
      {std::string("#\0\0fim", 6), false},
      {std::string("antes\0#depois", 13), true},
      {"antes ## depois #", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(testing::PrintToString(caso.texto));
    ClienteEmInclusao ana(dir.path(), caso.texto);
    QWDataSource& ds = ana.ds;
    const std::string erro = erroDe([&] { ds.Post(); });
    if (caso.aceito) {
      EXPECT_EQ(erro, "");
      ds.Close();
      ds.Open(true);
      ASSERT_TRUE(ds.BuscaKeyBD("Nome", "ANA", true, false));
      EXPECT_EQ(ds.GV("Obs").texto(), caso.texto);
    } else {
      EXPECT_NE(erro.find("cont\u00e9m '#' seguido de caractere nulo"), std::string::npos) << erro;
      EXPECT_EQ(plat::fileSize(arquivo("CLIENTE.QD")), 0);
      EXPECT_LE(plat::fileSize(arquivo("CLIENTE.QM")), 0);
      ds.Cancel();
    }
    ds.Close();
  }
}
