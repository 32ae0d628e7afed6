// The EFD-Reinf panel and the totals report written from the answers.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TDMReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoReinfRest.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/LogReinfTeste.h"

namespace {

namespace fs = std::filesystem;
using esocial_teste::Campos;

const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
// The same id goes into the answer and into the record's IDEvento, which is how the parser pairs
// the two.
const std::string kId = "ID1123456780000002026121510300000001";

// Builds a query answer with a single event. The receipt 1-2 is present whatever cdRetorno is, so
// a "0" is a complete success; `corpo` lands after infoRecEv, where the totals of the report are
// read.
std::string resposta(const std::string& cdRetorno, const std::string& corpo = "", const std::string& tpEv = "2010") {
  return "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteAssincrono/v1_00_00\">"
         "<retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta></status><retornoEventos>"
         "<evento Id=\"" +
         kId +
         "\"><retornoEvento>"
         "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evt9001TotalContribuinte/v2_01_02\">"
         "<evtTotal><ideRecRetorno><ideStatus><cdRetorno>" +
         cdRetorno + "</cdRetorno><descRetorno>D</descRetorno></ideStatus></ideRecRetorno><infoRecEv><tpEv>" + tpEv +
         "</tpEv><nrRecArqBase>1-2</nrRecArqBase></infoRecEv>" + corpo +
         "</evtTotal></Reinf></retornoEvento></evento></retornoEventos></retornoLoteEventosAssincrono></Reinf>";
}

// Gives each test its own log and panel tables in a temporary folder, with company 12 as the
// current one. A test adds a panel row and a sent event, feeds the parser an answer, then reads
// back the panel's status or the report file named by the log record.
class PainelReinf : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "G");
    registroLog = std::make_unique<reinf_teste::LogReinf>(dir.path() / "G");
    VARIAVEISGLOBAIS::CodigoEmpresa = 12;
    parser = std::make_unique<TRetornoReinfRest>(relogio);
    parser->setDSLog(&log());
  }
  void TearDown() override {
    // The parser goes first because it was given a pointer to the log's data source, which the
    // next line destroys.
    parser.reset();
    registroLog.reset();
  }
  QWDataSource& log() { return registroLog->ds; }
  std::string novo(const Campos& campos) { return registroLog->novo(campos); }
  // The panel's row of November 2026 for company 12, or its status.
  void linhaPainel(const std::string& status) {
    QWDataSource ds("P");
    ds.SetTabela(&registroLog->dm->TBPainelReinf);
    ds.SetValidarCampos(false);
    // A fatal assertion here leaves this helper only; the calling test goes on.
    ASSERT_TRUE(ds.Open(false));
    ds.Insert();
    // Month dates are entered as "mmyyyy".
    ds.SV("MesAno", std::string("112026"));
    ds.SV("Empresa", 12);
    ds.SV("StatusEntrega", status);
    ds.Post();
    ds.Close();
  }
  std::string statusPainel() {
    QWDataSource ds("P");
    ds.SetTabela(&registroLog->dm->TBPainelReinf);
    EXPECT_TRUE(ds.Open(true));
    // Only the first row is read, so a test must keep a single row in the panel.
    ds.First();
    const std::string s = ds.GV("StatusEntrega").texto();
    ds.Close();
    return s;
  }
  std::string relatorio(const std::string& codigo) {
    // Positions the log on the record, whose bytes are then copied so that the report's path can
    // be derived from them.
    EXPECT_TRUE(log().BuscaKeyBD("Codigo", codigo, true, false));
    std::vector<unsigned char> r(log().BufferRegistro().begin(), log().BufferRegistro().end());
    return vorn_test::readText(apoio_ws::local(getArquivoRetornoReinf(VistaLOGREINF(r))));
  }

  // Members are destroyed in reverse order: parser, log, and at the very end the folder that holds
  // their files.
  vorn_test::TempDir dir{"painelreinf"};
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  RelogioTeste relogio{kAgora};
  esocial_teste::Registro registro;
  std::unique_ptr<reinf_teste::LogReinf> registroLog;
  std::unique_ptr<TRetornoReinfRest> parser;
};

