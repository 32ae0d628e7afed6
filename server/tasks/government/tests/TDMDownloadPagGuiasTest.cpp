// The download tasks' table definitions against the desktop programs'
// layouts, and records of those programs read through them.
#include "server/tasks/government/TDMDownloadPagGuias.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/QWVerificaDefinicao.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"

namespace {

// "name offset bytes" per line: the fields in record order.
struct Campo {
  std::string nome;
  int offset, bytes;
};
// Fields are read as whitespace-separated triples, so line breaks in the tables below carry no
// meaning: "Imposto 4 1" is one byte at offset 4. A malformed number ends the list early, which
// the count check in conferirCampos then reports.
std::vector<Campo> campos(const char* texto) {
  std::vector<Campo> r;
  std::istringstream in(texto);
  Campo c;
  while (in >> c.nome >> c.offset >> c.bytes) r.push_back(c);
  return r;
}

// The fields from position `primeiro` on must be exactly these.
void conferirCampos(QWTable& t, int primeiro, const std::vector<Campo>& esperados) {
  // The result is dropped; the call is made ahead of reading any Offset, as the company-table test
  // also does for the two tables it compares.
  t.getTamanhoRegistro();
  // The exact count is fatal on mismatch, so a missing field cannot lead the loop past the end of
  // CamposDef, and an extra one cannot go unnoticed.
  ASSERT_EQ(t.CamposDef.Count(), primeiro + static_cast<int>(esperados.size()));
  for (std::size_t i = 0; i < esperados.size(); ++i) {
    const QWDefineCampos& c = t.CamposDef[primeiro + static_cast<int>(i)];
    SCOPED_TRACE(t.Name() + "." + esperados[i].nome);
    EXPECT_EQ(c.getNome(), esperados[i].nome);
    EXPECT_EQ(c.Offset, esperados[i].offset);
    // The cast is there because getTamanhoTotal is not a const method, while the field is held
    // through a const reference.
    EXPECT_EQ(const_cast<QWDefineCampos&>(c).getTamanhoTotal(), esperados[i].bytes);
  }
}

struct Indice {
  const char* nome;
  const char* campos;
  int id;
  bool chave;
};
// Indexes are looked up by name, so the order of the expected list is free. With distinct names,
// the equal count also rules out an index that is not listed.
void conferirIndices(QWTable& t, const std::vector<Indice>& esperados) {
  ASSERT_EQ(t.IndicesDef.Count(), static_cast<int>(esperados.size()));
  for (const auto& e : esperados) {
    SCOPED_TRACE(t.Name() + " index " + e.nome);
    const int pos = t.IndicesDef.getPosicaoIndice(e.nome);
    // A negative position means the name was not found; stopping here keeps it from being used as
    // a subscript below.
    ASSERT_GE(pos, 0);
    EXPECT_EQ(t.IndicesDef[pos].getCampos(), e.campos);
    EXPECT_EQ(t.IndicesDef[pos].getIDIndice(), e.id);
    EXPECT_EQ(t.IndicesDef[pos].getChave(), e.chave);
  }
}

// The 19 leading fields that both guide tables share. They end at byte 84 (Pagamento 80 plus 4),
// which is where each table's own list continues, with Cota in one and TotalizadorINSS in the
// other.
const char* const kGuiasInicio = R"(
CodEmpresa 2 2  Imposto 4 1  IdxImposto 5 1  Referencia 6 4  CodRecolhimento 10 2  Vencimento 12 4
ValorPrincipal 16 8  CDPrincipal 24 4  CCPrincipal 28 4  ValorMulta 32 8  CDMulta 40 4  CCMulta 44 4
ValorJuros 48 8  CDJuros 56 4  CCJuros 60 4  ValorAcFin 64 8  CDAcFin 72 4  CCAcFin 76 4  Pagamento 80 4
)";

}  // namespace

