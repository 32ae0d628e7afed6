// The bridge against a scripted peer: a real stand-in process under a test
// name keeps "the program runs" true, while the peer's side of the channel
// (claiming commands, publishing replies) runs inside the sleeps of a clock
// whose minutes pass at once.

#include "server/tasks/government/TTarefaWSController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/paths/PathMapper.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/tarefas/Processos.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/tests/TarefasEnvioTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// FECHAR is followed by seven empty lines, which gives the close command the same eight lines as a
// send command.
const std::string kFecharBytes = "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// The eSocial task's part: the three lines of the company's record.
class PonteComLinhas : public TTarefaWSController {
 public:
  using TTarefaWSController::TTarefaWSController;
  std::string getLinhasInicializacao() override { return "789\n1\n0"; }
  // Executar calls this with the group folder. Recording the folder shows whether a run got this
  // far, and the 5 passed on is what appears as the fifth line of the command.
  void processarGrupo(const std::string& pastaGrupo) override {
    grupos.push_back(pastaGrupo);
    executarWS(5);
  }
  std::vector<std::string> grupos;
};

class PonteWSDb : public canalws::TarefasEnvioTeste {
 protected:
  // Each call builds a new bridge over the same channel folder and program name, so a test can let
  // one bridge leave something behind for the next.
  std::unique_ptr<PonteComLinhas> ponte() {
    auto p = configurar(std::make_unique<PonteComLinhas>(canal_.path(), programa_));
    p->setDescricao("Envio eSocial");
    p->getSistema().setSigla("DPQW");
    return p;
  }
};

using canalws::batimentos;
using canalws::Roteiro;
using canalws::umaVez;

TEST_F(PonteWSDb, TheCommandIsEightLinesAndTheProgramIsStartedWhenNoneRuns) {
  instalarPrograma();
  // A negative PID means no such process. This must hold beforehand, or the start checked below
  // would prove nothing.
  ASSERT_LT(retornarPIDdoProcesso(programa_), 0);
  roteiro_ = umaVez("WS_TERMINADO_WS\r\n");
  auto p = ponte();
  p->executarWS(5);

  ASSERT_EQ(recebidos_.size(), 1u);
  // The lines are the system code set in ponte(), the ids 12, 34 and 56, the argument 5, and then
  // 789, 1 and 0 from getLinhasInicializacao.
  EXPECT_EQ(recebidos_[0], "DPQW\r\n12\r\n34\r\n56\r\n5\r\n789\r\n1\r\n0\r\n");
  EXPECT_GT(retornarPIDdoProcesso(programa_), 0);
  EXPECT_TRUE(mensagens().empty());
  EXPECT_EQ(logsComecando(10999, "WebServiceVorn iniciado com sucesso (tentativa 1)."), 1);
  EXPECT_EQ(logsComecando(10999, "TTarefaWSController::enviarParaWS - WS_TERMINADO_WS (duracao aprox 0 min)."), 1);
  // The active flag was seen set while the send was waiting and must be down again after it.
  EXPECT_TRUE(flagDuranteEnvio_);
  EXPECT_FALSE(servico_.getWSAtivo());
  EXPECT_FALSE(fs::exists(arquivo("envio.ws.tmp")));
  EXPECT_FALSE(fs::exists(arquivo("retorno.ws.txt")));

  p->enviarComandoFechar();
  // The peer acts inside the clock's sleeps, so the close command is still in the channel when it
  // is read here.
  EXPECT_EQ(vorn_test::readText(arquivo("envio.ws.txt")), kFecharBytes);
  EXPECT_FALSE(fs::exists(arquivo("envio.ws.tmp")));
}

TEST_F(PonteWSDb, APeerThatNeverAnswersCostsThreeWindows) {
  instalarPrograma();
  // No script is set: the peer takes the commands but publishes no reply, so each window runs to
  // its end.
  ponte()->executarWS(5);

  // Two close commands were claimed during the pauses; the last one waits.
  EXPECT_EQ(comandos(), 3);
  EXPECT_EQ(fechamentos(), 2);
  EXPECT_EQ(vorn_test::readText(arquivo("envio.ws.txt")), kFecharBytes);
  const auto avisos = logs(10002);
  for (const char* n : {"1", "2"})
    EXPECT_NE(std::find(avisos.begin(), avisos.end(),
                        std::string("enviarParaWS: janela relativa (~2 min) sem retorno valido. Tentativa ") + n +
                            "/3. Enviando FECHAR ao WebServiceVorn; em seguida republica-se o mesmo comando."),
              avisos.end());
  EXPECT_EQ(logsComecando(10002, "enviarParaWS: esgotaram-se 3 janelas"), 1);
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "Erro de comunicacao com o WebServiceVorn. Esgotado o tempo limite de processamento apos "
                             "3 tentativas de ~2 minutos sem resposta valida."});
  EXPECT_EQ(logsComecando(10999, "enviarParaWS: limite relativo (sem retorno válido a tempo). Minutos desde inicio: 2 "
                                 "| retorno existe=0 | tentativaRelativa=1/3"),
            1);
  // Three windows of 1200 polls and two pauses of 3 s, give or take the
  // publications' pauses.
  EXPECT_GE(relogio_.decorrido, 366s);
  // 1200 polls of 100 ms make a window of 120 s; three windows and two pauses of 3 s give 360 + 6
  // = 366 s. The upper bound leaves under 4 s for the publications.
  EXPECT_LT(relogio_.decorrido, 370s);
}

