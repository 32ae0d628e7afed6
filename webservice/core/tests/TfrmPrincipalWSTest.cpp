// The program's command loop in this process, on a clock whose minutes pass
// at once: a scripted server publishes commands and claims the replies
// inside the clock's sleeps. The program binary itself is driven as a real
// second process by webservice/app/tests.

#include "webservice/core/TfrmPrincipalWS.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "webservice/core/TTarefaEnvioController.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kFechar = "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

std::string comando(const std::string& sistema, int empresa = 5, const std::string& envio = "1", int tarefa = 34) {
  return sistema + "\r\n12\r\n" + std::to_string(tarefa) + "\r\n56\r\n" + std::to_string(empresa) + "\r\n789\r\n" +
         envio + "\r\n0\r\n";
}

// A send task that waits in the program's pump for a while of the clock,
// noting when it finds a reply, and remembers the numbers it was given.
class TarefaQueEspera : public TTarefaEnvioController {
 public:
  TarefaQueEspera(std::chrono::milliseconds espera, std::vector<std::string>& notas) : espera_(espera), notas_(notas) {}
  void setInicializacao(int codReg, int envio, int eventos) override {
    notas_.push_back("inicializacao " + std::to_string(codReg) + " " + std::to_string(envio) + " " +
                     std::to_string(eventos));
  }
  void Executar() override {
    notas_.push_back("numeros " + std::to_string(getIdAgendamento()) + " " + std::to_string(getIdTarefa()) + " " +
                     std::to_string(getIdHistoricoAgendamento()) + " " + std::to_string(getCodigoEmpresa()));
    const int64_t inicio = plat::toMillis(getRelogio().now());
    while (plat::toMillis(getRelogio().now()) - inicio < espera_.count()) {
      getRelogio().sleep(100ms);
      if (pump()) break;
    }
    throw plat::Exception("QWErroFinalErro abrindo arquivo 'ESOCLOG.QD'");
  }

 private:
  std::chrono::milliseconds espera_;
  std::vector<std::string>& notas_;
};

class ProgramaWSDb : public BancoTeste {
 protected:
  ProgramaWSDb() {
    TContextoTarefa::atual().limpar();
    relogio_.aoDormir = [this] { servidor(); };
  }

  fs::path arquivo(std::string_view nome) const { return pasta_.path() / nome; }

  std::unique_ptr<TfrmPrincipalWS> programa() {
    return std::make_unique<TfrmPrincipalWS>(
        pasta_.path(), arquivo("Programa.unico.txt"), [] {}, relogio_, terminando_);
  }

  // The server's side: claims each reply, and publishes the next command
  // once the channel is free.
  void servidor() {
    const fs::path retorno = arquivo("retorno.ws.txt");
    if (fs::exists(retorno)) {
      respostas_.push_back(vorn_test::readText(retorno));
      fs::remove(retorno);
    }
    if (!comandos_.empty() && !fs::exists(arquivo("envio.ws.txt"))) {
      std::ofstream(arquivo("envio.ws.tmp"), std::ios::binary) << comandos_.front();
      fs::rename(arquivo("envio.ws.tmp"), arquivo("envio.ws.txt"));
      comandos_.pop_front();
    }
  }

  // The replies the program logged, in order.
  std::vector<std::string> respostasLogadas() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10999 ORDER BY id_log"))
      if (l[0].asString().rfind("WS_", 0) == 0) r.push_back(l[0].asString());
    return r;
  }
  std::vector<std::string> linhasLogadas(const std::string& inicio) {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10999 ORDER BY id_log"))
      if (l[0].asString().rfind(inicio, 0) == 0) r.push_back(l[0].asString());
    return r;
  }

  vorn_test::TempDir pasta_{"ws-programa"};
  RelogioTeste relogio_;
  std::atomic<bool> terminando_{false};
  TDMMensagens servico_;
  std::deque<std::string> comandos_;
  std::vector<std::string> respostas_;
};

