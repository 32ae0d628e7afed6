// The index arrays on their own: a post's steps, the checks of a loaded set
// and the write of the part of an array that changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
