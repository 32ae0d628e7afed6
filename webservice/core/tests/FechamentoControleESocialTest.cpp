/*
 * Checks how the outcome of an eSocial event changes the panel row of its company, environment and
 * period, and what else it sets off, against a test database and an event log in a temporary
 * folder. A test usually posts a panel row, posts an event that becomes current in the log's
 * cursor, runs the parser's step on it and reads the row back by its key. The FGTS download list
 * and the captured log lines show the side effects. The test's cursors and the parser's work on
 * the same tables, so the helpers release their files after each use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/TRetornoESocial.h"
#include "webservice/core/tests/LogESocialTeste.h"

namespace {

using esocial_teste::Campos;
using esocial_teste::LogESocial;

// The log stores an event as its index, so the tests look the indices up by event number and do
// not depend on their values.
const int kS1200 = getIndiceEventoEsocial("1200");
const int kS1210 = getIndiceEventoEsocial("1210");
const int kS1298 = getIndiceEventoEsocial("1298");
const int kS1299 = getIndiceEventoEsocial("1299");

// Makes two steps of the parser callable from a test and puts the copy of the log record in front
// of both.
class PainelTeste : public TRetornoESocial {
 public:
  using TRetornoESocial::TRetornoESocial;
  // The panel for the send cycle's current record, as the outcome of its
  // event hands it over.
  bool atualizar(TipoRetornoWS resultado) {
    // Has to come first: tests post a new event between calls, and the step must work on that one,
    // not on the record of the call before.
    copiarBuscaLog();
    return atualizarFechamentoControle(resultado);
  }
  bool diferencas() {
    copiarBuscaLog();
    return fechamentoComDiferencas();
  }
};

// Every line the program logs, by level.
struct Linhas {
  // The sink keeps a pointer to this object, so it must stay where it is while installed. Levels
  // other than debug and error share one list.
  Linhas() {
    plat::ui::setLogSink([this](plat::ui::LogLevel nivel, const std::string& texto) {
      (nivel == plat::ui::LogLevel::Debug   ? depuracao
       : nivel == plat::ui::LogLevel::Error ? erros
                                            : outras)
          .push_back(texto);
    });
  }
  // Runs before the vectors are destroyed, so a late log line cannot reach a dead list.
  ~Linhas() { plat::ui::setLogSink(nullptr); }
  std::vector<std::string> depuracao, erros, outras;
};

// A panel row's state: Acao, Status, Envio, FechadoDiferenca, FechadoUsuario.
struct Estado {
  int acao, status, envio, diferenca, usuario;
  // Compares the five fields at once; the operator below prints them on a failure, for example
  // "2/3/3 dif 0 usu 1".
  bool operator==(const Estado&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Estado& e) {
  return os << e.acao << "/" << e.status << "/" << e.envio << " dif " << e.diferenca << " usu " << e.usuario;
}
// Both closing flags start at 1, so a step that clears one shows as a 0 and a step that leaves it
// alone shows as a 1.
const Estado kInicial{0, 1, 1, 1, 1};

class FechamentoControleESocialDb : public BancoTeste {
 protected:
  // The order matters: the main folder is set before the log opens, the cursors take their tables
  // from the log's data module, and the parser gets a pointer to the log's cursor.
  FechamentoControleESocialDb() {
    VARIAVEISGLOBAIS::DiretorioPrincipal = dir.pathWithSlash();
    log = std::make_unique<LogESocial>(dir.path());
    // The test's cursors hold their files only while they work, so the
    // parser's own cursors can open them, as other programs' would.
    log->ds.SetControles(true);
    log->ds.CloseInterno();
    for (auto [ds, tabela] : {std::pair{&painel, &log->dm->TBPaineleSocial},
                              std::pair{&certificados, &log->dm->TBConfCertificadosWindows}}) {
      // The table belongs to log->dm, so this cursor can be set up only once the log exists and
      // has to be closed before the log goes.
      ds->SetTabela(tabela);
      ds->SetValidarCampos(false);
      ds->SetControles(true);
      EXPECT_TRUE(ds->Open(false));
      ds->CloseInterno();
    }
    parser = std::make_unique<PainelTeste>(relogio);
    parser->setDSLog(&log->ds);
  }
  // Takes things down in reverse: the parser first, as it points to the log's cursor, then the
  // cursors on the data module's tables, and last the log that owns the module.
  ~FechamentoControleESocialDb() override {
    parser.reset();
    certificados.Close();
    painel.Close();
    log.reset();
  }

  // A panel row of company 12 in its initial state; its CodReg.
  std::string linha(int ambiente, const std::string& mesAno, int decimo) {
    painel.Insert();
    painel.SV("Empresa", 12);
    painel.SV("Ambiente", ambiente);
    painel.SV("MesAno", mesAno);
    // Tells the thirteenth salary from December: period 202313 belongs to the row with MesAno
    // 122023 and Decimo 1, while December's own row has the same MesAno and Decimo 0.
    painel.SV("Decimo", decimo);
    painel.SV("Acao", kInicial.acao);
    // Acao, Status and Envio each have an IDX twin that must hold the same value; estado checks
    // this on every read.
    painel.SV("AcaoIDX", kInicial.acao);
    painel.SV("Status", kInicial.status);
    painel.SV("StatusIDX", kInicial.status);
    painel.SV("Envio", kInicial.envio);
    painel.SV("EnvioIDX", kInicial.envio);
    painel.SV("FechadoDiferenca", kInicial.diferenca);
    painel.SV("FechadoUsuario", kInicial.usuario);
    painel.Post();
    // The key is not set here but read from the posted record, before the cursor lets go of its
    // files.
    const std::string codReg = painel.GV("CodReg").texto();
    painel.CloseInterno();
    return codReg;
  }
  // Finds the row by key again on each call, because the change to look at was written through the
  // parser's cursor and not through this one.
  Estado estado(const std::string& codReg) {
    EXPECT_TRUE(painel.BuscaKeyBD("CodReg", codReg, true, false));
    EXPECT_EQ(painel.GV("AcaoIDX").inteiro(), painel.GV("Acao").inteiro());
    EXPECT_EQ(painel.GV("StatusIDX").inteiro(), painel.GV("Status").inteiro());
    EXPECT_EQ(painel.GV("EnvioIDX").inteiro(), painel.GV("Envio").inteiro());
    const auto n = [&](const char* campo) { return static_cast<int>(painel.GV(campo).inteiro()); };
    const Estado e{n("Acao"), n("Status"), n("Envio"), n("FechadoDiferenca"), n("FechadoUsuario")};
    painel.CloseInterno();
    return e;
  }
  // An event of company 12 in the log, current in the send cycle's cursor.
  void evento(int indice, int periodo, Campos outros = {}) {
    // The common fields go in front, so a field that the caller names again is set after them and
    // wins.
    outros.insert(
        outros.begin(),
        {{"Evento", indice}, {"EventoIDX", indice}, {"Empresa", 12}, {"Ambiente", 1}, {"PeriodoApuracao", periodo}});
    log->novo(outros);
    // The new record stays the current one for the parser; only the files are released.
    log->ds.CloseInterno();
  }
  // The FGTS list as "group|company|cnpj|cert|name|period|tries" rows.
  std::vector<std::string> listaFGTS() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT grupo, codigo_empresa, cnpj_empresa, cnpj_certificado, "
                             "nome_empresa_certificado, "
                             "competencia, tentativas FROM tb_download_guia_fgts_mensal ORDER "
                             "BY competencia")) {
      std::string t;
      for (int i = 0; i < 7; ++i) t += (i ? "|" : "") + (l[i].isNull() ? std::string("-") : l[i].asString());
      r.push_back(t);
    }
    return r;
  }
  std::string grupo() const { return VARIAVEISGLOBAIS::GrupoAtual(); }

  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vorn_test::TempDir dir{"painelesocial"};
  RelogioTeste relogio{plat::encodeDate(2026, 12, 15)};
  // A member is built before the constructor's body runs, so lines logged while the log and the
  // parser are set up are caught as well.
  Linhas linhas;
  std::unique_ptr<LogESocial> log;
  QWDataSource painel{"DSPainel"};
  QWDataSource certificados{"DSCert"};
  std::unique_ptr<PainelTeste> parser;
};

// The four rows differ in period, Decimo or environment, so a search that leaves out one part of
// the key would change a row that has to stay as it was.
TEST_F(FechamentoControleESocialDb, UmFechamentoProcessadoFechaALinhaEListaOFGTS) {
  certificados.Insert();
  certificados.SV("CodEmpresa", 12);
  certificados.SV("InscricaoCertificado", std::string("12345678000195"));
  // The apostrophe must arrive in the list unchanged, though it also ends a text in SQL.
  certificados.SV("EmitidoPara", std::string("D'ÁVILA LTDA"));
  certificados.SV("InscricaoEmpresa", std::string("98765432000110"));
  certificados.Post();
  certificados.CloseInterno();
  const std::string novembro = linha(1, "112023", 0);
  const std::string decimo = linha(1, "122023", 1);
  const std::string dezembro = linha(1, "122023", 0);
  const std::string outroAmbiente = linha(2, "112023", 0);

  evento(kS1299, 202311);
  EXPECT_TRUE(parser->atualizar(trwsSucesso));
  evento(kS1299, 202313);
  EXPECT_TRUE(parser->atualizar(trwsSucesso));

  // A closing without differences clears FechadoDiferenca from 1 to 0 and leaves FechadoUsuario
  // alone.
  EXPECT_EQ(estado(novembro), (Estado{2, 3, 3, 0, kInicial.usuario}));
  EXPECT_EQ(estado(decimo), (Estado{2, 3, 3, 0, kInicial.usuario}));
  EXPECT_EQ(estado(dezembro), kInicial);
  EXPECT_EQ(estado(outroAmbiente), kInicial);
  const std::string linhaFGTS = grupo() + "|12|98765432000110|12345678000195|D'ÁVILA LTDA|";
  // 202313 keeps its 13 in the list, although its panel row is stored under month 12. The count of
  // tries starts at 1.
  EXPECT_EQ(listaFGTS(), (std::vector<std::string>{linhaFGTS + "11/2023|1", linhaFGTS + "13/2023|1"}));
  EXPECT_EQ(linhas.depuracao,
            (std::vector<std::string>{"Atualizando painel e log: S-1299", "Atualizando painel e log: S-1299"}));
  EXPECT_TRUE(linhas.erros.empty());
}

// A successful S-1298 reopens the row and clears both flags, while an error in the data sets the
// state and keeps them. A successful S-1200 changes nothing. Among these cases only the reopening
// answers true.
TEST_F(FechamentoControleESocialDb, CadaResultadoDeixaALinhaNoSeuEstado) {
  struct Caso {
    int evento;
    TipoRetornoWS resultado;
    bool resposta;
    Estado esperado;
  };
  const Caso casos[] = {
      {kS1298, trwsSucesso, true, {1, 2, 0, 0, 0}},
      {kS1200, trwsSucesso, false, kInicial},
      {kS1200, trwsErroNosDados, false, {1, 2, 2, kInicial.diferenca, kInicial.usuario}},
      {kS1299, trwsErroNosDados, false, {1, 2, 2, kInicial.diferenca, kInicial.usuario}},
  };
  int mes = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.evento);
    ++mes;
    // Every case has a month of its own, so no state carries over. The single "0" in front gives
    // 012023 for case 1 and holds for up to nine cases.
    const std::string codReg = linha(1, "0" + std::to_string(mes) + "2023", 0);
    evento(caso.evento, 202300 + mes, {{"OpcaoOrigem", std::string("FOLHA")}});
    EXPECT_EQ(parser->atualizar(caso.resultado), caso.resposta);
    EXPECT_EQ(estado(codReg), caso.esperado);
  }
  // No S-1299 succeeded here, and neither a reopening nor an error may put the company on the
  // download list.
  EXPECT_TRUE(listaFGTS().empty());
  EXPECT_TRUE(linhas.erros.empty());
}

TEST_F(FechamentoControleESocialDb, SemPeriodoOuSemLinhaOErroEAvisado) {
  evento(kS1200, 0);
  EXPECT_FALSE(parser->atualizar(trwsErroNosDados));
  // With no period the start of validity takes its place: 202305 is looked for as 052023, and the
  // error now names the missing row instead of a zero period.
  evento(kS1200, 0, {{"InicioValidade", 202305}});
  EXPECT_FALSE(parser->atualizar(trwsErroNosDados));
  // This path takes its key from the arguments and not from the log; its message for a missing row
  // does not name the key.
  parser->atualizarFechamentoControleFilial(12, 1, 202301);
  EXPECT_EQ(linhas.erros,
            (std::vector<std::string>{"Retorno eSocial: Erro atualizando Fechamento e Controle. "
                                      "MesAnoBusca zerado.",
                                      "Retorno eSocial: Erro buscando Fechamento e Controle: 12;1;052023;0",
                                      "Retorno eSocial: Erro buscando Fechamento e Controle"}));
}

// A branch is closed without an event in the log. Unlike a processed S-1299 this clears
// FechadoUsuario, keeps FechadoDiferenca and puts nothing on the FGTS list.
TEST_F(FechamentoControleESocialDb, UmaFilialFechadaLocalmente) {
  const std::string codReg = linha(1, "112023", 0);
  parser->atualizarFechamentoControleFilial(12, 1, 202311);
  EXPECT_EQ(estado(codReg), (Estado{2, 3, 3, kInicial.diferenca, 0}));
  EXPECT_TRUE(listaFGTS().empty());
}

TEST_F(FechamentoControleESocialDb, DiferencasDosPagamentosDoPeriodo) {
  // Two successful S-1210 of one origin, in send order: a later one without
  // differences settles an earlier one with them, not the other way round.
  struct Caso {
    int primeiro, segundo;
    bool diferencas;
  };
  const Caso casos[] = {{1, 0, false}, {0, 1, true}};
  int periodo = 202310;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.primeiro);
    // A new period for each case keeps the payments of the first out of the second: 202311, then
    // 202312.
    ++periodo;
    // Sent in the order of the case: the later send first in the log.
    evento(kS1210, periodo,
           {{"Status", 3},
            {"StatusIDX", 3},
            {"OrdemEnvio", 2},
            {"IDUnicoOrigem", std::string("P1")},
            {"Fechamento12001210", caso.segundo}});
    evento(kS1210, periodo,
           {{"Status", 3},
            {"StatusIDX", 3},
            {"OrdemEnvio", 1},
            {"IDUnicoOrigem", std::string("P1")},
            {"Fechamento12001210", caso.primeiro}});
    // A marked one in error counts for nothing.
    evento(kS1210, periodo,
           {{"Status", 2},
            {"StatusIDX", 2},
            {"OrdemEnvio", 3},
            {"IDUnicoOrigem", std::string("P2")},
            {"Fechamento12001210", 1}});
    // Posted last so that it is the current record; its period selects the payments to look at.
    evento(kS1299, periodo);
    EXPECT_EQ(parser->diferencas(), caso.diferencas);
  }
  // The marked S-1210 of 202312 counts for its own period only.
  evento(kS1299, 202310);
  EXPECT_FALSE(parser->diferencas());
  // No S-1210 exists for 202310, so the mark on the closing itself is enough for a yes.
  evento(kS1299, 202310, {{"Fechamento12001210", 1}});
  EXPECT_TRUE(parser->diferencas());
  // A reopening answers no, even with its own mark set and a marked payment in its period.
  evento(kS1298, 202312, {{"Fechamento12001210", 1}});
  EXPECT_FALSE(parser->diferencas());
}

// The row still closes with Acao 2 and Status 3, but Envio becomes 2 instead of 3 and
// FechadoDiferenca stays at 1.
TEST_F(FechamentoControleESocialDb, UmFechamentoComDiferencasFechaComErros) {
  const std::string codReg = linha(1, "112023", 0);
  evento(kS1299, 202311, {{"Fechamento12001210", 1}});
  EXPECT_TRUE(parser->atualizar(trwsSucesso));
  EXPECT_EQ(estado(codReg), (Estado{2, 3, 2, 1, kInicial.usuario}));
}

TEST_F(FechamentoControleESocialDb, UmaLinhaRecusadaPeloBancoSoDeixaADepuracao) {
  // Makes the database refuse the list's row for company 12, while the panel row can still be
  // written.
  sql("ALTER TABLE tb_download_guia_fgts_mensal ADD CONSTRAINT sem_12 CHECK "
      "(codigo_empresa <> 12)");
  const std::string codReg = linha(1, "112023", 0);
  evento(kS1299, 202311);
  EXPECT_TRUE(parser->atualizar(trwsSucesso));
  EXPECT_EQ(estado(codReg), (Estado{2, 3, 3, 0, kInicial.usuario}));
  ASSERT_EQ(linhas.depuracao.size(), 2u);
  // Only the start is compared, since the text after it depends on the error. The failed insert is
  // logged as debug, not as an error, and does not undo the closing.
  EXPECT_EQ(linhas.depuracao[1].rfind("inserirEmpresaNaListaDownloadFGTSDigital: ", 0), 0u) << linhas.depuracao[1];
  EXPECT_TRUE(linhas.erros.empty());
}

TEST_F(FechamentoControleESocialDb, SemAceitarODesenhoNaoConfirmadoOPainelRecusaAEscrita) {
  const std::string codReg = linha(1, "112023", 0);
  evento(kS1299, 202311);
  setAceitarEstruturasNaoConfirmadas(false);
  // An EXPECT and not an ASSERT, so the next line turns the switch on again even if nothing was
  // thrown.
  EXPECT_ANY_THROW(parser->atualizar(trwsSucesso));
  setAceitarEstruturasNaoConfirmadas(true);
  // The refusal comes before anything is written: neither the panel row nor the list has changed.
  EXPECT_EQ(estado(codReg), kInicial);
  EXPECT_TRUE(listaFGTS().empty());
}

}  // namespace