// Without the government tables' structures (not loaded here) the eSocial
// task cannot start.
const std::string kESocialSemEstruturas = "WS_ERRO_WSErro em WebServiceVorn:Estrutura 'INIESOC' não carregada.";

TEST_F(ProgramaWSDb, AFailedTaskIsAnsweredAndTheNextCommandServed) {
  const int tarefa = inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES"
                             " ('esocial', 10010, 'G', false) RETURNING id_tarefa");
  comandos_ = {comando("DPQW", 5, "1", tarefa), comando("EFQW", 5, "1", tarefa + 1000), kFechar};
  auto p = programa();
  p->timerInicioTimer();
  // A task that does not exist is a failure, not a run that did nothing.
  const std::string semTarefa =
      "WS_ERRO_WSErro em WebServiceVorn:ID da tarefa não encontrado:" + std::to_string(tarefa + 1000);
  EXPECT_EQ(respostasLogadas(),
            (std::vector<std::string>{"WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS", kESocialSemEstruturas,
                                      "WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS", semTarefa, "WS_TERMINADO_WS"}));
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["titulo"].asString(), "WS");
  EXPECT_EQ(m[0]["mensagem"].asString(), "Erro em WebServiceVorn:Estrutura 'INIESOC' não carregada.");
  EXPECT_EQ(m[1]["titulo"].asString(), "WS");
  EXPECT_EQ(m[1]["mensagem"].asString(), semTarefa.substr(10));
  // The close command leaves none of the channel's files.
  for (const char* nome : {"envio.ws.txt", "envio.ws2.tmp", "retorno.ws.txt"}) EXPECT_FALSE(fs::exists(arquivo(nome)));
  EXPECT_TRUE(p->getFechando());
}

// The edges of the accepted values reach the task; the task gets the numbers
// in their places.
TEST_F(ProgramaWSDb, AcceptedEdgesReachTheTask) {
  comandos_ = {comando("DPQW", 999, "0"), comando("DPQW", 1, "9"), kFechar};
  std::vector<std::string> notas;
  auto p = programa();
  p->setFabrica([&](bool eSocial) {
    notas.push_back(eSocial ? "esocial" : "reinf");
    return std::make_unique<TarefaQueEspera>(0ms, notas);
  });
  p->timerInicioTimer();
  EXPECT_EQ(notas, (std::vector<std::string>{"esocial", "inicializacao 789 0 0", "numeros 12 34 56 999", "esocial",
                                             "inicializacao 789 9 0", "numeros 12 34 56 1"}));
  // A final error of the record engine fails the command only.
  EXPECT_EQ(respostasLogadas().back(), "WS_TERMINADO_WS");
  EXPECT_EQ(linhasLogadas("WS_ERRO_WS").size(), 2u);
  EXPECT_EQ(linhasLogadas("WS_ERRO_WS")[0],
            "WS_ERRO_WSErro em WebServiceVorn:QWErroFinalErro abrindo arquivo 'ESOCLOG.QD'");
}

TEST_F(ProgramaWSDb, TheHeartbeatComesEveryMinuteOfTheTaskOnly) {
  comandos_ = {comando("EFQW"), kFechar};
  std::vector<std::string> notas;
  auto p = programa();
  std::vector<std::chrono::milliseconds> batidas;
  std::chrono::milliseconds inicioTarefa{0};
  p->setFabrica([&](bool) {
    inicioTarefa = relogio_.decorrido;
    return std::make_unique<TarefaQueEspera>(150s, notas);
  });
  // Each heartbeat is written, then paused on: note when its pause began.
  relogio_.aoDormir = [&] {
    if (fs::exists(arquivo("retorno.ws.txt")) &&
        vorn_test::readText(arquivo("retorno.ws.txt")) == "WS_PROCESSANDO_WS\r\n" && inicioTarefa.count() > 0 &&
        relogio_.decorrido - inicioTarefa > 1s)
      batidas.push_back(relogio_.decorrido - 500ms - inicioTarefa);
    servidor();
  };
  p->timerInicioTimer();
  EXPECT_EQ(batidas, (std::vector<std::chrono::milliseconds>{60s, 120s}));
  EXPECT_EQ(respostasLogadas(),
            (std::vector<std::string>{
                "WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS",
                "WS_ERRO_WSErro em WebServiceVorn:QWErroFinalErro abrindo arquivo 'ESOCLOG.QD'", "WS_TERMINADO_WS"}));
}