TEST_F(PonteWSDb, HeartbeatsKeepTheWaitAliveUntilTheEnd) {
  instalarPrograma();
  // Ten minutes are five times the two-minute window, so the wait can last this long only if a
  // heartbeat renews the window.
  roteiro_ = batimentos(10min);
  ponte()->executarWS(5);
  EXPECT_TRUE(mensagens().empty());
  EXPECT_EQ(comandos(), 1);
  EXPECT_EQ(fechamentos(), 0);
  const int avisos = logsComecando(10002, "WebServiceVorn ainda processando (WS_PROCESSANDO_WS). Tempo total: ");
  // Notices come about every 2 minutes. In ten minutes that makes five, or four when the final
  // reply arrives before the last one is due.
  EXPECT_GE(avisos, 4);
  EXPECT_LE(avisos, 5);
  EXPECT_EQ(logsComecando(10002, "WebServiceVorn ainda processando (WS_PROCESSANDO_WS). Tempo total: 2 min."), 1);
  EXPECT_EQ(logsComecando(10999, "TTarefaWSController::enviarParaWS - WS_TERMINADO_WS (duracao aprox 10 min)."), 1);
}

TEST_F(PonteWSDb, HeartbeatsForeverEndAtTheAbsoluteLimitWithoutCloseCommand) {
  instalarPrograma();
  // With nullopt the heartbeats have no end, so the relative window does not expire and the
  // 45-minute limit has to stop the wait.
  roteiro_ = batimentos(std::nullopt);
  ponte()->executarWS(5);
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"Timeout absoluto (45 min) aguardando retorno do WebServiceVorn. Verifique se "
                                     "WebServiceVorn.exe responde e se retorno.ws.txt é atualizado."});
  EXPECT_EQ(logsComecando(10002, "enviarParaWS: interrompido por timeout absoluto após 45 minutos."), 1);
  EXPECT_EQ(fechamentos(), 0);
  EXPECT_FALSE(fs::exists(arquivo("envio.ws.txt")));
  // Never more than 45 minutes and a poll after the wait began (the peer took
  // the command in the pause that follows its publication).
  ASSERT_TRUE(comandoEm_.has_value());
  EXPECT_GT(relogio_.decorrido - *comandoEm_, 45min);
  // The 200 ms leave room for the poll at which the limit is noticed.
  EXPECT_LE(relogio_.decorrido - *comandoEm_, 45min + 200ms);
}

