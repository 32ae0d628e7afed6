// The import task's own state: its tables, its data sources, the enrolment
// and operation checks, and two runs side by side in two companies.
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/LittleEndian.h"
#include "platform/files/IoFaults.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

class Tarefa : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::PathMapper mapa;
    mapa.mapDrive('Q', raiz.path());
    plat::PathMapper::setGlobal(mapa);
  }
  void TearDown() override { plat::PathMapper::setGlobal({}); }

  // A company folder of the group, in Windows form, created on disk.
  std::string empresa(int codigo) {
    std::filesystem::create_directories(raiz.path() / "EFQW" / "GRUPO" / std::to_string(codigo));
    return "Q:\\EFQW\\GRUPO\\" + std::to_string(codigo) + "\\";
  }
  void gravar(const std::string& relativo, const std::string& bytes) {
    std::ofstream(raiz.path() / relativo, std::ios::binary | std::ios::trunc) << bytes;
  }

  vorn_test::TempDir raiz;
};

std::string enquadramento(uint32_t inicio, uint8_t regime) {
  std::string r(300, '\0');
  r[0] = r[299] = '*';
  plat::writeLE<uint32_t>(r.data() + 2, inicio);
  r[6] = static_cast<char>(regime);
  return r;
}

std::string fornecedor(int32_t codigo, const std::string& nome) {
  std::string r(1904, '\0');
  r[0] = r[1903] = '*';
  plat::writeLE<int32_t>(r.data() + 2, codigo);
  r.replace(6, nome.size(), nome);
  return r;
}

}  // namespace

TEST_F(Tarefa, DataSourcesOnTheTasksOwnTables) {
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  EXPECT_EQ(t.DSEmpresas.getDiretorioTipo(), tdsTabela);
  EXPECT_EQ(t.DSConversaoIpi.getDiretorioTipo(), tdsTabela);
  for (QWDataSource* ds : {&t.DSHistoricos, &t.DSFornecedores, &t.DSVinculosProdutos, &t.DSProdutos,
                           &t.DSConversaoNcmTabelasPisCofins, &t.DSConversaoNcmSimplesNacional})
    EXPECT_EQ(ds->getDiretorioTipo(), tdsExplicito);
  EXPECT_EQ(t.TBEmpresasEFQW.getTamanhoRegistro(), 3454);
  EXPECT_FALSE(d.stFornecedor.has_value());
  EXPECT_FALSE(d.getAquisicaoDieselParana());
  EXPECT_EQ(d.getIndicadorDoEmitenteTexto(), "0");
  d.setIndicadorDoEmitente(ieTerceiros);
  EXPECT_EQ(d.getIndicadorDoEmitenteTexto(), "1");
}

TEST_F(Tarefa, OperationAdmitsDocuments) {
  TTarefaImportacaoNfe t;
  const struct {
    int16_t operacao;
    bool entrada;
    bool atende;
  } casos[] = {{0, true, true},  {0, false, true}, {1, true, true},  {1, false, false},
               {2, true, false}, {2, false, true}, {5, true, false}, {5, false, false}};
  for (const auto& c : casos) {
    t.getConfiguracoesInterligacao().setOperacao(c.operacao);
    t.getParametros().setEntrada(c.entrada);
    EXPECT_EQ(t.documentoAtendeOperacao(), c.atende) << c.operacao << " " << c.entrada;
  }
}

TEST_F(Tarefa, CompanyInscriptionFallsBackToTheResponsiblesCpf) {
  TTarefaImportacaoNfe t;
  t.stEmpresa.assign(static_cast<std::size_t>(t.TBEmpresasEFQW.getTamanhoRegistro()), '\0');
  const std::string cpf = "12345678909";
  t.stEmpresa.replace(892, cpf.size(), cpf);
  EXPECT_EQ(t.getInscricaoEmpresa(), cpf);
  const std::string cnpj = "11222333000181";
  t.stEmpresa.replace(227, cnpj.size(), cnpj);
  EXPECT_EQ(t.getInscricaoEmpresa(), cnpj);

  // The positions are those of the company table's definition.
  t.TBEmpresasEFQW.getTamanhoRegistro();
  EXPECT_EQ(t.TBEmpresasEFQW.CamposDef[t.TBEmpresasEFQW.CodCampoTabela("CNPJ")].Offset, 227);
  EXPECT_EQ(t.TBEmpresasEFQW.CamposDef[t.TBEmpresasEFQW.CodCampoTabela("CPFResponsavel")].Offset, 892);
}

