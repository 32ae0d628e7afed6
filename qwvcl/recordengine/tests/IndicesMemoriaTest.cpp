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
  // R old records, runs longer than the blocks compared at once, records 3
  // and 150 deleted among them.
  constexpr int32_t R = 3000;
  Lista antiga;
  for (int32_t r = R - 1; r >= 0; --r)
    if (r != 3 && r != 150) antiga.push_back(r);
  // The old entries with `r` put before old position `posicao`, in order.
  auto com = [&](std::initializer_list<std::pair<std::size_t, int32_t>> inseridos) {
    Lista l = antiga;
    std::size_t deslocamento = 0;
    for (const auto& [posicao, r] : inseridos)
      l.insert(l.begin() + static_cast<std::ptrdiff_t>(posicao + deslocamento++), r);
    return l;
  };
  Lista trocada = antiga;
  std::swap(trocada[2500], trocada[2501]);
  Lista trocada1 = com({{1000, R}});
  trocada1.erase(trocada1.begin() + 1700);
  trocada1.insert(trocada1.begin() + 10, antiga[1699]);
  struct Caso {
    const char* nome;
    Lista nova;
    int32_t n;
    Lista excluidos;
    bool passa;
  };
  const Caso casos[] = {
      {"nothing appended", antiga, R, {3, 150}, true},
      {"appended anywhere", com({{0, R + 1}, {1500, R}, {R - 3, R + 2}}), R + 3, {3, 150}, true},
      {"appended together at a block's end", com({{1024, R}, {1024, R + 1}}), R + 2, {3, 150}, true},
      {"an appended deleted record left out", com({{5, R}}), R + 2, {3, 150, R + 1}, true},
      {"an appended record missing", com({{5, R}}), R + 2, {3, 150}, false},
      {"an appended record twice", com({{5, R}, {2000, R}}), R + 2, {3, 150}, false},
      {"an appended deleted record listed", com({{5, R}, {9, R + 1}}), R + 3, {3, 150, R + 1}, false},
      {"an old deleted record listed", com({{5, 3}}), R + 1, {3, 150}, false},
      {"an old record twice", com({{2100, 17}}), R + 1, {3, 150}, false},
      {"an entry past the records", com({{5, R}, {6, R + 5}}), R + 2, {3, 150}, false},
      {"two old entries swapped", trocada, R, {3, 150}, false},
      {"an old entry moved, one appended", trocada1, R + 1, {3, 150}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Either permanent index failing fails the set: the other one is the
    // old array with the same records appended at its end, which passes
    // alone. The index in memory is not looked at.
    Lista outra = antiga;
    for (int32_t r = R; r < c.n; ++r)
      if (!std::binary_search(c.excluidos.begin(), c.excluidos.end(), r)) outra.push_back(r);
    for (int indice : {0, 1}) {
      IndicesMemoria m;
      for (int i : {0, 1}) {
        m.reserva(i) = antiga;
        m.lista(i) = i == indice ? c.nova : outra;
      }
      m.lista(2) = {5, 5, 5};
      EXPECT_EQ(m.apenasAcrescimos(t.IndicesDef, R, c.n, c.excluidos), c.passa) << indice;
      // What passes is what the whole walk finds exact.
      if (c.passa) {
        bool fora = true;
        EXPECT_FALSE(m.incompletos(t.IndicesDef, c.n, c.excluidos, &fora));
        EXPECT_FALSE(fora);
      }
    }
  }
}

// An array whose file was found to be it, byte for byte, stays as it is and
// counts as the array it replaced, whatever its reserve holds: it passes
// while nothing was appended, and fails once a live record was (its file
// lacks it). The next load starts with no array kept.
TEST(IndicesMemoria, AnArrayKeptAsItsFileIsTheArrayItReplaced) {
  QWTable t{"TBIND"};
  t.CamposDef.Add().setNome("A").setTipo(qwCodigoLong);
  t.IndicesDef.Add().setNome("P").setCampos("A");
  t.IndicesDef.Add().setNome("Q").setCampos("A");
  const Lista antiga = {4, 0, 2, 1};
  IndicesMemoria m;
  for (int i : {0, 1}) {
    m.lista(i) = antiga;
    m.reserva(i) = {7, 7};  // memory of an earlier load
  }
  m.iniciarCarga();
  m.manter(0);
  m.manter(1);
  for (int i : {0, 1}) m.adotarReserva(i);
  EXPECT_EQ(m.lista(0), antiga);
  EXPECT_EQ(m.lista(1), antiga);
  EXPECT_TRUE(m.apenasAcrescimos(t.IndicesDef, 5, 5, {3}));
  EXPECT_FALSE(m.apenasAcrescimos(t.IndicesDef, 5, 6, {3}));
  EXPECT_TRUE(m.apenasAcrescimos(t.IndicesDef, 5, 6, {3, 5}));
  m.iniciarCarga();
  EXPECT_FALSE(m.apenasAcrescimos(t.IndicesDef, 5, 5, {3}));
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
