// The index arrays on their own: a post's steps, the checks of a loaded set
// and the write of the part of an array that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/IndicesMemoria.h"
#include "qwvcl/recordengine/QWTable.h"

namespace {

using Lista = std::vector<int32_t>;

TEST(IndicesMemoria, APostNotesWhereItPutTheRecordAndTookItOut) {
  IndicesMemoria m;
  m.lista(0) = {3, 1, 4, 1, 5};
  m.lista(1) = {0, 2};
  m.iniciarGravacao();
  EXPECT_EQ(m.incluida(0), -1);
  EXPECT_EQ(m.retirada(0), -1);
  // Listed twice: both go, and the view cannot follow one place.
  const auto duas = m.retirar(0, 1);
  ASSERT_TRUE(duas);
  EXPECT_EQ(duas->first, 1u);
  EXPECT_EQ(duas->second, 5u);
  EXPECT_EQ(m.lista(0), (Lista{3, 4, 5}));
  EXPECT_EQ(m.retirada(0), -2);
  const auto uma = m.retirar(1, 2);
  ASSERT_TRUE(uma);
  EXPECT_EQ(uma->first, 1u);
  EXPECT_EQ(m.retirada(1), 1);
  EXPECT_FALSE(m.retirar(1, 9));
  m.incluir(1, 0, 9);
  EXPECT_EQ(m.lista(1), (Lista{9, 0}));
  EXPECT_EQ(m.incluida(1), 0);
  m.iniciarGravacao();
  EXPECT_EQ(m.incluida(1), -1);
  EXPECT_EQ(m.retirada(0), -1);
  m.arquivo(1) = "x.Q02";
  m.limpar();
  EXPECT_TRUE(m.lista(0).empty());
  EXPECT_EQ(m.arquivo(1), "x.Q02");
}

TEST(IndicesMemoria, ALoadedSetShortLongWithATwiceListedOrADeletedRecordIsIncomplete) {
  QWTable t{"TBIND"};
  t.CamposDef.Add().setNome("A").setTipo(qwCodigoLong);
  t.IndicesDef.Add().setNome("P").setCampos("A");
  t.IndicesDef.Add().setNome("M").setCampos("A").setPermanente(false);
  struct Caso {
    const char* nome;
    Lista permanente, memoria;
    int32_t registros;
    Lista excluidos;
    bool incompleto;
  };
  const Caso casos[] = {
      {"every live record once", {2, 0, 1}, {}, 3, {}, false},
      {"a deleted record left out", {2, 1}, {}, 3, {0}, false},
      {"a live record missing", {2, 1}, {}, 3, {}, true},
      {"more entries than records", {0, 1, 2, 0}, {}, 3, {}, true},
      {"more entries than live records", {0, 1, 2}, {}, 3, {1}, true},
      {"a record twice", {0, 1, 1}, {}, 3, {2}, true},
      {"a deleted record in a live one's place", {0, 1}, {}, 3, {1}, true},
      {"an entry outside is not counted here", {0, 7, 1}, {}, 3, {}, false},
      {"an index in memory is not looked at", {0, 1}, {0, 0, 0, 0}, 2, {}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    IndicesMemoria m;
    m.lista(0) = c.permanente;
    m.lista(1) = c.memoria;
    EXPECT_EQ(m.incompletos(t.IndicesDef, c.registros, c.excluidos), c.incompleto);
    bool fora = true;
    m.incompletos(t.IndicesDef, c.registros, c.excluidos, &fora);
    if (!c.incompleto) {
      EXPECT_EQ(fora, std::string(c.nome) == "an entry outside is not counted here");
    }
  }
}

// A set read after the data file grew, beside the set it replaced (exact for
// the records the file had): only the appended live records, each once,
// between the old entries in their order, pass for appends.
TEST(IndicesMemoria, OnlyAppendedLiveRecordsPlacedOncePassForAppends) {
  QWTable t{"TBIND"};
  t.CamposDef.Add().setNome("A").setTipo(qwCodigoLong);
  t.IndicesDef.Add().setNome("P").setCampos("A");
  t.IndicesDef.Add().setNome("Q").setCampos("A");
  t.IndicesDef.Add().setNome("M").setCampos("A").setPermanente(false);
  // 200 old records (a run longer than one compared block), records 3 and
  // 150 deleted among them.
  Lista antiga;
  for (int32_t r = 199; r >= 0; --r)
    if (r != 3 && r != 150) antiga.push_back(r);
  auto com = [&](std::initializer_list<std::pair<std::size_t, int32_t>> inseridos) {
    Lista l = antiga;
    std::size_t deslocamento = 0;
    for (const auto& [posicao, r] : inseridos)
      l.insert(l.begin() + static_cast<std::ptrdiff_t>(posicao + deslocamento++), r);
    return l;
  };
  Lista trocada = antiga;
  std::swap(trocada[10], trocada[11]);
  Lista semUma = antiga;
  semUma.erase(semUma.begin() + 100);
  struct Caso {
    const char* nome;
    Lista nova;
    int32_t n;
    Lista excluidos;
    bool passa;
  };
  const Caso casos[] = {
      {"nothing appended", antiga, 200, {3, 150}, true},
      {"appended anywhere", com({{0, 201}, {70, 200}, {198, 202}}), 203, {3, 150}, true},
      {"appended together", com({{64, 200}, {64, 201}}), 202, {3, 150}, true},
      {"an appended deleted record left out", com({{5, 200}}), 202, {3, 150, 201}, true},
      {"an appended record missing", com({{5, 200}}), 202, {3, 150}, false},
      {"an appended record twice", com({{5, 200}, {9, 200}}), 202, {3, 150}, false},
      {"an appended deleted record listed", com({{5, 200}, {9, 201}}), 203, {3, 150, 201}, false},
      {"an old deleted record listed", com({{5, 3}}), 201, {3, 150}, false},
      {"an old record twice", com({{5, 17}}), 201, {3, 150}, false},
      {"an entry past the records", com({{5, 200}, {6, 205}}), 202, {3, 150}, false},
      {"two old entries swapped", trocada, 200, {3, 150}, false},
      {"an old entry gone, an appended one in",
       [&] {
         Lista l = semUma;
         l.insert(l.begin() + 50, 200);
         return l;
       }(),
       201,
       {3, 150},
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    for (int indice : {0, 1}) {
      IndicesMemoria m;
      // Either permanent index failing fails the set; the index in memory
      // is not looked at.
      for (int i : {0, 1}) {
        m.reserva(i) = antiga;
        m.lista(i) = i == indice ? c.nova : antiga;
        if (i != indice) {
          // The other index is the old one with the same appends placed
          // at its end, which passes alone.
          Lista outra = antiga;
          for (int32_t r = 200; r < c.n; ++r)
            if (!std::binary_search(c.excluidos.begin(), c.excluidos.end(), r)) outra.push_back(r);
          m.lista(i) = outra;
        }
      }
      m.lista(2) = {5, 5, 5};
      EXPECT_EQ(m.apenasAcrescimos(t.IndicesDef, 200, c.n, c.excluidos), c.passa) << indice;
      // What passes is what the whole walk finds exact.
      if (c.passa) {
        bool fora = true;
        EXPECT_FALSE(m.incompletos(t.IndicesDef, c.n, c.excluidos, &fora));
        EXPECT_FALSE(fora);
      }
    }
  }
}

TEST(IndicesMemoria, WritesOnlyTheChangedPartOfTheFileItWasReadFrom) {
  vorn_test::TempDir pasta("indicesmemoria");
  const std::string nome = pasta / "T.Q01";
  auto gravarArquivo = [&](const Lista& conteudo) {
    ASSERT_TRUE(plat::createEmptyFile(nome));
    plat::File f;
    ASSERT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite), plat::OpenStatus::Ok);
    ASSERT_TRUE(f.truncate(0));
    const auto bytes = static_cast<int64_t>(conteudo.size() * 4);
    if (bytes > 0) {
      ASSERT_EQ(f.writeAt(conteudo.data(), conteudo.size() * 4, 0), bytes);
    }
  };
  auto lerArquivo = [&] {
    plat::File f;
    EXPECT_EQ(f.open(nome, plat::FileAccess::Read, plat::FileShare::DenyNone), plat::OpenStatus::Ok);
    Lista l(static_cast<std::size_t>(f.size() / 4));
    if (!l.empty()) f.readAt(l.data(), l.size() * 4, 0);
    return l;
  };
  auto gravar = [&](const IndicesMemoria& m, std::size_t desde, std::size_t antes) {
    plat::File f;
    EXPECT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite), plat::OpenStatus::Ok);
    return m.gravar(f, 0, desde, antes);
  };
  IndicesMemoria m;
  // The file as the array was: only the entries from `desde` on are
  // written, so a marker planted before them stays.
  gravarArquivo({9, 9, 9, 9});
  m.lista(0) = {1, 2, 3, 4, 5};
  ASSERT_TRUE(gravar(m, 2, 4));
  EXPECT_EQ(lerArquivo(), (Lista{9, 9, 3, 4, 5}));
  // A shorter array is cut to size.
  m.lista(0) = {1, 2, 3};
  ASSERT_TRUE(gravar(m, 1, 5));
  EXPECT_EQ(lerArquivo(), (Lista{9, 2, 3}));
  // A file of another size is not the one read: written whole.
  gravarArquivo({7, 7, 7, 7, 7, 7, 7});
  m.lista(0) = {4, 5};
  ASSERT_TRUE(gravar(m, 1, 3));
  EXPECT_EQ(lerArquivo(), (Lista{4, 5}));
  // An emptied array leaves an empty file.
  m.lista(0).clear();
  ASSERT_TRUE(gravar(m, 0, 2));
  EXPECT_TRUE(lerArquivo().empty());
}

}  // namespace