TEST_F(ProgramaWSDb, TheTerminatingFlagEndsTheTaskAndTheLoop) {
  comandos_ = {comando("DPQW")};
  std::vector<std::string> notas;
  auto p = programa();
  p->setFabrica([&](bool) {
    relogio_.em(relogio_.decorrido + 30s, [this] { terminando_ = true; });
    return std::make_unique<TarefaQueEspera>(std::chrono::hours(10), notas);
  });
  p->timerInicioTimer();
  EXPECT_LT(relogio_.decorrido, 40s);
  EXPECT_EQ(respostasLogadas().size(), 3u);
}

TEST_F(ProgramaWSDb, ALongCommandIsLoggedCutWithItsLineBreaksShown) {
  // 1990 characters of two bytes each in UTF-8: the cut counts characters.
  std::string longa;
  for (int i = 0; i < 1990; ++i) longa += "\xE9";
  comandos_ = {"FECHAR\r\n" + longa + "\n"};
  programa()->timerInicioTimer();
  std::string esperado = "Recebido comando: FECHAR | ";
  for (int i = 0; i < 900 - 9; ++i) esperado += "é";
  EXPECT_EQ(linhasLogadas("Recebido comando: "), std::vector<std::string>{esperado + " ..."});
}

TEST(ProgramaWS, TheDebugCopyOfACommand) {
  const std::pair<std::string, std::string> casos[] = {
      {"", "Recebido comando: "},
      {"A\r\nB", "Recebido comando: A | B"},
      {"A\nB\rC\r\n\nD", "Recebido comando: A | B | C |  | D"},
      {std::string(900, 'x'), "Recebido comando: " + std::string(900, 'x')},
      {std::string(901, 'x'), "Recebido comando: " + std::string(900, 'x') + " ..."},
      // Line ends at the cut: the shown text is the same as if the whole
      // command had been turned into one line first.
      {std::string(899, 'x') + "\r\nB", "Recebido comando: " + std::string(899, 'x') + "  ..."},
      {std::string(898, 'x') + "\r\n", "Recebido comando: " + std::string(898, 'x') + " | ..."},
      {std::string(897, 'x') + "\r\n", "Recebido comando: " + std::string(897, 'x') + " | "},
      {std::string(300, '\n'), "Recebido comando: " +
                                   [] {
                                     std::string r;
                                     for (int i = 0; i < 300; ++i) r += " | ";
                                     return r;
                                   }()},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(textoDepuracaoComando(texto), esperado) << texto;
}

// A command of millions of lines is shown as its first characters; only
// those are turned into one line, so the copy comes at once.
TEST(ProgramaWS, TheDebugCopyOfAHugeCommandLooksAtItsStartOnly) {
  std::string tres;
  for (int i = 0; i < 300; ++i) tres += " | ";
  EXPECT_EQ(textoDepuracaoComando(std::string(4u << 20, '\n')), "Recebido comando: " + tres + " ...");
  EXPECT_EQ(textoDepuracaoComando(std::string(4u << 20, '|')), "Recebido comando: " + std::string(900, '|') + " ...");
}

TEST(ProgramaWS, CommandNumbersAreASignAndDecimalDigitsIn32Bits) {
  const std::pair<std::string, int> casos[] = {
      {"0", 0},
      {"9", 9},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -99},
      {"x", -99},
      {"", -99},
      {" 1", -99},
      {"1 ", -99},
      {"1.0", -99},
      {"+-1", -99},
      {"0x10", -99},
      {"-", -99},
      {"+", -99},
  };
  for (const auto& [linha, esperado] : casos) EXPECT_EQ(lerInteiroComando(linha, -99), esperado) << linha;
}

}  // namespace
