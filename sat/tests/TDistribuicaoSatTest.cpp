/*
 * Drives whole runs of the SAT-SC document query against a scripted HTTP server and a database,
 * and checks what a run leaves behind: the stored NSU and due time, the messages, the files in the
 * company's SAT folder and the batch counters. A typical test writes the state row, scripts the
 * answer for the kind's path, builds a run object with distribuicao() and calls
 * processarConsultas. The row and the queue file carry state from one run to the next. Other tests
 * call the number, date, import period and task lookups directly.
 */
#include "sat/TDistribuicaoSat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "sat/tests/DistribuicaoTeste.h"

namespace fs = std::filesystem;

namespace {

const std::string kCaminhoNfe = "/ws/distribuicao/nfedownloadV2.asmx";
const std::string kCaminhoCte = "/cte/ws/distribuicao/DistribuicaoCteDownload.asmx";
const std::string kChave = "42240311222333000181550010000001231000001234";

class ConsultaSatDb : public DistribuicaoDb {
 protected:
  // "title|text" of the first message of a run: the message service puts the
  // company folder the run named before it.
  std::string primeira(const std::string& titulo, const std::string& texto) {
    return titulo + "|Diretório: " + tarefa_.getPastaEmpresa() + "\n" + texto;
  }
  // The NSU each request sent carried.
  std::vector<std::string> nsusEnviados() {
    std::vector<std::string> r;
    for (const auto& p : servidor_->requests()) {
      // The value starts 8 characters after the position found, the length of <ultNSU>. Both
      // searches take it for granted that the request holds the tag.
      const auto i = p.body.find("<ultNSU>");
      r.push_back(p.body.substr(i + 8, p.body.find("</ultNSU>") - i - 8));
    }
    return r;
  }
  // Whether the row of that kind (NULL: the row without kind) is due 12 h 1 min
  // after a moment of the run.
  bool devidaEm12h(const std::string& tipo) {
    // The window is 12 h 1 min with one second of slack at each end. The lower bound counts from
    // inicio_ and the upper one from the moment of this query, so the time the run itself took
    // does not matter. IS NOT DISTINCT FROM lets a NULL parameter match the NULL kind, which =
    // would not. The first row is read without a check, so the state row has to exist.
    return sql("SELECT ultimo_timestamp BETWEEN CAST($2 AS timestamp) + interval '12 hours 59 seconds'"
               " AND localtimestamp + interval '12 hours 1 minute 1 second' FROM tb_distribuicao_sc"
               " WHERE tipo_documento IS NOT DISTINCT FROM $1",
               {tipo == "NULL" ? plat::db::Param(nullptr) : plat::db::Param(tipo), inicio_})[0][0]
        .asBool();
  }
  int64_t nsuDe(const std::string& tipo) {
    return sql("SELECT ultimo_nsu FROM tb_distribuicao_sc WHERE tipo_documento IS NOT DISTINCT FROM $1",
               {tipo == "NULL" ? plat::db::Param(nullptr) : plat::db::Param(tipo)})[0][0]
        .asInt64();
  }
  void tarefaImportacao(int tipo) {
    const int id = inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES"
                           " ('importar', $1, 'G', false) RETURNING id_tarefa",
                           {tipo});
    sql("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) VALUES ($1, 5)", {id});
  }
};

