// The fiscal-books table definitions against the desktop program's layouts:
// record sizes, field positions, folder kinds, indexes, and what the
// designer's editors would refuse.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "qwvcl/recordengine/QWVerificaDefinicao.h"
#include "server/tasks/fiscal/TDMFechamentoCofre.h"
#include "server/tasks/fiscal/TDMFornecedores.h"
#include "server/tasks/fiscal/TDMInterligacoesEfqw.h"

namespace {

// Owns one instance of each module. The tables are members of those modules, so a reference or
// pointer obtained through this struct is valid only while it lives; each test keeps its own in a
// local variable.
struct Modulos {
  TDMInterligacoesEfqw interligacoes;
  TDMFornecedores fornecedores;
  TDMFechamentoCofre cofre;

  QWTable& porArquivo(const std::string& arquivo) {
    // A table named in kTabelas must also be listed here, or the look-up throws. One listed only
    // here is skipped by the tests that loop over kTabelas.
    QWTable* todas[] = {&interligacoes.TBHistoricos,
                        &interligacoes.TBConfigInterligacoes,
                        &interligacoes.TBProdutos,
                        &interligacoes.TBUnidadesMedidas,
                        &interligacoes.TBInformacoesComplementares,
                        &interligacoes.TBObservacoes,
                        &interligacoes.TBConversaoCstIpi,
                        &interligacoes.TBFatorConversaoUnidades,
                        &interligacoes.TBConversaoNcmTabelasPisCofins,
                        &interligacoes.TBAjustesSimplesNacional,
                        &interligacoes.TBTabelasPisCofins,
                        &interligacoes.TBConversaoNcmSimplesNacional,
                        &fornecedores.TBVinculosProdutos,
                        &fornecedores.TBFornecedores,
                        &cofre.TBDocumentosCofre};
    for (QWTable* t : todas)
      if (t->getArquivo() == arquivo) return *t;
    // Throwing lets the look-up return a reference, and a mistyped file name then fails the test
    // with that name in the message.
    throw std::runtime_error("sem tabela " + arquivo);
  }
};

// Expected record size in bytes and folder kind per table file, shared by the size test and the
// editor test.
const struct {
  const char* arquivo;
  int tamanho;
  TiposDiretorios pasta;
} kTabelas[] = {
    {"HIST", 1024, tdPrincipal},      {"CONFINT", 303, tdDadosGerais}, {"PRDSVN", 512, tdSecundario},
    {"UNMED", 256, tdSecundario},     {"INFCMP", 256, tdSecundario},   {"OBSERV", 200, tdPrincipal},
    {"CONVCSTI", 109, tdDadosGerais}, {"PSFTCV", 128, tdSecundario},   {"CONVNCMT", 128, tdDadosGerais},
    {"PSAJSN", 124, tdSecundario},    {"PDSTB", 126, tdSecundario},    {"CONVNCMS", 128, tdDadosGerais},
    {"VINPRDN", 256, tdSecundario},   {"FORNEC", 1904, tdSecundario},  {"COFR", 1239, tdSecundario},
};

// Finds a field by its exact name, or gives nullptr. The pointer leads into the table's own
// CamposDef, and Offset is meaningful only because the record size is asked for first.
QWDefineCampos* campoDe(QWTable& t, const std::string& nome) {
  t.getTamanhoRegistro();  // fills in the offsets
  for (int i = 0; i < t.CamposDef.Count(); ++i)
    if (t.CamposDef[i].getNome() == nome) return &t.CamposDef[i];
  return nullptr;
}

}  // namespace

TEST(TabelasFiscais, RecordSizesAndFolders) {
  Modulos m;
  for (const auto& c : kTabelas) {
    SCOPED_TRACE(c.arquivo);
    QWTable& t = m.porArquivo(c.arquivo);
    EXPECT_EQ(t.getTamanhoRegistro(), c.tamanho);
    EXPECT_EQ(t.DiretorioTipo, c.pasta);
    // COFR is the one table here whose file name is completed with month and year; the others must
    // keep the plain name.
    EXPECT_EQ(t.getCompNomeArq(), std::string(c.arquivo) == "COFR" ? tcnaMesAno : tcnaNormal);
  }
}

TEST(TabelasFiscais, EditorsRefuseNothing) {
  Modulos m;
  for (const auto& c : kTabelas) {
    // Each refusal is added as a non-fatal failure, so one run lists the refusals of all the
    // tables instead of stopping at the first.
    for (const auto& recusa : QWVerificaDefinicao(m.porArquivo(c.arquivo)))
      ADD_FAILURE() << c.arquivo << ": " << recusa.onde << " " << recusa.mensagem;
  }
}