TEST_F(PonteWSDb, RepliesAreReadByTheirMarkersInOrder) {
  struct Caso {
    std::vector<std::string> respostas;  // one every 10 s
    std::vector<std::string> erros;
    int avisosSemMarcador;
    std::string linhaDebug;  // must be there when given
  };
  const std::string vazio = "TTarefaWSController::enviarParaWS - retorno vazio (sem WS_PROCESSANDO/TERMINADO/ERRO).";
  const std::string semMarcador = "TTarefaWSController::enviarParaWS - retorno sem marcador WS_ conhecido (amostra ";
  // The error marker is cut out once and the rest is the detail: "x WS_ERRO_WS y WS_ERRO_WS"
  // leaves "x  y WS_ERRO_WS". Markers are case-sensitive, so "ws_erro_wsa" is an unknown reply of
  // 11 characters. When the error marker shares a reply with the processing or the finished
  // marker, the other one wins. With replies at 0, 10 and 20 s and a gap of 15 s between notices,
  // the first and third are told, which makes two.
  const Caso casos[] = {
      {{"WS_ERRO_WSabc\r\n"}, {"Erro no WebServiceVorn:abc"}, 0, ""},
      {{"WS_ERRO_WS"},
       {"Erro no WebServiceVorn:"},
       0,
       "TTarefaWSController::enviarParaWS - WS_ERRO_WS (sem detalhe adicional)."},
      {{"x WS_ERRO_WS y WS_ERRO_WS\r\nz\r\n"}, {"Erro no WebServiceVorn:x  y WS_ERRO_WS\r\nz"}, 0, ""},
      {{"ws_erro_wsa", "WS_TERMINADO_WS"}, {}, 1, semMarcador + "11 chars): ws_erro_wsa"},
      {{"WS_PROCESSANDO_WS..WS_ERRO_WS..", "WS_TERMINADO_WS WS_ERRO_WS"}, {}, 0, ""},
      // A notice at most every 15 s: the second reply is not told.
      {{"sem nada", "", "outro", "WS_TERMINADO_WS"}, {}, 2, semMarcador + "5 chars): outro"},
      {{"", "WS_TERMINADO_WS"}, {}, 1, vazio},
  };
  instalarPrograma();
  for (const auto& c : casos) {
    // Messages, logs and received commands are cleared because the checks below count them per
    // case.
    sql("DELETE FROM tb_mensagens");
    sql("DELETE FROM tb_log");
    recebidos_.clear();
    std::size_t proxima = 0;
    roteiro_ = [&](std::chrono::milliseconds t) -> std::optional<std::string> {
      // Reply number n is due at n times 10 s, so the third comes at 20 s. Until then, and after
      // the last reply, nullopt means the peer publishes nothing.
      if (proxima >= c.respostas.size() || t < std::chrono::milliseconds(10000 * proxima)) return std::nullopt;
      return c.respostas[proxima++];
    };
    ponte()->executarWS(5);
    SCOPED_TRACE(c.respostas[0]);
    EXPECT_EQ(mensagens(), c.erros);
    EXPECT_EQ(logsComecando(10999, vazio) + logsComecando(10999, semMarcador), c.avisosSemMarcador);
    if (!c.linhaDebug.empty()) {
      EXPECT_EQ(logsComecando(10999, c.linhaDebug), 1);
    }
    // An unknown or empty reply does not make the bridge publish its command again.
    EXPECT_EQ(comandos(), 1);
  }
}

// The debug line keeps 300 characters: 299 times "a" and the "ç", while the "b" is dropped. The
// limit counts characters and not bytes, since "ç" takes two bytes in UTF-8 and is still kept
// whole. The user's message has the full text.
TEST_F(PonteWSDb, LongDetailsAreCutInTheDebugLineOnly) {
  instalarPrograma();
  // The peer writes Windows-1252: \xE7 is "ç".
  roteiro_ = umaVez("WS_ERRO_WS" + std::string(299, 'a') + "\xE7" + "b");
  ponte()->executarWS(5);
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Erro no WebServiceVorn:" + std::string(299, 'a') + "çb"});
  const auto debug = logs(10999);
  EXPECT_EQ(std::count(debug.begin(), debug.end(),
                       "TTarefaWSController::enviarParaWS - WS_ERRO_WS detalhe: " + std::string(299, 'a') + "ç"),
            1);
}

// The send-cycle control gives the cycle up after 15 minutes; the bridge
// leaves at its next poll and publishes nothing itself.
TEST_F(PonteWSDb, TheCycleFlagsEndTheWaitAtTheNextPoll) {
  instalarPrograma();
  // The control shares the test clock with the bridge, so the time the bridge spends waiting also
  // ages the cycle.
  TDMAgendamento dm(relogio_);
  dm.atualizarListaArquivos("C:\\NAO\\EXISTE\\ESOCIAL\\ESOCLOG.QD", 1, 7);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  // The first cycle is closed and 50 minutes pass. The changed task then opens a new cycle, and
  // that is the one the bridge will be waiting in.
  dm.setFinalEnviosWS(false);
  relogio_.sleep(50min);
  dm.setTarefaAlterada();
  ASSERT_TRUE(dm.deveIniciarEnviosWS());  // an early cycle, asked to stop at 15 minutes
  roteiro_ = batimentos(std::nullopt);
  bool pedido = false;
  // At 16 minutes, past the limit of 15, the control is asked again from inside the bridge's wait.
  // That call raises the stop request, and its state is noted at once so the test can confirm that
  // it was made.
  relogio_.em(relogio_.decorrido + 16min, [&] {
    dm.deveIniciarEnviosWS();
    pedido = dm.getSolicitarInterrupcaoEnvioWS();
  });
  sql("DELETE FROM tb_log");
  ponte()->executarWS(5);
  ASSERT_TRUE(pedido);
  // The last warning must be the one about the interruption, so the wait ended for this reason and
  // not for a timeout.
  EXPECT_EQ(logs(10002).back(),
            "enviarParaWS: fim da espera por interrupcao do ciclo eSocial/Reinf (ou recuperacao por timeout de "
            "interrupcao).");
  EXPECT_EQ(fechamentos(), 0);
  EXPECT_FALSE(fs::exists(arquivo("envio.ws.txt")));
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(PonteWSDb, AMissingProgramIsTriedFiveTimes) {
  // The program is not installed here, so each start fails.
  auto p = ponte();
  p->executarWS(5);
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "WebServiceVorn nao iniciou no tempo esperado. Verifique permissao/antivirus e arquivos "
                             "de controle (envio.ws.* / retorno.ws.*)."});
  EXPECT_EQ(logsComecando(10999, "Erro tentando abrir o WebServiceVorn: 2 (tentativa "), 5);
  EXPECT_EQ(logsComecando(10999, "Erro tentando abrir o WebServiceVorn: 2 (tentativa 5/5)"), 1);
  // The five tries with their pauses take 20 s of the test clock altogether.
  EXPECT_EQ(relogio_.decorrido, 20s);
  EXPECT_TRUE(recebidos_.empty());
  // The active flag must be down after a failed start too.
  EXPECT_FALSE(servico_.getWSAtivo());
}

