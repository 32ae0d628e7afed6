#include "qwvcl/recordengine/MedidorReindexacao.h"

#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace cursorteste;

namespace {

// What the installed factory was told, shared with the progress it made.
struct Registro {
  std::vector<InicioReindexacao> inicios;
  int passos = 0;
  int fins = 0;
  int falharNoPasso = -1;  // the step whose avancar throws, -1 none
};

class MedidorGravado : public MedidorReindexacao {
 public:
  explicit MedidorGravado(Registro& r) : r_(r) {}
  ~MedidorGravado() override { ++r_.fins; }
  void avancar() override {
    if (++r_.passos == r_.falharNoPasso) throw plat::Exception("parado");
  }

 private:
  Registro& r_;
};

class MedidorReindexacaoTeste : public CursorTeste {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    setFabricaMedidorReindexacao([this](const InicioReindexacao& i) {
      registro.inicios.push_back(i);
      return std::make_unique<MedidorGravado>(registro);
    });
  }
  void TearDown() override {
    setFabricaMedidorReindexacao({});
    CursorTeste::TearDown();
  }
  Registro registro;
};

TEST_F(MedidorReindexacaoTeste, OneStepPerKeyAndTheEndAfterTheFiles) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}, {"A", 2}, {"C", 3, 0, 0, true}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.ReindexaBD(false, false);
  ASSERT_EQ(registro.inicios.size(), 1u);
  EXPECT_EQ(registro.inicios[0].titulo, "Pessoas");
  EXPECT_EQ(registro.inicios[0].arquivo, arquivo("PESSOA"));
  EXPECT_EQ(registro.inicios[0].maximo, 3 * 2);  // records x permanent indexes
  EXPECT_TRUE(registro.inicios[0].mostrarTempo);
  EXPECT_EQ(registro.passos, 6);  // the deleted record's steps included
  EXPECT_EQ(registro.fins, 1);
  EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({1, 0}));
}

TEST_F(MedidorReindexacaoTeste, AFailureStillEndsTheProgressAndTheRebuild) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}, {"A", 2}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  registro.falharNoPasso = 2;
  EXPECT_EQ(erroDe([&] { ds.ReindexaBD(false, false); }), "parado");
  EXPECT_EQ(registro.fins, 1);
  EXPECT_FALSE(t.Reindexando);
  EXPECT_TRUE(livreParaGravar(arquivo("PESSOA.QD")));  // the rebuild's hold is gone

  // No progress at all where nothing is installed, and no data file: no start.
  setFabricaMedidorReindexacao({});
  ds.ReindexaBD(false, false);
  EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({1, 0}));
  EXPECT_EQ(registro.inicios.size(), 1u);
}

TEST_F(MedidorReindexacaoTeste, NoProgressWhenTheAnswerIsNoOrThereIsNoDataFile) {
  QWTable t("TBPessoa");
  montarTabela(t);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.ReindexaBD(false, false);  // no data file
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}});
  ds.ReindexaBD(true, false);  // nobody can answer: No
  EXPECT_TRUE(registro.inicios.empty());
  EXPECT_EQ(registro.fins, 0);
}

}  // namespace