// The cases start from one NFE row at NSU 3 and end after a single request. Codes 117, 110 and the
// rejection 999 put the next query 12 hours off; an answer without cStat does not, but it is
// reported.
TEST_F(ConsultaSatDb, EachStatusSchedulesAndReportsAsItShould) {
  const std::string quatroLinhas =
      primeira("Distribuição SAT", "Distribuição SAT-SC  - Código Erro:999\nDescrição: Rejeição de teste\n"
                                   "Inscrição Requerente:" +
                                       std::string(kCnpjEscritorio) + "\nDiretório:" + tarefa_.getPastaEmpresa());
  // A 118 answer whose two NSUs are equal (5 and 5) counts as nothing new: its batch text x is
  // left alone, where unpacking it would give an error message, and the run ends quietly and
  // scheduled.
  const struct {
    const char* nome;
    std::string resposta;
    bool agenda;
    std::vector<std::string> mensagens;
  } casos[] = {
      {"117", resposta(117), true, {}},
      {"110", resposta(110), true, {primeira("Distribuição SAT", "Código 110. DF-e em processamento.")}},
      {"999", resposta(999), true, {quatroLinhas}},
      {"sem cStat",
       resposta(-1),
       false,
       {primeira("Distribuição Sat", "Distribuição SAT-SC  - Erro lendo status de retorno")}},
      {"NSUs iguais",
       resposta(118, "<ultNuNSU>5</ultNuNSU><ultNuNSURet>5</ultNuNSURet><loteDistComp>x</loteDistComp>"),
       true,
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Both tables are emptied per case, because erros() and devidaEm12h would otherwise see the
    // messages and the due time of the case before.
    sql("DELETE FROM tb_distribuicao_sc");
    sql("DELETE FROM tb_mensagens");
    linhaEstado("NFE", 3);
    servidor_->answer("POST", kCaminhoNfe, 200, c.resposta);
    auto d = distribuicao();
    d->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
    EXPECT_EQ(d->nsusPedidos, std::vector<int32_t>{3});
    EXPECT_EQ(devidaEm12h("NFE"), c.agenda);
    EXPECT_EQ(erros(), c.mensagens);
    EXPECT_EQ(d->lotesProcessados, 0);
    EXPECT_FALSE(fs::exists(naEmpresa("SAT/loteDescompactado.xml")));
    // The answer is kept without its declaration, the request as it was made.
    EXPECT_EQ(vorn_test::readText(naEmpresa("SAT/retorno.xml")), c.resposta.substr(38));
    EXPECT_NE(vorn_test::readText(naEmpresa("SAT/consulta.xml")).find("<ultNSU>3</ultNSU>"), std::string::npos);
  }
}

// lerInteiro takes text that is a number from end to end and fits 32 bits: 2147483647 passes,
// 2147483648 is one too many and gives -1, as does 12a with its trailing letter. Leading zeros do
// not count towards the size.
TEST_F(ConsultaSatDb, NumbersOfAnAnswerAreSigned32BitWithMinusOneForAnythingElse) {
  const struct {
    const char* texto;
    int32_t valor;
  } casos[] = {{"118", 118}, {"2147483647", 2147483647}, {"2147483648", -1}, {"", -1}, {"12a", -1},
               {"-5", -5},   {"000000000000123", 123},   {"-2147483649", -1}};
  for (const auto& c : casos) EXPECT_EQ(TDistribuicaoSat::lerInteiro(c.texto), c.valor) << c.texto;
  // dataNumero makes one integer that sorts by date: 2024-03-02 gives 20240302. A date cut short
  // gives the shorter number 202403, and text without digits gives 0, not the -1 of lerInteiro.
  const struct {
    const char* texto;
    int32_t data;
  } datas[] = {{"2024-03-02T10:00:00-03:00", 20240302}, {"2024-03", 202403}, {"", 0}, {"abcd-ef-gh", 0}};
  for (const auto& c : datas) EXPECT_EQ(TDistribuicaoSat::dataNumero(c.texto), c.data) << c.texto;
}

// The missing row reads as NSU 0, and that is what goes out. The run still takes the batch and
// moves ultimoNSU to 9 in memory, but saving does not insert a row, so a later run would start
// from 0 again.
TEST_F(ConsultaSatDb, WithoutAStateRowTheFirstRequestCarriesZeroAndNothingIsWritten) {
  servidor_->answer("POST", kCaminhoNfe, 200,
                    respostaComLote(0, 9, evento(9, kChave, 110110, "2024-03-05T10:00:00-03:00")));
  auto d = distribuicao();
  d->paginaCheia = false;
  d->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
  EXPECT_EQ(nsusEnviados(), std::vector<std::string>{"0"});
  EXPECT_EQ(d->ultimoNSU, 9);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_distribuicao_sc"), 0);
  EXPECT_TRUE(erros().empty());
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem = $1",
                    {"Distribuição SAT-SC  - Baixados 1 DFEs. - Diretório:" + tarefa_.getPastaEmpresa()}),
            1);
}