TEST(RelatorioReinf, CelulasEInscricoes) {
  // Fourteen digits are punctuated as a CNPJ and eleven as a CPF; text of another length, or none,
  // comes back unchanged.
  const std::tuple<std::string, std::string> inscricoes[] = {
      {"12345678000195", "12.345.678/0001-95"}, {"12345678909", "123.456.789-09"}, {"1234", "1234"}, {"", ""}};
  for (const auto& [texto, formatado] : inscricoes) EXPECT_EQ(TRetornoReinfRest::formatarInscricao(texto), formatado);
  EXPECT_EQ(TRetornoReinfRest::formatarCelula(true, 6, "ab", false), "| ab     |");
  // Padding counts characters, not UTF-8 bytes: "Ção" is five bytes but three characters, so it
  // gets three blanks to reach width 6, plus the one before the bar. Longer text is not cut, and
  // the last flag turns a blank value into 0,00.
  EXPECT_EQ(TRetornoReinfRest::formatarCelula(false, 6, "Ção", false), " Ção    |");
  EXPECT_EQ(TRetornoReinfRest::formatarCelula(false, 2, "longo", false), " longo |");
  EXPECT_EQ(TRetornoReinfRest::formatarCelula(false, 6, "  ", true), " 0,00   |");
  EXPECT_EQ(TRetornoReinfRest::formatarCelula(false, 6, "", false), "        |");
  EXPECT_EQ(TRetornoReinfRest::linhaTracejada(3), "---");
}

// Events 10, 11 and 20 move the panel and event 3 does not. An accepted 11 closes the month (2 to
// 1) unless an event 20 is pending; an accepted 20 gives 1 with operation 0 and 2 with operation
// 1, and a refused one gives 2.
TEST_F(PainelReinf, FechamentosMudamOPainel) {
  struct Caso {
    int evento, operacao;
    bool r4099Pendente;
    std::string cdRetorno;
    std::string antes, depois;  // the panel's status
    // What atualizarPainel() returns: 1 when the event concerns the panel, even if the status
    // stays the same, and 0 when it does not. The next test covers 2, an error.
    int resultado;
  };
  const Caso casos[] = {
      {10, 0, false, "0", "2", "0", 1}, {11, 0, true, "0", "2", "2", 1},  {11, 0, false, "0", "2", "1", 1},
      {20, 0, false, "1", "1", "2", 1}, {20, 0, false, "0", "2", "1", 1}, {20, 1, false, "0", "2", "2", 1},
      {3, 0, false, "0", "2", "2", 0},  {3, 0, false, "1", "1", "1", 0},
  };
  for (const auto& c : casos) {
    // Each case needs empty tables, so the fixture is taken down and rebuilt inside the loop. The
    // framework's own TearDown() afterwards only resets pointers once more.
    TearDown();
    fs::remove_all(dir.path() / "G");
    fs::create_directories(dir.path() / "G" / "EMP");
    SetUp();
    linhaPainel(c.antes);
    // A finished event 20 (status 3) is present in every case and must not hold back the closing;
    // the one with status 6 below does.
    novo({{"Evento", 20}, {"Status", std::string("3")}});
    if (c.r4099Pendente) novo({{"Evento", 20}, {"Status", std::string("6")}});
    novo({{"Evento", c.evento},
          {"IDEvento", kId},
          {"Status", std::string("7")},
          {"PeriodoApuracao", std::string("112026")},
          {"Operacao", c.operacao}});
    parser->getResultadoProcessamento(resposta(c.cdRetorno));
    // Read before the direct call that follows, so it proves that processing the answer already
    // updated the panel.
    EXPECT_EQ(statusPainel(), c.depois) << c.evento << " " << c.cdRetorno;
    EXPECT_EQ(parser->atualizarPainel(), c.resultado) << c.evento << " " << c.cdRetorno;
  }
}

TEST_F(PainelReinf, LinhaQueFaltaOuLayoutRecusado) {
  linhaPainel("2");
  // The event is of 102026 while the only panel row is of 112026, so the lookup by month and
  // company finds nothing.
  novo({{"Evento", 10}, {"IDEvento", kId}, {"Status", std::string("7")}, {"PeriodoApuracao", std::string("102026")}});
  parser->getResultadoProcessamento(resposta("0"));
  EXPECT_EQ(registro.erros, std::vector<std::string>{"Retorno Reinf: Erro buscando Painel Reinf:102026;12"});
  EXPECT_EQ(parser->atualizarPainel(), 2);

  // The shipped panel layout is unconfirmed: without the setting, an error.
  log().Edit();
  log().SV("PeriodoApuracao", std::string("112026"));
  log().Post();
  // The parser works on its own copy of the log record, so the corrected month has to be copied
  // again before the panel can be updated.
  parser->copiarBuscaLog();
  registro.limpar();
  setAceitarEstruturasNaoConfirmadas(false);
  EXPECT_EQ(parser->atualizarPainel(), 2);
  // The setting is global, so it goes back before the fatal assertion below, which could leave the
  // test early.
  setAceitarEstruturasNaoConfirmadas(true);
  ASSERT_EQ(registro.erros.size(), 1u);
  EXPECT_TRUE(registro.erros[0].starts_with("Retorno Reinf: Erro atualizando painel. : ")) << registro.erros[0];
  EXPECT_EQ(statusPainel(), "2");
  EXPECT_EQ(parser->atualizarPainel(), 1);
  EXPECT_EQ(statusPainel(), "0");
}