// The sizes tie in with the field lists further down. In TBGuiasEFQW the last field starts at 134
// and takes 121 bytes, reaching 255, and one closing byte makes 256. Changing a field without
// adjusting the spare one shifts the total and breaks the reading of existing files.
TEST(TDMDownloadPagGuias, TablesFilesAndRecordSizes) {
  TDMDownloadPagGuias dm;
  // The rows hold references to the tables inside dm, so dm must be declared first and outlive the
  // list.
  const struct {
    QWTable& tabela;
    const char* arquivo;
    const char* opcao;
    TiposCompNomeArq composicao;
    int campos;
    int tamanho;
  } casos[] = {
      {dm.TBEmpresasDPQW, "EMPRESAS", "Cadastro de Empresas", tcnaNormal, 107, 2432},
      {dm.TBEmpresasEFQW, "EMPRESAS", "Cadastro de Empresas", tcnaNormal, 103, 3454},
      {dm.TBGuiasEFQW, "GUIAS", "Controle de Guias", tcnaAno2, 30, 256},
      {dm.TBGuiasDPQW, "CGUIAS", "Controle de Guias", tcnaAno2, 46, 636},
      {dm.TBConfCertificadosWindows, "CERTWIN", "Configura\u00e7\u00e3o Certificados Instalados no Windows", tcnaNormal,
       5, 1025},
      {dm.TBRetornoGuiasDCTFWeb, "GUIADCTF", "Arquivos retornos Guias DCTFWeb", tcnaNormal, 7, 819},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela.Name());
    EXPECT_FALSE(c.tabela.Carregando());
    EXPECT_EQ(c.tabela.getArquivo(), c.arquivo);
    EXPECT_EQ(c.tabela.NomeOpcao, c.opcao);
    EXPECT_EQ(c.tabela.DiretorioTipo, tdPrincipal);
    EXPECT_EQ(c.tabela.getCompNomeArq(), c.composicao);
    EXPECT_EQ(c.tabela.CamposDef.Count(), c.campos);
    EXPECT_EQ(c.tabela.getTamanhoRegistro(), c.tamanho);
    // The definition checker returns a list of refusals; each one becomes a separate failure with
    // its place and message, and an empty list passes.
    for (const auto& recusa : QWVerificaDefinicao(c.tabela)) ADD_FAILURE() << recusa.onde << ": " << recusa.mensagem;
  }
  EXPECT_EQ(dm.TBGuiasEFQW.getCampoChave(), "CodReg");
  EXPECT_EQ(dm.TBGuiasDPQW.getCampoChave(), "CodReg");
}

TEST(TDMDownloadPagGuias, CompanyTablesKeepTheRegistryFieldsAndNameTheSpareBytes) {
  TDMDownloadPagGuias dm;
  TTabelasCadastroEmpresas cadastro;
  // comuns is the number of leading fields that must equal the registry's table, and novos lists
  // what follows them. For TBEmpresasDPQW that is 93 shared plus 14 new, the 107 fields expected
  // by the first test.
  const struct {
    QWTable& nossa;
    QWTable& registro;
    int comuns;
    const char* novos;
  } casos[] = {
      {dm.TBEmpresasDPQW, cadastro.TBEmpresasDPQW, 93, R"(
FeriasSuspensaoMP936 1431 1  ProvisoesRedMP936 1432 1  ReducaoTerceiros062020 1433 1
SuspensaoMP936Decimo 1434 1  TipoOrgaoRegistro 1435 1  IRFAdFerAbono 1436 1  DataNascimentoResponsavel 1437 4
IRF042023 1441 1  PermiteCobrancaSerpro 1442 1  GuiaFGTSDigitalAutomatica 1443 1
GuiaDCTFWebAutomaticoVORNSERPRO 1444 1  eConsignado 1445 1  SituacaoeConsignadoPainel 1446 1  Espacos 1447 984
)"},
      {dm.TBEmpresasEFQW, cadastro.TBEmpresasEFQW, 98, R"(
PCMesDeduzirICMS 1456 4  CNAEFiscalSec 1460 4  PermiteCobrancaSerpro 1464 1  Espacos1 1465 988  Espacos2 2453 1000
)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nossa.Name());
    c.nossa.getTamanhoRegistro();
    c.registro.getTamanhoRegistro();
    // Name, type and offset are compared position by position, because both definitions describe
    // the same EMPRESAS records and a shift in one would read other bytes than the program that
    // wrote them.
    for (int i = 0; i < c.comuns; ++i) {
      const QWDefineCampos& a = c.nossa.CamposDef[i];
      const QWDefineCampos& b = c.registro.CamposDef[i];
      EXPECT_EQ(a.getNome(), b.getNome());
      EXPECT_EQ(a.getTipo(), b.getTipo()) << a.getNome();
      EXPECT_EQ(a.Offset, b.Offset) << a.getNome();
    }
    // The check starts where the shared part ends, so together with the loop above it covers each
    // field of the table.
    conferirCampos(c.nossa, c.comuns, campos(c.novos));
  }
  // CodCampoTabela turns a field name into its position, which is then used as the subscript into
  // CamposDef.
  const int codigo = dm.TBEmpresasDPQW.CodCampoTabela("Codigo");
  const int inscricao = dm.TBEmpresasDPQW.CodCampoTabela("InscricaoFederal");
  EXPECT_EQ(dm.TBEmpresasDPQW.CamposDef[codigo].Offset, 2);
  EXPECT_EQ(dm.TBEmpresasDPQW.CamposDef[inscricao].Offset, 507);
  conferirIndices(
      dm.TBEmpresasDPQW,
      {{"Codigo", "Codigo", 1, true}, {"Nome", "Nome", 2, false}, {"Inscricao", "InscricaoFederal", 3, false}});
  conferirIndices(dm.TBEmpresasEFQW,
                  {{"Codigo", "Codigo", 1, true}, {"Nome", "Nome", 2, false}, {"CNPJ", "CNPJ", 3, false}});
}