// An NFE run falls back on the row without kind: it asks from 7 and stores 8 there. A CTE run
// ignores the row and asks from 0.
TEST_F(ConsultaSatDb, ARowWithoutKindIsTheNfeRowForItsNsuOnly) {
  linhaEstado("", 7, true);
  servidor_->answer("POST", kCaminhoNfe, 200,
                    respostaComLote(7, 8, evento(8, kChave, 110110, "2024-03-05T10:00:00-03:00")));
  // Read before both runs and compared at the end, because an NFE run may write the NSU of this
  // row but has to leave its due time as it was.
  const std::string antes = sql("SELECT CAST(ultimo_timestamp AS text) FROM tb_distribuicao_sc")[0][0].asString();

  auto cte = distribuicao(pCte);
  servidor_->answer("POST", kCaminhoCte, 200, resposta(117));
  cte->processarConsultas(kCnpjEscritorio, "99888777000166", "CTE");
  EXPECT_EQ(cte->nsusPedidos, std::vector<int32_t>{0});
  EXPECT_EQ(nsuDe("NULL"), 7);

  auto nfe = distribuicao();
  nfe->paginaCheia = false;
  nfe->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
  EXPECT_EQ(nfe->nsusPedidos, std::vector<int32_t>{7});
  EXPECT_EQ(nsuDe("NULL"), 8);
  EXPECT_EQ(sql("SELECT CAST(ultimo_timestamp AS text) FROM tb_distribuicao_sc")[0][0].asString(), antes);
}

// Queued NSUs go before the normal query. An answer covers what follows the NSU sent, so document
// 100 is asked for with 99, and 99 with 98. The run then goes on from 500: the 101 in those
// answers must not replace the stored 500, or 399 NSUs would be asked for again.
TEST_F(ConsultaSatDb, QueuedNsusAreAskedAgainWithoutTakingTheStoredNsuBack) {
  linhaEstado("NFE", 500);
  fs::create_directories(naEmpresa("SAT"));
  // Written before distribuicao() is called, since the new object already holds the queue ahead of
  // its first request. The two lines end differently to show that both line endings are read.
  std::ofstream(naEmpresa("SAT/controleCanceladas.txt"), std::ios::binary) << "99\n100\r\n";
  auto d = distribuicao();
  EXPECT_EQ(d->tsNSUsCancelados, (std::set<std::string>{"100", "99"}));
  // The hook gets the number of the request about to go out, counted from 1, and sets the scripted
  // answer in time for it. The third answer, 117, brings no documents and ends the run.
  d->antesDeEnviar = [this](int n) {
    if (n == 1)
      servidor_->answer("POST", kCaminhoNfe, 200,
                        respostaComLote(99, 101, evento(100, kChave, 110110, "2024-03-05T10:00:00-03:00")));
    if (n == 2)
      servidor_->answer("POST", kCaminhoNfe, 200,
                        respostaComLote(98, 101, evento(99, kChave, 110110, "2024-03-05T10:00:00-03:00")));
    if (n == 3) servidor_->answer("POST", kCaminhoNfe, 200, resposta(117));
  };
  d->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
  // Text order: "100" before "99"; then on from the highest NSU known.
  EXPECT_EQ(nsusEnviados(), (std::vector<std::string>{"99", "98", "500"}));
  EXPECT_EQ(nsuDe("NFE"), 500);
  EXPECT_TRUE(devidaEm12h("NFE"));
  // The queue file is left empty, so the next run does not ask for the same NSUs again.
  EXPECT_EQ(vorn_test::readText(naEmpresa("SAT/controleCanceladas.txt")), "");
}