// The factory builds tasks while a send waits: building leaves the channel.
TEST_F(PonteWSDb, BuildingABridgeLeavesAWaitingReply) {
  publicar("WS_TERMINADO_WS\r\n");
  // The reply published above stands for one that another bridge is waiting for. The constructor
  // must not touch it; emptying the channel is left to an explicit limparCanal().
  auto outra = ponte();
  EXPECT_EQ(vorn_test::readText(arquivo("retorno.ws.txt")), "WS_TERMINADO_WS\r\n");
  outra->limparCanal();
  EXPECT_FALSE(fs::exists(arquivo("retorno.ws.txt")));
}

// A run over a systems folder C:\SIS\ with the payroll program and a group.
class ExecucaoWSDb : public PonteWSDb {
 protected:
  // Executar looks for both the system's program and the group folder, so both are created here
  // and a test takes away the one it wants missing.
  ExecucaoWSDb() {
    sistema("DPQW");
    fs::create_directories(local("SIS/DPQW/G1"));
  }
};

TEST_F(ExecucaoWSDb, ACloseCommandLeftBeforeTheRunNeverReachesTheProgram) {
  instalarPrograma();
  {
    // The inner block ends the first bridge before the second is built, leaving its close command
    // in the channel as from an earlier run.
    auto anterior = ponte();
    anterior->enviarComandoFechar();
  }
  // The program reads only from within the run's pauses, after the run
  // began: a close command still there would be its first command.
  roteiro_ = umaVez("WS_TERMINADO_WS\r\n");
  auto p = ponte();
  p->setBase("G1");
  p->Executar();
  EXPECT_EQ(p->grupos, std::vector<std::string>{"C:\\SIS\\DPQW\\G1\\"});
  ASSERT_FALSE(recebidos_.empty());
  // rfind with position 0 tests the beginning of the text: the first command the program receives
  // must be the send command.
  EXPECT_EQ(recebidos_[0].rfind("DPQW\r\n", 0), 0u);
  EXPECT_EQ(fechamentos(), 0);
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(ExecucaoWSDb, AGroupThatIsNoPlainNameOrIsMissingEndsTheRun) {
  struct Caso {
    std::string base, mensagem;
  };
  // "../DPQW" leads to a folder that exists and is still refused, so the form of the name is
  // checked and not just its presence. "G2" is a plain name without a folder.
  const Caso casos[] = {
      {"..\\G", "Não foi possível encontrar o Grupo de trabalho para WS: '..\\G'"},
      {"../DPQW", "Não foi possível encontrar o Grupo de trabalho para WS: '../DPQW'"},
      {"G2", "Não foi possível encontrar o Grupo de trabalho para WS: 'G2'"},
  };
  instalarPrograma();
  for (const auto& c : casos) {
    sql("DELETE FROM tb_mensagens");
    auto p = ponte();
    p->setBase(c.base);
    p->Executar();
    EXPECT_TRUE(p->grupos.empty()) << c.base;
    EXPECT_TRUE(recebidos_.empty()) << c.base;
    EXPECT_EQ(mensagens(), std::vector<std::string>{c.mensagem});
  }
  // The group G1 exists, so the removed program is the one thing wrong, and the message must name
  // the system and its path instead of the group.
  fs::remove(unidade_.path() / "SIS" / "DPQW" / "SISTEMA" / "DPQW.EXE");
  sql("DELETE FROM tb_mensagens");
  auto p = ponte();
  p->setBase("G1");
  p->Executar();
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Não foi possível encontrar o sistema 'DPQW' no caminho indicado "
                                                  "nas configurações.\r\nCaminho selecionado: 'C:\\SIS\\DPQW\\'"});
  EXPECT_TRUE(p->grupos.empty());
}

}  // namespace