TEST(TDMDownloadPagGuias, GuideReturnAndCertificateLayouts) {
  TDMDownloadPagGuias dm;
  // Starting from position 0 makes this a check of the complete layout, so the shared opening and
  // the table's own fields are joined into one text.
  conferirCampos(dm.TBGuiasEFQW, 0,
                 campos((std::string(kGuiasInicio) + R"(
Cota 84 1  DataEmissao 85 4  ValorAcum 89 8  RegistroOrigem 97 4  Controle 101 4  InscricaoFederal 105 15
CodReg 120 4  Observacoes 124 4  ArquivoGuiaEcac 128 4  CentroCustos 132 2  Espaco 134 121
)")
                            .c_str()));
  conferirCampos(dm.TBGuiasDPQW, 0,
                 campos((std::string(kGuiasInicio) + R"(
TotalizadorINSS 84 2  DataEmissao 86 4  ValorAcumOuFGTS2 90 8  Controle 98 4  InscricaoFederal 102 15
Complementar 117 2  CodReg 119 4  Observacoes 123 4  ResumoeSocial 127 4  ArquivoGuiaEcac 131 4  CodIRRF 135 16
VlrIRRF 151 64  VlrPISFolha 215 8  VlrPISRetEFQW 223 8  CodContPISRetEFQW 231 4  VlrCOFINSRetEFQW 235 8
CodContCOFINSRetEFQW 243 4  VlrCSLLRetEFQW 247 8  CodContCSLLRetEFQW 255 4  VlrAGREGADOSRetEFQW 259 8
CodContAGREGADOSRetEFQW 267 4  MultaFGTS 271 8  FGTSMEI 279 8  DedSM 287 8  DedSF 295 8  Funrural 303 8
Espaco 311 324
)")
                            .c_str()));
  conferirCampos(dm.TBConfCertificadosWindows, 0, campos(R"(
CodEmpresa 2 2  InscricaoCertificado 4 20  EmitidoPara 24 101  InscricaoEmpresa 125 20  Espaco 145 879
)"));
  conferirCampos(dm.TBRetornoGuiasDCTFWeb, 0, campos(R"(
Codigo 2 4  CodEmpresa 6 4  Competencia 10 4  ArquivoGuia 14 101  ArquivoDemonstrativo 115 101
ArquivoRecibo 216 101  Espaco 317 501
)"));

  // These seven indexes, with ids 2 to 8, exist in both guide tables. Ids 1 and 9 are left to the
  // individual tables, since their fields and key flags differ.
  const std::vector<Indice> comuns = {
      {"EmpresaVencimento", "CodEmpresa;Vencimento", 2, false},
      {"EmpresaPagamento", "CodEmpresa;Pagamento", 3, false},
      {"EmpresaImpostoCodigoImposto", "CodEmpresa;IdxImposto;CodRecolhimento", 4, false},
      {"Controle", "Controle", 5, false},
      {"EmpresaReferencia", "CodEmpresa;Referencia", 6, false},
      {"Referencia", "Referencia", 7, false},
      {"Vencimento", "Vencimento", 8, false},
  };
  auto efqw = comuns;
  efqw.push_back({"EmpresaImpostoReferenciaCotaCodigoImpostoRegistroOrigem",
                  "CodEmpresa;IdxImposto;Referencia;Cota;CodRecolhimento;RegistroOrigem", 1, false});
  // In this table the key is index 9, which adds InscricaoFederal to the fields of index 1; index
  // 1 itself is not a key. Guides that differ in that registration alone can thus coexist.
  efqw.push_back({"EmpresaImpostoReferenciaCotaCodigoImpostoRegistroOrigemInscricaoFederal",
                  "CodEmpresa;IdxImposto;Referencia;Cota;CodRecolhimento;RegistroOrigem;InscricaoFederal", 9, true});
  conferirIndices(dm.TBGuiasEFQW, efqw);
  auto dpqw = comuns;
  // Here index 1 is the key, unlike in TBGuiasEFQW, and TotalizadorINSS and Complementar take the
  // place of Cota and RegistroOrigem.
  dpqw.push_back({"EmpresaImpostoReferenciaCodigoImpostoTotalizadorINSSComplementar",
                  "CodEmpresa;IdxImposto;Referencia;CodRecolhimento;TotalizadorINSS;Complementar", 1, true});
  conferirIndices(dm.TBGuiasDPQW, dpqw);
  conferirIndices(dm.TBConfCertificadosWindows, {{"CodEmpresa", "CodEmpresa", 1, true}});
  // None of the three is a key, so neither a company nor a company and period together has to be
  // unique here.
  conferirIndices(dm.TBRetornoGuiasDCTFWeb, {{"CodEmpresa", "CodEmpresa", 1, false},
                                             {"Competencia", "Competencia", 2, false},
                                             {"CodEmpresaCompetencia", "CodEmpresa;Competencia", 3, false}});
}

namespace {

// Each test: its own folder as the work group (main) folder.
class RegistrosGuias : public ::testing::Test {
 protected:
  // The tables are declared with tdPrincipal, so their files are looked for in this folder. It has
  // to be set before a test opens a data source.
  void SetUp() override { vg.DiretorioPrincipal = dir.pathWithSlash(); }

  // Builds a blank record: zeros throughout, '*' in the first and last byte, and -1 in the
  // hypertext fields in place of zero. Tests then write their values at fixed offsets, so the
  // reading is checked against literal positions and not against the definition itself.
  static std::vector<uint8_t> registro(QWTable& t) {
    std::vector<uint8_t> r(static_cast<std::size_t>(t.getTamanhoRegistro()), 0);
    r.front() = r.back() = '*';
    for (int i = 0; i < t.CamposDef.Count(); ++i) {
      if (t.CamposDef[i].getTipo() == qwHiperTexto) plat::writeLE(r.data() + t.CamposDef[i].Offset, int32_t{-1});
    }
    return r;
  }
  // Records are written back to back with nothing before them. Truncating means a second call with
  // the same name replaces the file, and the stream closes on return, so the data is on disk
  // before a test opens it.
  void gravar(const std::string& nome, const std::vector<std::vector<uint8_t>>& registros) {
    std::ofstream f(dir / nome, std::ios::binary | std::ios::trunc);
    for (const auto& r : registros)
      f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  TDMDownloadPagGuias dm;
};

}  // namespace

TEST_F(RegistrosGuias, CompanyBytesReadAsTheNamedFields) {
  // The values go to offsets from the layouts above: 2 for Codigo, 507 for InscricaoFederal, 1442
  // for PermiteCobrancaSerpro and 1444 for GuiaDCTFWebAutomaticoVORNSERPRO. The last two are given
  // different values, 1 and 2, so a mix-up would show.
  auto dp = registro(dm.TBEmpresasDPQW);
  plat::writeLE(dp.data() + 2, int16_t{7});
  std::memcpy(dp.data() + 507, "11222333000181", 14);
  dp[1444] = 2;
  dp[1442] = 1;
  gravar("EMPRESAS.QD", {dp});
  {
    // The block ends this data source before the file is rewritten below with records of another
    // layout.
    QWDataSource ds("DSEmpresas");
    ds.SetTabela(&dm.TBEmpresasDPQW);
    ds.Open(true);
    ds.First();
    EXPECT_EQ(ds.GV("Codigo").inteiro(), 7);
    EXPECT_EQ(ds.GV("InscricaoFederal").texto(), "11222333000181");
    EXPECT_EQ(ds.GV("GuiaDCTFWebAutomaticoVORNSERPRO").inteiro(), 2);
    EXPECT_EQ(ds.GV("PermiteCobrancaSerpro").inteiro(), 1);
    ds.Close();
  }
  // InscricaoFederal takes bytes 507 to 526: the filler after it is not part of it.
  const int campo = dm.TBEmpresasDPQW.CodCampoTabela("InscricaoFederal");
  EXPECT_EQ(dm.TBEmpresasDPQW.CamposDef[campo].getTamanhoTotal(), 20);

  // Same file name, other program's layout: PermiteCobrancaSerpro sits at 1464 here instead of
  // 1442, and the record is 3454 bytes long instead of 2432.
  auto ef = registro(dm.TBEmpresasEFQW);
  plat::writeLE(ef.data() + 2, int16_t{9});
  ef[1464] = 1;
  gravar("EMPRESAS.QD", {ef});
  QWDataSource ds("DSEmpresas");
  ds.SetTabela(&dm.TBEmpresasEFQW);
  ds.Open(true);
  ds.First();
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 9);
  EXPECT_EQ(ds.GV("PermiteCobrancaSerpro").inteiro(), 1);
  ds.Close();
}

TEST_F(RegistrosGuias, TheYearOfTheCursorNamesTheGuideFile) {
  // Each file holds one record whose company code is the two-digit year of its own name, so the
  // value read back tells which file was opened.
  for (const auto& [arquivo, empresa] : {std::pair{"CGUIAS24.QD", 24}, std::pair{"CGUIAS23.QD", 23}}) {
    auto r = registro(dm.TBGuiasDPQW);
    plat::writeLE(r.data() + 2, static_cast<int16_t>(empresa));
    gravar(arquivo, {r});
  }
  for (int ano : {2024, 2023}) {
    SCOPED_TRACE(ano);
    QWDataSource ds("DSGuias");
    ds.SetTabela(&dm.TBGuiasDPQW);
    // The year is set before Open because it is part of the file name: 2024 leads to CGUIAS24.QD,
    // and the company read must then be 2024 % 100 = 24.
    ds.SetAnoNomeArq(ano);
    ds.Open(true);
    ASSERT_EQ(ds.CountReg(), 1);
    ds.First();
    EXPECT_EQ(ds.GV("CodEmpresa").inteiro(), ano % 100);
    ds.Close();
  }
}

TEST_F(RegistrosGuias, AFilterWithOptionTextsMatchesTheStoredCode) {
  std::vector<std::vector<uint8_t>> guias;
  int16_t empresa = 0;
  // The four records get companies 1 to 4 with tax codes 11, 12, 11 and 10. Code 11 is thus held
  // by companies 1 and 3, code 12 by company 2, and company 4 matches none of the filters.
  for (uint8_t imposto : {11, 12, 11, 10}) {
    auto r = registro(dm.TBGuiasDPQW);
    plat::writeLE(r.data() + 2, ++empresa);
    r[4] = imposto;
    // CodReg, at offset 119, gets the same running number, so the records do not share a record
    // code.
    plat::writeLE(r.data() + 119, static_cast<int32_t>(empresa));
    guias.push_back(r);
  }
  gravar("CGUIAS24.QD", guias);
  // With porTexto on, the filter names the option's text and must be matched to the stored byte:
  // 'INSS/e-Social' finds code 11 and 'FGTS' finds code 12. With it off, the literal is the code
  // itself, so '11' selects the same companies as the first row.
  const struct {
    const char* filtro;
    bool porTexto;
    std::vector<int64_t> empresas;
  } casos[] = {
      {"Imposto = 'INSS/e-Social'", true, {1, 3}},
      {"Imposto = 'FGTS'", true, {2}},
      {"Imposto = '11'", false, {1, 3}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.filtro);
    QWDataSource ds("DSGuias");
    ds.SetTabela(&dm.TBGuiasDPQW);
    ds.SetAnoNomeArq(2024);
    // The way option values are compared, the expression and the switch that turns filtering on
    // are set before Open, so the walk from First to Eof meets the matching records alone.
    ds.SetOpcoesPorTexto(c.porTexto);
    ds.SetFiltroExpr(c.filtro);
    ds.SetFiltrado(true);
    ds.Open(true);
    std::vector<int64_t> vistas;
    for (ds.First(); !ds.Eof(); ds.Next()) vistas.push_back(ds.GV("CodEmpresa").inteiro());
    // The comparison covers order as well as content: companies must come in the order they were
    // written, 1 before 3.
    EXPECT_EQ(vistas, c.empresas);
    ds.Close();
  }
}
