// The nearest search the grids' type-ahead and the search dialog use: through
// an index it lands on the first record of the view whose key is at or after
// the typed one, the view's last when none is.
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/SondaDataSource.h"

using namespace cursorteste;

namespace {

class BuscaProxima : public CursorTeste {
 protected:
  // Products in file order, dates descending, so the date index runs against
  // the name index; "Pregos" is deleted. Name order (keys as folded):
  // ACAOINOX, ARRUELALISA, BUCHA6MM, PARAFUSOM8, PORCASEXTAVADAM8,
  // PORTACADEADO, (PREGOS), TOMADA10A.
  void povoar() {
    montarTabela(t);
    t.Exclusao = true;
    ds.SetTabela(&t);
    ds.Open(false);
    int32_t data = 20240131;
    for (const char* nome : {"Tomada 10A", "Bucha 6mm", "Porca sextavada M8", "Parafuso M8", "Arruela lisa",
                             "A\u00e7\u00e3o inox", "Porta-cadeado", "Pregos"}) {
      ds.Insert();
      ds.SV("Nome", nome);
      ds.SV("Data", std::to_string(data--).substr(6, 2) + "012024");
      ds.SV("Valor", 1.0);
      ds.Post();
    }
    ASSERT_TRUE(ds.BuscaKeyBD("Nome", "Pregos", true, false));
    ASSERT_TRUE(ds.Delete(false));
    ds.Close();
  }
  // Where the nearest search of `texto` through the name index leaves the
  // data source: the name read and whether it is the current view position.
  std::string buscar(const std::string& texto, bool* achou = nullptr) {
    ds.Last();
    const bool r = ds.BuscaProxBD("Nome", texto, false);
    if (achou) *achou = r;
    const auto& vista = SondaDataSource::RegistrosAtivos(ds);
    EXPECT_GE(ds.PosicaoAtual(), 0);
    if (ds.PosicaoAtual() >= 0 && static_cast<std::size_t>(ds.PosicaoAtual()) < vista.size()) {
      EXPECT_EQ(ds.PosReg(), vista[static_cast<std::size_t>(ds.PosicaoAtual())]) << "a record of the view";
    }
    return ds.GV("Nome").texto();
  }

  QWTable t{"TBPessoa"};
  QWDataSource ds{"DS"};
};

struct Caso {
  const char* texto;
  const char* nome;
  bool achou;
};

}  // namespace

TEST_F(BuscaProxima, ThroughANameIndexLandsOnTheFirstNameAtOrAfterTheTypedText) {
  povoar();
  const Caso casos[] = {
      {"Por", "Porca sextavada M8", false},             // the start of a name
      {"Porta", "Porta-cadeado", false},                // a longer start
      {"parafuso m8", "Parafuso M8", true},             // the whole name, folded as keys are
      {"Parafuso M8", "Parafuso M8", true},             // exact
      {"C", "Parafuso M8", false},                      // between two names
      {"Pr", "Tomada 10A", false},                      // a deleted name is not found
      {"Zz", "Tomada 10A", false},                      // after the last: the last
      {"", "A\u00e7\u00e3o inox", false},               // nothing typed: the first
      {"A\u00e7\u00e3", "A\u00e7\u00e3o inox", false},  // accents folded
      {"ACAO INOX", "A\u00e7\u00e3o inox", true},
      {"B", "Bucha 6mm", false},
  };
  for (const bool ordemDoIndice : {true, false}) {
    // In the name order the found place is the view's own; in file order the
    // index still decides which record comes first.
    ds.SetIndiceNome(ordemDoIndice ? "Nome" : "Data");
    ds.Open(true);
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.texto) + (ordemDoIndice ? " in name order" : " in date order"));
      bool achou = !c.achou;
      EXPECT_EQ(buscar(c.texto, &achou), c.nome);
      EXPECT_EQ(achou, c.achou);
      EXPECT_EQ(ds.RegistroEncontrado(), c.achou ? ds.PosReg() : -10);
    }
    ds.Close();
  }
}

// The view may leave out records the index lists: the first record of the
// view at or after the key is the answer, and an empty view stays empty.
TEST_F(BuscaProxima, RecordsOutsideTheViewAreSteppedOver) {
  povoar();
  ds.SetIndiceNome("Nome");
  ds.OnFiltro = [](QWDataSource* d, bool& aceita) {
    const std::string nome(reinterpret_cast<const char*>(d->BufferRegistro().data()) + 2);
    aceita = nome != "Porca sextavada M8" && nome != "Parafuso M8";
  };
  ds.Open(true);
  bool achou = true;
  EXPECT_EQ(buscar("Por", &achou), "Porta-cadeado");
  EXPECT_FALSE(achou);
  EXPECT_EQ(buscar("Parafuso M8", &achou), "Porta-cadeado");
  EXPECT_FALSE(achou) << "the name found is not in the view";
  ds.OnFiltro = [](QWDataSource*, bool& aceita) { aceita = false; };
  ds.forcarAtualizacaoRegistros();
  ds.Open(true);
  EXPECT_FALSE(ds.BuscaProxBD("Nome", "Por", false));
  EXPECT_TRUE(SondaDataSource::RegistrosAtivos(ds).empty());
  ds.Close();
}