TEST_F(ConsultaSatDb, ABatchUnpacksByteForByteAndItsRootMustBeTheKinds) {
  linhaEstado("NFE", 1);
  // The name holds an accented letter as two UTF-8 bytes, so a character set conversion while
  // unpacking would show up in the byte comparison.
  const std::string itens = evento(2, kChave, 110110, "2024-03-05T10:00:00-03:00", "JOS\xc3\x89");
  servidor_->answer("POST", kCaminhoNfe, 200, respostaComLote(1, 2, itens));
  auto d = distribuicao();
  d->paginaCheia = false;
  d->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
  EXPECT_EQ(d->lotesProcessados, 1);
  // contadorLotes starts at 1 and moves on with a processed batch: 2 here, still 1 in the failing
  // cases of the next test. lotesProcessados counts from 0.
  EXPECT_EQ(d->contadorLotes, 2);
  EXPECT_EQ(nsuDe("NFE"), 2);
  const std::string comando =
      "cmp -s '" + (raiz_.path() / "lote.xml").string() + "' '" + naEmpresa("SAT/loteDescompactado.xml").string() + "'";
  // cmp -s prints nothing and exits with 0 only when the two files are identical.
  EXPECT_EQ(std::system(comando.c_str()), 0);
  EXPECT_TRUE(erros().empty());

  // The same batch under another root: written, then refused.
  const std::string outro = "<?xml version=\"1.0\"?><outroLote><x/></outroLote>";
  servidor_->answer("POST", kCaminhoNfe, 200,
                    resposta(118, "<ultNuNSU>2</ultNuNSU><ultNuNSURet>3</ultNuNSURet><loteDistComp>" +
                                      compactar(outro, "outro") + "</loteDistComp>"));
  // A second run object goes on from the NSU 2 the first one stored. The root is checked after the
  // file is written, so the refused text stays on disk, but the batch is not counted and the next
  // query is put off 12 hours.
  auto e = distribuicao();
  e->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
  EXPECT_EQ(e->lotesProcessados, 0);
  EXPECT_EQ(vorn_test::readText(naEmpresa("SAT/loteDescompactado.xml")), outro);
  EXPECT_EQ(erros(), std::vector<std::string>{
                         primeira("Distribuição SAT", "Distribuição SAT-SC Lote Distribuição não encontrado.")});
  EXPECT_TRUE(devidaEm12h("NFE"));
}