TEST_F(Tarefa, NcmTotalisersAndNormalisation) {
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::normalizarNcm("00"), "00000000");
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::normalizarNcm("0"), "0");
  d.setNcm("10063011");
  for (double v : {10.0, 20.0, 30.0}) {
    TTotalizadorNcmSimplesNacional& total = d.obterTotalizadorNcm();
    total.setValor(total.getValor() + v);
  }
  ASSERT_EQ(d.ListaTotalizadoresNcmSimplesNacional.size(), 1u);
  EXPECT_EQ(d.obterTotalizadorNcm().getNcm(), "10063011");
  EXPECT_DOUBLE_EQ(d.obterTotalizadorNcm().getValor(), 60.0);
}

// The enrolment is read once per month of a company run: every document of
// the month asks it, and reading the file each time cost a case-blind look-up
// and the file's records per document. Another month reads the file again.
TEST_F(Tarefa, TheEnrolmentIsReadOncePerMonthOfACompanyRun) {
  TTarefaImportacaoNfe t;
  t.setDiretorioExplicito(empresa(1));
  gravar("EFQW/GRUPO/1/EQSMPND.QD", enquadramento(202001, 1));
  auto simples = [&](uint32_t anoMes, uint64_t* leituras) {
    TDocumentoImportacaoNfe documento{t};
    documento.setAnoMes(anoMes);
    plat::io::CountScope contagem;
    documento.carregarEnquadramentoSimplesNacional();
    *leituras = contagem.count(plat::io::Op::Read);
    return TDocumentoImportacaoNfeTeste::registros(documento).getEmpresaEnquadradaNoSimplesNacional();
  };
  uint64_t leituras = 0;
  EXPECT_TRUE(simples(202405, &leituras));
  EXPECT_GT(leituras, 0u);
  // The desktop program changes the file during the run: this run keeps
  // what it read for the month, as it keeps the company's other tables.
  gravar("EFQW/GRUPO/1/EQSMPND.QD", enquadramento(202001, 2));
  EXPECT_TRUE(simples(202405, &leituras));
  EXPECT_EQ(leituras, 0u);
  EXPECT_FALSE(simples(202406, &leituras));
  EXPECT_GT(leituras, 0u);
}

// Two runs on two threads, each with its own tables and folders, in two
// companies at once: each finds only its own company's records.
TEST_F(Tarefa, TwoRunsTwoCompanies) {
  const std::string pastas[] = {empresa(1), empresa(2)};
  gravar("EFQW/GRUPO/1/EQSMPND.QD", enquadramento(202001, 1));
  gravar("EFQW/GRUPO/2/EQSMPND.QD", enquadramento(202001, 2));
  gravar("EFQW/GRUPO/1/FORNEC.QD", fornecedor(1, "MOINHO SUL") + fornecedor(2, "ARROZEIRA NORTE"));
  gravar("EFQW/GRUPO/2/fornec.qd", fornecedor(1, "LATICINIOS OESTE"));

  struct Resultado {
    bool simples = false;
    std::vector<std::string> nomes;
  } resultados[2];
  auto rodar = [&](int i) {
    VARIAVEISGLOBAIS::ContextoPastas contexto;
    TTarefaImportacaoNfe t;
    TDocumentoImportacaoNfe documento{t};
    TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
    t.setDiretorioExplicito(pastas[i]);
    documento.setAnoMes(202405);
    documento.carregarEnquadramentoSimplesNacional();
    resultados[i].simples = d.getEmpresaEnquadradaNoSimplesNacional();
    t.DSFornecedores.SetPastaExplicita(caminhoLocalDesktop(t.getDiretorioExplicito()).string() + "/");
    t.DSFornecedores.SetIndiceNome("Nome");
    t.DSFornecedores.Open(true);
    for (t.DSFornecedores.First(); !t.DSFornecedores.Eof(); t.DSFornecedores.Next())
      resultados[i].nomes.push_back(t.DSFornecedores.GT("Nome"));
    t.DSFornecedores.Close();
  };
  std::thread a(rodar, 0), b(rodar, 1);
  a.join();
  b.join();
  EXPECT_TRUE(resultados[0].simples);
  EXPECT_FALSE(resultados[1].simples);
  EXPECT_EQ(resultados[0].nomes, (std::vector<std::string>{"ARROZEIRA NORTE", "MOINHO SUL"}));
  EXPECT_EQ(resultados[1].nomes, (std::vector<std::string>{"LATICINIOS OESTE"}));
}
