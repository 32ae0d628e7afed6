// The import task's readings of the shared DADOSGERAIS tables (CONFINT,
// CONVCSTI, CONVNCMT, CONVNCMS), whose folder comes from the task settings
// in the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/tasks/fiscal/tests/PastaSistemasDb.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

namespace {

class TarefaDadosGeraisDb : public PastaSistemasDb {
 protected:
  TarefaDadosGeraisDb() { tarefa.setDescricao("Importa\u00e7\u00e3o NF-e"); }

  // Rows written through the engine into a DADOSGERAIS table.
  QWDataSource& abrir(QWDataSource& ds, QWTable& tabela) {
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(dadosGerais().string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    return ds;
  }

  TTarefaImportacaoNfe tarefa;
  // The document in hand, as the task builds one per file, and its inside.
  TDocumentoImportacaoNfe documentoNfe{tarefa};
  TDocumentoImportacaoNfeRegistros& doc = TDocumentoImportacaoNfeTeste::registros(documentoNfe);
};

// The company record of the task with its code, name, CNPJ and CPF.
void empresa(TTarefaImportacaoNfe& t, int16_t codigo, const std::string& nome, const std::string& cnpj,
             const std::string& cpf) {
  t.stEmpresa.assign(static_cast<std::size_t>(t.TBEmpresasEFQW.getTamanhoRegistro()), '\0');
  t.stEmpresa[2] = static_cast<char>(codigo);
  t.stEmpresa.replace(4, nome.size(), nome);
  t.stEmpresa.replace(227, cnpj.size(), cnpj);
  t.stEmpresa.replace(892, cpf.size(), cpf);
}

}  // namespace

TEST_F(TarefaDadosGeraisDb, IntegrationSettingsOfTheCompany) {
  {
    QWDataSource ds("DSGravar");
    abrir(ds, tarefa.DMInterligacoesEfqw.TBConfigInterligacoes);
    for (const char* inscricao : {"11222333000181", "12345678909"}) {
      ds.Insert();
      ds.SV("Cnpj", inscricao);
      ds.SV("DesmembrarPorCfop", 1);
      ds.Post();
    }
    ds.Close();
  }
  // The settings beyond the defined fields, written as the desktop program
  // does, into the second record: 2 at byte 233, 7 at 226, operation 5.
  {
    std::fstream f(dadosGerais() / "CONFINT.QD", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(303 + 226);
    f.put(7);
    f.seekp(303 + 232);
    f.put(5);
    f.put(2);
  }

  empresa(tarefa, 3, "PADARIA", "", "12345678909");  // no CNPJ: found by the CPF
  tarefa.getConfiguracoesInterligacao().setGerarRegistroC197(true);
  ASSERT_TRUE(tarefa.carregarConfiguracoesInterligacao());
  const TConfiguracoesInterligacao& c = tarefa.getConfiguracoesInterligacao();
  EXPECT_TRUE(c.getDesmembrarPorCfop());
  EXPECT_FALSE(c.getGerarRegistroC197());
  EXPECT_EQ(c.getOperacao(), 5);
  for (bool entrada : {true, false}) {
    tarefa.getParametros().setEntrada(entrada);
    EXPECT_FALSE(tarefa.documentoAtendeOperacao());
  }

  empresa(tarefa, 4, "MERCADO", "99888777000166", "");
  EXPECT_FALSE(tarefa.carregarConfiguracoesInterligacao());
  EXPECT_FALSE(c.getDesmembrarPorCfop());
  EXPECT_EQ(c.getOperacao(), 5);  // the others keep the previous company's values
  EXPECT_EQ(mensagens(),
            (std::vector<std::string>{"Importa\u00e7\u00e3o NF-e|Empresa: 4-MERCADO - n\u00e3o configurada para "
                                      "interliga\u00e7\u00e3o."}));
}

TEST_F(TarefaDadosGeraisDb, IpiCstConversion) {
  {
    QWDataSource ds("DSGravar");
    abrir(ds, tarefa.DMInterligacoesEfqw.TBConversaoCstIpi);
    const int linhas[][3] = {{3, 50, 2}, {4, 5, 49}};
    for (const auto& l : linhas) {
      ds.Insert();
      ds.SV("CodigoEsquema", l[0]);
      ds.SV("CstFornecedor", l[1]);
      ds.SV("CstEntrada", l[2]);
      ds.Post();
    }
    ds.Close();
  }
  tarefa.getConfiguracoesInterligacao().setCodigoConversaoIpi(3);
  EXPECT_EQ(tarefa.converterCstIpi("050"), "02");  // read as the integer 50
  EXPECT_EQ(tarefa.converterCstIpi("5"), "05");    // no row for scheme 3 and CST 5
  EXPECT_EQ(tarefa.converterCstIpi("99"), "99");
  EXPECT_THROW(tarefa.converterCstIpi("5a"), plat::Exception);
  tarefa.getConfiguracoesInterligacao().setCodigoConversaoIpi(4);
  EXPECT_EQ(tarefa.converterCstIpi("5"), "49");
}

TEST_F(TarefaDadosGeraisDb, NcmConversions) {
  {
    QWDataSource ds("DSGravar");
    abrir(ds, tarefa.DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins);
    for (const char* ncm : {"1006301100", "02071400"}) {
      ds.Insert();
      ds.SV("CodigoEsquema", 2);
      ds.SV("Ncm", ncm);
      ds.SV("TabelaPisCofins", 3);
      ds.Post();
    }
    ds.Close();
    QWDataSource sn("DSGravarSN");
    abrir(sn, tarefa.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional);
    for (int imposto : {1, 3}) {
      sn.Insert();
      sn.SV("CodigoEsquema", 2);
      sn.SV("Ncm", "10063011");
      sn.SV("ImpostoSN", imposto);
      sn.SV("ImpostoSNIndice", imposto);
      sn.Post();
    }
    sn.Close();
  }
  tarefa.getConfiguracoesInterligacao().setCodigoConversaoNcmTabelas(2);
  const struct {
    const char* ncm;
    bool achou;
    const char* depois;
  } casos[] = {
      {"10063011", true, "1006301100"},     // its ten-digit form is present
      {"0207140000", true, "02071400"},     // its first eight digits are present
      {"0207140012", false, "0207140012"},  // the same key twice
      {"30049099", false, "3004909900"},    // the changed form stays
  };
  for (const auto& c : casos) {
    doc.setNcm(c.ncm);
    EXPECT_EQ(doc.buscarConversaoNcmPisCofins(), c.achou) << c.ncm;
    EXPECT_EQ(doc.getNcm(), c.depois);
  }

  // Three items of one NCM with Simples Nacional rows: one totaliser of 60;
  // an NCM without rows gets none.
  const std::string xml = "<NFe><det><prod><vProd>10.00</vProd></prod></det><det><prod><vProd>20.00</vProd>"
                          "</prod></det><det><prod><vProd>30.00</vProd></prod></det></NFe>";
  plat::xml::Document d = plat::xml::Document::parse(xml);
  doc.setNcm("10063011");
  for (const plat::xml::Node& det : d.root().children()) doc.acumularTotalizadorNcm(det);
  doc.setNcm("30049099");
  doc.acumularTotalizadorNcm(d.root().children()[0]);
  ASSERT_EQ(doc.ListaTotalizadoresNcmSimplesNacional.size(), 1u);
  EXPECT_DOUBLE_EQ(doc.ListaTotalizadoresNcmSimplesNacional.at("10063011").getValor(), 60.0);

  tarefa.posicionarConversaoSimplesNacional("10063011");
  int linhas = 0;
  for (; !tarefa.DSConversaoNcmSimplesNacional.Eof(); tarefa.DSConversaoNcmSimplesNacional.Next()) ++linhas;
  EXPECT_EQ(linhas, 2);
}
