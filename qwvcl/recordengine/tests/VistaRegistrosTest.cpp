// The view on its own: built from an index and the deleted list, cut down,
// following a post in place, and the positions it answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qwvcl/recordengine/VistaRegistros.h"

namespace {

using Lista = std::vector<int32_t>;

TEST(VistaRegistros, BuildsFromTheIndexLeavingOutTheDeleted) {
  struct Caso {
    const char* nome;
    Lista indice, excluidos;
    int32_t registros;
    Lista vista;
    bool igualIndice;
    int32_t menor, maior;
    std::ptrdiff_t fora;
  };
  const Caso casos[] = {
      {"the index as it stands", {4, 0, 2, 1, 3}, {}, 5, {4, 0, 2, 1, 3}, true, 0, 4, -1},
      {"a deleted record left out", {4, 0, 2, 1, 3}, {0}, 5, {4, 2, 1, 3}, false, 1, 4, -1},
      {"a delete the index still lists", {3, 1}, {1, 2}, 4, {3}, false, 3, 3, -1},
      {"an entry past the file stops it", {2, 1, 7, 0}, {}, 3, {2, 1}, false, 0, 0, 2},
      {"a negative entry stops it", {1, -1}, {0}, 2, {1}, false, 0, 0, 1},
      {"an empty file", {1, 0}, {}, 0, {}, false, 0, 0, -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    VistaRegistros v;
    EXPECT_EQ(v.montar(c.indice, c.excluidos, c.registros), c.fora);
    EXPECT_EQ(v.registros(), c.vista);
    EXPECT_EQ(v.igualIndice(), c.igualIndice);
    EXPECT_EQ(v.menor(), c.menor);
    EXPECT_EQ(v.maior(), c.maior);
  }
}

TEST(VistaRegistros, WithoutAnIndexTheLiveRecordsInFileOrder) {
  VistaRegistros v;
  v.montarEmOrdem({1, 3}, 5);
  EXPECT_EQ(v.registros(), (Lista{0, 2, 4}));
  EXPECT_FALSE(v.igualIndice());
  EXPECT_EQ(v.menor(), 0);
  EXPECT_EQ(v.maior(), 4);
  v.limpar();
  EXPECT_TRUE(v.registros().empty());
  EXPECT_EQ(v.maior(), 0);
}

TEST(VistaRegistros, PositionsByLookThenByMapFollowEveryChange) {
  VistaRegistros v;
  v.montar({5, 3, 9, 1}, {}, 10);
  // The first question looks through the view, the next ones use the map.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    EXPECT_EQ(v.posicao(9, 10), 2);
    EXPECT_EQ(v.posicao(5, 10), 0);
    EXPECT_EQ(v.posicao(4, 10), -1);
    EXPECT_EQ(v.posicao(-1, 10), -1);
    EXPECT_EQ(v.posicao(12, 10), -1);
  }
  // A post moved record 9 to the front: the map made before is not trusted.
  v.seguir(2, 0, 9);
  EXPECT_EQ(v.registros(), (Lista{9, 5, 3, 1}));
  EXPECT_EQ(v.posicao(9, 10), 0);
  EXPECT_EQ(v.posicao(1, 10), 3);
  EXPECT_EQ(v.posicao(5, 10), 1);
  // A range keeps part of it.
  Lista parte{3, 1};
  v.substituir(parte);
  EXPECT_EQ(parte, (Lista{9, 5, 3, 1}));
  EXPECT_EQ(v.posicao(1, 10), 1);
  EXPECT_EQ(v.posicao(9, 10), -1);
  EXPECT_EQ(v.posicao(3, 10), 0);
  EXPECT_EQ(v.menor(), 1);
  EXPECT_EQ(v.maior(), 3);
}

TEST(VistaRegistros, APostFollowedInPlaceMovesTheBounds) {
  VistaRegistros v;
  v.montar({4, 6}, {}, 8);
  v.seguir(-1, 1, 7);  // an insert between them
  EXPECT_EQ(v.registros(), (Lista{4, 7, 6}));
  EXPECT_EQ(v.maior(), 7);
  EXPECT_EQ(v.posicao(7, 8), 1);
  v.seguir(0, -1, 4);  // a delete of the first
  EXPECT_EQ(v.registros(), (Lista{7, 6}));
  // The bounds only bound the filter's pass: a delete leaves them wider.
  EXPECT_EQ(v.menor(), 4);
  v.seguir(1, 1, 6);  // an edit that kept its place
  EXPECT_EQ(v.registros(), (Lista{7, 6}));
  VistaRegistros vazia;
  vazia.montar({}, {}, 3);
  vazia.seguir(-1, 0, 2);  // the first record of an empty view
  EXPECT_EQ(vazia.menor(), 2);
  EXPECT_EQ(vazia.maior(), 2);
}

TEST(VistaRegistros, ASearchHintCountsOnlyWhereTheViewIsTheIndex) {
  VistaRegistros v;
  v.montar({2, 0, 1}, {}, 3);
  v.anotar(1, 0);
  EXPECT_EQ(v.posicao(0, 3), 1);
  // A hint that does not match the view is dropped, not believed.
  v.anotar(0, 1);
  v.anotar(7, 1);
  EXPECT_EQ(v.posicao(1, 3), 2);
}

}  // namespace