TEST_F(PainelReinf, RelatorioDeUmR4010) {
  const std::string codigo = novo(
      {{"Evento", 18}, {"IDEvento", kId}, {"Status", std::string("7")}, {"PeriodoApuracao", std::string("112026")}});
  // The first entry lacks the suspended base and the second has a blank base and no withheld tax;
  // all of these must appear as 0,00.
  const std::string infoTotal =
      "<infoTotal><ideEstab/><nrInscBenef>12345678909</nrInscBenef>"
      "<totApurMen><CRMen>561201</CRMen><vlrBaseCRMen>1000,00</vlrBaseCRMen><natRend>12001</natRend>"
      "<vlrCRMenInf>15,00</vlrCRMenInf></totApurMen>"
      "<totApurMen><CRMen>056107</CRMen><vlrBaseCRMen> </vlrBaseCRMen><vlrBaseCRMenSusp>7,50</vlrBaseCRMenSusp>"
      "<natRend>13002</natRend></totApurMen></infoTotal>";
  EXPECT_EQ(parser->getResultadoProcessamento(resposta("0", infoTotal, "4010")), trwsSucesso);
  // The rule is as wide as the table: columns of 14, 14, 30, 22 and 20 characters make 100, three
  // more for each column make 115, and the opening bar makes 116.
  const std::string t(116, '-');
  const std::string esperado =
      "Retorno dos servidores da Reinf:\r\n"
      "\r\n"
      "                               Bases e tributos retenções na fonte - Registro: R-4010\r\n" +
      t + "\r\nBeneficiário do Pagamento: 123.456.789-09\r\n" + t +
      "\r\n| Código Receita | Base Cálculo   | Base C. Exigibilidade Suspensa | Código Nat. Rendimento | Valor Tributo "
      "Retido |\r\n" +
      t +
      "\r\n| 561201         | 1000,00        | 0,00                           | 12001                  | 15,00         "
      "       |\r\n"
      "| 056107         | 0,00           | 7,50                           | 13002                  | 0,00          "
      "       |\r\n" +
      t + "\r\n";
  // The report is written in Windows-1252, so the UTF-8 expectation is converted before the
  // comparison.
  EXPECT_EQ(relatorio(codigo), plat::cp1252::fromUtf8(esperado));
}

TEST_F(PainelReinf, RelatorioSemMovimentoEFechamentoComErro) {
  const std::string semMovimento = novo(
      {{"Evento", 18}, {"IDEvento", kId}, {"Status", std::string("7")}, {"PeriodoApuracao", std::string("112026")}});
  parser->getResultadoProcessamento(resposta("0", "<infoCR_CNR><indExistInfo>3</indExistInfo></infoCR_CNR>", "4099"));
  EXPECT_EQ(relatorio(semMovimento),
            plat::cp1252::fromUtf8("Retorno dos servidores da Reinf:\r\n\r\nNão há movimento na competência.\r\n"));

  log().Edit();
  // relatorio() left the log on this record. Renaming its id lets the next record with the same id
  // be the one the answer finds.
  log().SV("IDEvento", std::string("X"));
  log().Post();
  const std::string fechamento = novo(
      {{"Evento", 11}, {"IDEvento", kId}, {"Status", std::string("7")}, {"PeriodoApuracao", std::string("112026")}});
  parser->getResultadoProcessamento(resposta(
      "1", "<infoTotalContrib><RCPRB><CRCPRB>2985</CRCPRB><vlrCRCPRB>10,00</vlrCRCPRB></RCPRB></infoTotalContrib>"));
  // With cdRetorno 1 the report stops after its heading, although the answer carries CPRB totals.
  EXPECT_EQ(relatorio(fechamento), "Retorno dos servidores da Reinf:\r\n");

  // Without the error the same answer has its table.
  log().Edit();
  log().SV("IDEvento", std::string("Y"));
  log().Post();
  const std::string aceito = novo(
      {{"Evento", 11}, {"IDEvento", kId}, {"Status", std::string("7")}, {"PeriodoApuracao", std::string("112026")}});
  parser->getResultadoProcessamento(resposta(
      "0", "<infoTotalContrib><RCPRB><CRCPRB>2985</CRCPRB><vlrCRCPRB>10,00</vlrCRCPRB></RCPRB></infoTotalContrib>"));
  // Columns of 17, 21 and 18 characters, three more for each and the opening bar make 66. The
  // absent suspension value is printed as 0,00.
  const std::string s(66, '-');
  EXPECT_EQ(relatorio(aceito),
            plat::cp1252::fromUtf8("Retorno dos servidores da Reinf:\r\nTotalizadores da CPRB (R-2060):\r\n" + s +
                                   "\r\n| Código da Receita | Valor da Contribuição | Valor da Suspensão |\r\n" + s +
                                   "\r\n| 2985              | 10,00                 | 0,00               |\r\n" + s +
                                   "\r\n\r\n"));
}

}  // namespace