TEST_F(ConsultaSatDb, BatchesPastTheCapOrWithoutAStreamFailCleanly) {
  escreverConf("LimiteBytes=4096\r\n");
  linhaEstado("NFE", 1);
  // Compresses to very little but unpacks to 1,048,609 bytes: 1,048,576 spaces and 33 bytes of
  // tags. The limit of 4096 is held against the unpacked size, not against what was received.
  const std::string grande = "<loteDistDFeInt>" + std::string(1 << 20, ' ') + "</loteDistDFeInt>";
  // AAAAAAAA is valid Base64 for six zero bytes, so decoding succeeds and it is the gzip header
  // that fails. An answer with no loteDistComp element gets a message of its own.
  const struct {
    const char* nome;
    std::string resposta;
    std::string mensagem;
  } casos[] = {
      {"grande",
       resposta(118, "<ultNuNSU>1</ultNuNSU><ultNuNSURet>3</ultNuNSURet><loteDistComp>" + compactar(grande, "grande") +
                         "</loteDistComp>"),
       "Distribuição SAT-SC Erro descompactando Stream: Conteúdo descompactado acima do limite de 4096 bytes."},
      {"danificado",
       resposta(118, "<ultNuNSU>1</ultNuNSU><ultNuNSURet>3</ultNuNSURet><loteDistComp>AAAAAAAA"
                     "</loteDistComp>"),
       "Distribuição SAT-SC Erro descompactando Stream: Stream gzip inválido: incorrect header check"},
      {"sem lote", resposta(118, "<ultNuNSU>1</ultNuNSU><ultNuNSURet>3</ultNuNSURet>"),
       "Distribuição SAT-SC Lote compactado não encontrado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sql("DELETE FROM tb_mensagens");
    servidor_->answer("POST", kCaminhoNfe, 200, c.resposta);
    auto d = distribuicao();
    d->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE");
    EXPECT_EQ(d->lotesProcessados, 0);
    EXPECT_EQ(d->contadorLotes, 1);
    EXPECT_EQ(erros(), std::vector<std::string>{primeira("Distribuição SAT", c.mensagem)});
    EXPECT_TRUE(devidaEm12h("NFE"));
  }
  // Base64 that does not decode ends the company's run.
  servidor_->answer("POST", kCaminhoNfe, 200,
                    resposta(118, "<ultNuNSU>1</ultNuNSU><ultNuNSURet>3</ultNuNSURet><loteDistComp>!!</loteDistComp>"));
  // The cases above are reported and return normally; here the exception leaves
  // processarConsultas, so the caller has to handle it.
  EXPECT_THROW(distribuicao()->processarConsultas(kCnpjEscritorio, "99888777000166", "NFE"), plat::Exception);
}

// The period starts six days before the first of the current month. On 2 March 2024 that is 24
// February; in 2023, without a leap day, 23 February; on 9 January 2024 it reaches back to 26
// December. There is no upper end: on 2 March 2024 a date of 1 May still counts as inside.
TEST_F(ConsultaSatDb, TheImportPeriodIsThisMonthAndTheLastSixDaysOfTheOneBefore) {
  const struct {
    int ano, mes, dia;
    const char* data;
    bool dentro;
  } casos[] = {
      {2024, 3, 2, "2024-02-24", true},  {2024, 3, 2, "2024-02-23", false}, {2023, 3, 2, "2023-02-23", true},
      {2023, 3, 2, "2023-02-22", false}, {2024, 3, 2, "2024-03-31", true},  {2024, 3, 2, "2024-05-01", true},
      {2024, 1, 9, "2023-12-26", true},  {2024, 1, 9, "2023-12-25", false}, {2024, 5, 1, "2024-04-25", true},
      {2024, 5, 1, "2024-04-24", false},
  };
  // Built once, ahead of the clocks set in the loop: the period follows the clock tarefa_ has when
  // the method is called, not the one at construction.
  auto d = distribuicao();
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.data) + " em " + std::to_string(c.dia) + "/" + std::to_string(c.mes));
    RelogioTeste relogio(plat::encodeDate(c.ano, c.mes, c.dia) + plat::encodeTime(10, 0, 0, 0));
    tarefa_.setRelogio(relogio);
    const auto evento = plat::xml::Document::parse(std::string("<infEvento><dhEvento>") + c.data +
                                                   "T10:00:00-03:00</dhEvento></infEvento>");
    EXPECT_EQ(d->dentroDoPeriodoImportacao(evento.root()), c.dentro);
    // dhEmi comes first.
    const auto comEmissao =
        plat::xml::Document::parse(std::string("<i><dhEmi>") + c.data + "</dhEmi><dhEvento>1999-01-01</dhEvento></i>");
    // The event date of 1999 lies outside the period, so a true result here can only come from
    // dhEmi.
    EXPECT_EQ(d->dentroDoPeriodoImportacao(comEmissao.root()), c.dentro);
  }
  // The loop's last clock ended with its iteration, so the fixture's own clock goes back in before
  // the remaining calls.
  tarefa_.setRelogio(relogio_);
  // An empty date is simply outside the period. Text that is no date throws instead, and so does
  // 30 February, which has the right form but does not exist.
  EXPECT_FALSE(d->dentroDoPeriodoImportacao(plat::xml::Document::parse("<i><dhEvento/></i>").root()));
  for (const char* ruim : {"2024-02-30", "24-02-2024", "2024/02/10", "amanha"}) {
    const auto evento = plat::xml::Document::parse(std::string("<i><dhEvento>") + ruim + "</dhEvento></i>");
    EXPECT_THROW(d->dentroDoPeriodoImportacao(evento.root()), plat::Exception) << ruim;
  }
}

TEST_F(ConsultaSatDb, TheImportTaskIsAskedPerTypeOnceAndOnlyForTheCompanysGroup) {
  tarefaImportacao(10015);
  // Same company code 5 but in group H: a lookup by company and type alone would find this task
  // for type 10023.
  sql("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES ('outro grupo', 10023, 'H', false)");
  sql("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) SELECT id_tarefa, 5 FROM tb_tarefas WHERE base = 'H'");
  auto d = distribuicao();
  EXPECT_TRUE(d->possuiTarefa("10015"));
  EXPECT_FALSE(d->possuiTarefa("10023"));
  // A type that is not a number gives false rather than an exception.
  EXPECT_FALSE(d->possuiTarefa("x"));
  // Remembered: a task added later does not change the answers of this run.
  tarefaImportacao(10023);
  EXPECT_FALSE(d->possuiTarefa("10023"));
  EXPECT_TRUE(distribuicao()->possuiTarefa("10023"));
}

}  // namespace