// Positions (0-based, the deletion flag at 1) of the fields that follow a
// field of a width the type alone does not give away, and of the last field.
TEST(TabelasFiscais, FieldPositions) {
  Modulos m;
  // Neighbouring rows check each other. In HIST, HistoricosContabeis starts at 121 and takes 200
  // bytes, so ContraPartida must start at 321. A last field ends one byte before the record does:
  // Espaco at 369 with 654 bytes reaches 1023 of HIST's 1024. A changed width therefore shows up
  // as a shift in every later field.
  const struct {
    const char* arquivo;
    const char* campo;
    int posicao;
    int bytes;
  } casos[] = {
      {"HIST", "AdSimples", 76, 4},
      {"HIST", "CopMT", 105, 4},
      {"HIST", "HistoricosContabeis", 121, 200},
      {"HIST", "ContraPartida", 321, 1},
      {"HIST", "PCItemTabela", 349, 2},
      {"HIST", "VisualizarAte", 352, 4},
      {"HIST", "ICMSCST", 361, 4},
      {"HIST", "Espaco", 369, 654},
      {"CONFINT", "Sistema", 223, 1},
      {"CONFINT", "DesmembrarPorCfop", 226, 1},
      {"CONFINT", "Espaco", 229, 73},
      {"PRDSVN", "BaseICMSSubst", 175, 8},
      {"PRDSVN", "FatorUE", 187, 8},
      {"PRDSVN", "REFRIMarcaReg", 290, 4},
      {"PRDSVN", "PISCOFINSFatorUnidade", 304, 8},
      {"PRDSVN", "CEIObras", 341, 18},
      {"PRDSVN", "Descricao", 368, 121},
      {"PRDSVN", "Espacos", 500, 11},
      {"INFCMP", "Descricao", 27, 4},
      {"OBSERV", "Espaco", 77, 122},
      {"CONVCSTI", "Espacos", 8, 100},
      {"PSFTCV", "CodBarra", 24, 20},
      {"CONVNCMT", "ItemTabelaPisCofins", 25, 2},
      {"PSAJSN", "ImpostoIndex", 25, 1},
      {"PDSTB", "PISCOFINSItemTabelaAtacadistas", 34, 2},
      {"CONVNCMS", "Espacos", 32, 95},
      {"VINPRDN", "CodigoFornece", 71, 65},
      {"FORNEC", "Cpf", 248, 17},
      {"FORNEC", "InscEst", 265, 20},
      {"FORNEC", "Telefone", 592, 16},
      {"FORNEC", "Estado", 729, 5},
      {"FORNEC", "CodContabil", 805, 4},
      {"FORNEC", "CEI", 866, 18},
      {"FORNEC", "Espacos", 903, 1000},
      {"COFR", "Valor", 105, 8},
      {"COFR", "Inscricao", 113, 20},
      {"COFR", "Icms", 351, 8},
      {"COFR", "Espacos", 359, 879},
  };
  for (const auto& c : casos) {
    // Adds table and field to any failure below, since the bare numbers would not tell which row
    // broke.
    SCOPED_TRACE(std::string(c.arquivo) + "." + c.campo);
    QWDefineCampos* campo = campoDe(m.porArquivo(c.arquivo), c.campo);
    // Has to be fatal because the next lines dereference the pointer; a missing field ends the
    // test and leaves the remaining rows unchecked.
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->Offset, c.posicao);
    EXPECT_EQ(campo->getTamanhoTotal(), c.bytes);
  }
}

TEST(TabelasFiscais, KeysIndexesAndFlags) {
  Modulos m;
  QWTable& produtos = m.porArquivo("PRDSVN");
  EXPECT_EQ(produtos.getCampoChave(), "Codigo");
  EXPECT_EQ(produtos.getIndiceConsulta(), "Descricao");
  EXPECT_TRUE(produtos.ValidarCache);
  // The count is asserted before indexing, as slot 5 exists only with six indexes. Slots count
  // from 0 while the ID here is 6, so the two must not be interchanged.
  ASSERT_EQ(produtos.IndicesDef.Count(), 6);
  EXPECT_EQ(produtos.IndicesDef[5].getNome(), "Codigo");
  EXPECT_EQ(produtos.IndicesDef[5].getIDIndice(), 6);

  QWTable& ajustes = m.porArquivo("PSAJSN");
  ASSERT_EQ(ajustes.IndicesDef.Count(), 4);
  // The field order inside the string is part of the definition. This composite index is the key
  // one, while the index just before it must not be.
  EXPECT_EQ(ajustes.IndicesDef[3].getCampos(), "Produto;MesAno;ClassificacaoIDX;ImpostoIndex");
  EXPECT_TRUE(ajustes.IndicesDef[3].getChave());
  EXPECT_FALSE(ajustes.IndicesDef[2].getChave());
  EXPECT_TRUE(ajustes.Exclusao);

  QWTable& vinculos = m.porArquivo("VINPRDN");
  // The key pairs the supplier with the supplier's product code, so the same code may occur under
  // different suppliers.
  EXPECT_EQ(vinculos.IndicesDef[0].getCampos(), "Fornecedor;CodigoFornece");
  EXPECT_TRUE(vinculos.IndicesDef[0].getChave());
  EXPECT_EQ(m.porArquivo("FORNEC").getIndiceConsulta(), "Nome");
  EXPECT_EQ(m.porArquivo("HIST").getIndiceConsulta(), "Classificacao");
  // The doubled backslash is C++ escaping; the expected name holds a single one.
  EXPECT_EQ(m.porArquivo("CONVNCMT").NomeOpcao, "Convers\u00e3o NCM - Tabela Pis\\Cofins - Interliga\u00e7\u00f5es");
}

// Two runs build their own modules side by side.
TEST(TabelasFiscais, ModulesCoexist) {
  // Both sets stay alive together, and the second must report the same size and pass the editor
  // checks with the first still in place.
  Modulos a, b;
  EXPECT_EQ(a.porArquivo("FORNEC").getTamanhoRegistro(), b.porArquivo("FORNEC").getTamanhoRegistro());
  EXPECT_TRUE(QWVerificaDefinicao(b.porArquivo("FORNEC")).empty());
}
