// The start-up logic without a window: what it shows and decides when a
// companion program is missing, and the conf.ini errors.

#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/app/Costuras.h"
#include "server/app/FiltroFalhasConexao.h"
#include "server/app/NivelConsole.h"
#include "server/app/TServidorDireruzi.h"
#include "server/app/TVigiaBanco.h"
#include "server/app/TVisaoPrincipal.h"
#include "server/app/tests/ProgramaTeste.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/EncerramentoServidor.h"
#include "server/persistence/TDMRecursosDB.h"

namespace {

struct Gravador : TVisaoPrincipal {
  struct Linha {
    std::string tipo, mensagem;
  };
  std::vector<Linha> linhas;
  std::string titulo;
  std::string paineis[4];
  bool menus = true;
  void logMensagem(const std::string&, const std::string& tipo, const std::string& mensagem) override {
    linhas.push_back({tipo, mensagem});
  }
  void setTitulo(const std::string& t) override { titulo = t; }
  void setPainel(Painel p, const std::string& t) override { paineis[p] = t; }
  void habilitarMenus(bool h) override { menus = h; }
  // Non-empty: pumping the messages fails with it (the pump ends the stop
  // of the HTTP server at the close).
  std::string falhaAoProcessar;
  void processarMensagens() override {
    if (!falhaAoProcessar.empty()) throw plat::Exception(falhaAoProcessar);
  }
  bool verificarBancoDados(bool) override { return false; }
  void iniciarTimerMonitoramento() override {}
  void iniciarTimerPulso() override {}
  void pararTimerPulso() override {}
  void desmarcarExibirMensagens() override {}
};

class ServidorDireruzi : public ::testing::Test {
 protected:
  ServidorDireruzi() : recursos_(tmp_.path()) {
    plat::ui::setQuitHandler([this] { ++pedidosFim_; });
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) { log_ += t + "\n"; });
  }
  ~ServidorDireruzi() override {
    plat::ui::setQuitHandler({});
    plat::ui::setLogSink({});
  }
  void conf(const std::string& texto) {
    std::ofstream(tmp_.path() / "conf.ini", std::ios::binary)
        << "[VORN]\r\nPastaTravas=" << (tmp_.path() / "travas").string() << "\r\n"
        << texto;
  }
  std::string lerConf() { return vorn_test::readText(tmp_.path() / "conf.ini"); }

  vorn_test::TempDir tmp_{"vorn-servidor"};
  TDMRecursosDB recursos_;
  Gravador visao_;
  int pedidosFim_ = 0;
  std::string log_;
};

TEST_F(ServidorDireruzi, MissingCompanionLeavesTheServerStoppedWithTheWholeKillList) {
  conf("Port=8211\r\n[APLICACOES_AUXILIARES]\r\nConversorDocumento=ConversorDoc\r\nConversorCTe=ConversorCte\r\n"
       "ConversorNFCom=ConversorNfcom\r\nConsumidorNFSe=ConsumidorNfse\r\n");
  std::ofstream(tmp_.path() / "ServicoSat").put('x');
  std::ofstream(tmp_.path() / "VornMonitor").put('x');
  TServidorDireruzi servidor(visao_, recursos_, tmp_.path());
  servidor.inicializarJanela();
  EXPECT_EQ(visao_.paineis[TVisaoPrincipal::PainelVersao], "Versão: 2.82");
  EXPECT_EQ(visao_.paineis[TVisaoPrincipal::PainelRevisao], "Revisão: 3137");
  EXPECT_FALSE(visao_.menus);
  visao_.linhas.clear();

  servidor.iniciar();
  ASSERT_EQ(visao_.linhas.size(), 2u);
  EXPECT_EQ(visao_.linhas[0].tipo, "Erro");
  EXPECT_EQ(visao_.linhas[0].mensagem,
            "ATENÇÃO!\r\n O VORN não pode executar as tarefas porque o seguinte arquivo não foi encontrado. : " +
                (tmp_.path() / "WebServiceVorn").string());
  EXPECT_EQ(visao_.linhas[1].mensagem, "Voduzedo está PARADO e não irá executar as tarefas agendadas.");
  EXPECT_EQ(visao_.titulo, "Voduzedo VORN - Erro na Inicialização");
  EXPECT_FALSE(visao_.menus);
  EXPECT_FALSE(servidor.online());
  EXPECT_EQ(pedidosFim_, 0) << "the window stays open";
  EXPECT_EQ(servidor.getListaAplicativosAuxiliares(),
            (std::vector<std::string>{"WebServiceVorn", "ServicoSat", "VornMonitor", "ConversorDoc", "ConversorCte",
                                      "ConversorNfcom", "ConsumidorNfse"}));
  // The start-up lines could not reach the database; they are grid rows
  // already, so the program's log does not get them a second time. It gets
  // what to do instead.
  EXPECT_EQ(log_.find("O servidor do VORN está inicializando ..."), std::string::npos) << log_;
  EXPECT_NE(log_.find("O que fazer: coloque WebServiceVorn na pasta " + tmp_.path().string() +
                      " e inicie o servidor de novo."),
            std::string::npos)
      << log_;
  // PossuiToken is computed once and written.
  EXPECT_NE(lerConf().find("PossuiToken=0\r\n"), std::string::npos);
}

TEST_F(ServidorDireruzi, ConfIniErrorsEndTheProgramAsUnexpectedErrors) {
  const std::string problemas =
      "Erro capturado:Problemas na definição de portas do servidor.\nPor favor reinstale o servidor.";
  const std::string http = "O que fazer: informe a porta HTTP do servidor em [VORN] Port de ";
  const std::string guarda = "O que fazer: informe a porta UDP do controle de execuções em rede em [VORN] PortaBroadcast de ";
  struct Caso {
    std::string porta;
    std::string mensagem;  // empty: the port is taken, the start goes on
    std::string oQueFazer;
  } casos[] = {
      {"", problemas, http},
      {"Port=\r\n", problemas, http},
      {"Port=oito\r\n", "Erro capturado:'oito' não é um valor inteiro válido", http},
      // A port is a number from 1 to 65535: none wraps into another or
      // leaves the choice to the system.
      {"Port=70000\r\n", problemas, http},
      {"Port=65536\r\n", problemas, http},
      {"Port=0\r\n", problemas, http},
      {"Port=-1\r\n", problemas, http},
      {"Port=8211\r\nPortaBroadcast=90536\r\n", problemas, guarda},
      {"Port=8211\r\nPortaBroadcast=0\r\n", problemas, guarda},
      {"Port=8211\r\nPortaBroadcast=-25000\r\n", problemas, guarda},
      {"Port=1\r\nPortaBroadcast=65535\r\n", "", ""},
      {"Port=65535\r\nPortaBroadcast=1\r\n", "", ""},
  };
  for (const auto& caso : casos) {
    conf(caso.porta + "PossuiToken=1\r\n");
    log_.clear();
    pedidosFim_ = 0;
    TServidorDireruzi servidor(visao_, recursos_, tmp_.path());
    servidor.iniciar();
    if (caso.mensagem.empty()) {
      // Taken: the start stops further on, at the missing companion programs.
      EXPECT_EQ(pedidosFim_, 0) << caso.porta << log_;
      EXPECT_EQ(log_.find("O que fazer: informe a porta"), std::string::npos) << log_;
      continue;
    }
    EXPECT_EQ(pedidosFim_, 1) << caso.porta;
    EXPECT_EQ(servidor.codigoSaida(), 2) << caso.porta;
    EXPECT_TRUE(servidor.encerrandoSemFechar());
    EXPECT_NE(log_.find(caso.mensagem), std::string::npos) << log_;
    // The console says which file and key to fix.
    EXPECT_NE(log_.find(caso.oQueFazer + (tmp_.path() / "conf.ini").string()), std::string::npos) << log_;
    EXPECT_NE(lerConf().find("PossuiToken=1\r\n"), std::string::npos) << "a stored answer is kept";
  }
}

// A broken conf.ini is the cause to tell even when another server holds the
// lock: the missing setting may be the very one that would have kept them
// apart.
TEST_F(ServidorDireruzi, ConfIniErrorsAreToldBeforeTheLockOfAnotherServer) {
  conf("Port=8211\r\n");
  TServidorDireruzi primeiro(visao_, recursos_, tmp_.path());
  primeiro.iniciar();  // stops at the missing companions, holding the lock
  ASSERT_EQ(pedidosFim_, 0);
  for (const char* porta : {"", "Port=oito\r\n"}) {
    conf(porta);
    TServidorDireruzi segundo(visao_, recursos_, tmp_.path());
    segundo.iniciar();
    EXPECT_EQ(segundo.codigoSaida(), 2) << porta << log_;
  }
  std::filesystem::remove(tmp_.path() / "conf.ini");
  log_.clear();
  TServidorDireruzi semConf(visao_, recursos_, tmp_.path());
  semConf.iniciar();
  EXPECT_EQ(semConf.codigoSaida(), 2) << log_;
  EXPECT_NE(log_.find("O que fazer: o arquivo de configuração " + (tmp_.path() / "conf.ini").string() +
                      " não existe; ./run.sh escreve um novo"),
            std::string::npos)
      << log_;
}

TEST_F(ServidorDireruzi, SecondInstanceOfTheSameVersionIsRefused) {
  conf("Port=8211\r\n");
  TServidorDireruzi primeiro(visao_, recursos_, tmp_.path());
  primeiro.iniciar();  // stops at the missing companions, holding the lock
  EXPECT_EQ(pedidosFim_, 0);
  TServidorDireruzi segundo(visao_, recursos_, tmp_.path());
  segundo.iniciar();
  EXPECT_EQ(pedidosFim_, 1);
  EXPECT_EQ(segundo.codigoSaida(), 3);
  EXPECT_TRUE(segundo.encerrandoSemFechar()) << "the close steps are the running instance's";
  EXPECT_FALSE(primeiro.encerrandoSemFechar());
  EXPECT_NE(log_.find("Já existe uma instância do Voduzedo VORN em execução."), std::string::npos);
}

TEST(NivelConsole, EachRowGoesOutWithTheLevelOfItsType) {
  using plat::ui::LogLevel;
  struct Caso {
    const char* tipo;
    LogLevel nivel;
  } casos[] = {
      {"Erro", LogLevel::Error},
      {"Erro                 ", LogLevel::Error},
      {"Aviso                ", LogLevel::Warning},
      {"Inicializando", LogLevel::Info},
      {"Início de Tarefa     ", LogLevel::Info},
      {"Fim de Agendamento   ", LogLevel::Info},
      {"Não Identificado     ", LogLevel::Info},
      {"------- DEBUG -------", LogLevel::Debug},
      {"", LogLevel::Info},
  };
  for (const auto& c : casos) EXPECT_EQ(nivelConsole(c.tipo), c.nivel) << c.tipo;
}

}  // namespace

// The HTTP limits: a positive number is taken, anything else keeps the
// server's default (0 here).
TEST(ConfiguracaoServidor, HttpLimitsAreTakenOnlyWhenPositive) {
  vorn_test::TempDir pasta("conf");
  std::ofstream(pasta.path() / "conf.ini", std::ios::binary)
      << "[VORN]\r\nThreadsHttp=12\r\nTempoCabecalhoHttp=0\r\nTempoLeituraHttp=-3\r\nTempoOciosoHttp=abc\r\n"
         "ConexoesPorEndereco=7\r\nConexoesHttp=900\r\n";
  const auto c = TConfiguracaoServidor::ler(pasta.path() / "conf.ini");
  EXPECT_EQ(c.threadsHttp, 12);
  EXPECT_EQ(c.tempoCabecalhoHttp, 0);
  EXPECT_EQ(c.tempoLeituraHttp, 0);
  EXPECT_EQ(c.tempoOciosoHttp, 0);
  EXPECT_EQ(c.conexoesPorEndereco, 7);
  EXPECT_EQ(c.conexoesHttp, 900);
}

// A database that goes away under a running server: one line when it stops
// answering, one a minute while it stays away, one when it is back.
TEST(VigiaBanco, SaysOnceWhenTheDatabaseGoesOnceAMinuteWhileAwayAndOnceWhenBack) {
  using namespace std::chrono_literals;
  bool responde = true;
  std::vector<std::string> linhas;
  TVigiaBanco vigia([&] { return responde; }, [&](const std::string& l) { linhas.push_back(l); }, "127.0.0.1:5433",
                    "Verifique.");
  const auto t0 = TVigiaBanco::Relogio::time_point{};
  struct Passo {
    std::chrono::seconds quando;
    bool responde;
    std::size_t linhas;
  } passos[] = {{0s, true, 0},   {5s, false, 1},   {10s, false, 1}, {60s, false, 1}, {65s, false, 2},
                {70s, false, 2}, {125s, false, 3}, {130s, true, 4}, {135s, true, 4}};
  for (const auto& p : passos) {
    responde = p.responde;
    vigia.passo(t0 + p.quando);
    EXPECT_EQ(linhas.size(), p.linhas) << p.quando.count();
  }
  ASSERT_EQ(linhas.size(), 4u);
  EXPECT_EQ(linhas[0],
            "O banco de dados não responde em 127.0.0.1:5433; o servidor tenta de novo e avisa a cada minuto. "
            "Verifique.");
  EXPECT_EQ(linhas[1], "O banco de dados continua sem responder em 127.0.0.1:5433 (há 1 minuto).");
  EXPECT_EQ(linhas[2], "O banco de dados continua sem responder em 127.0.0.1:5433 (há 2 minutos).");
  EXPECT_EQ(linhas[3], "O banco de dados voltou a responder em 127.0.0.1:5433.");
  EXPECT_EQ(oQueVerificarBanco("127.0.0.1", "5433", "/var/lib/vorn/pg-x"),
            "Verifique o cluster do PostgreSQL em /var/lib/vorn/pg-x (./scripts/pg-local.sh status) e o log dele, "
            "/var/lib/vorn/pg-x/server.log.");
}

// The workers' failed connections while the database does not answer are the
// watcher's to tell: they are left out of the log and the watcher says it, once;
// a failure while the database answers (a refused password) is written as before.
TEST(FiltroFalhasConexao, FailuresWhileTheDatabaseIsAwayAreLeftToTheWatcher) {
  using plat::ui::LogLevel;
  bool responde = true;
  int sondagens = 0;
  std::vector<std::string> linhas;
  TVigiaBanco vigia(
      [&] {
        ++sondagens;
        return responde;
      },
      [&](const std::string& l) { linhas.push_back(l); }, "127.0.0.1:5433", "Verifique.");
  TFiltroFalhasConexao filtro;
  const std::string falha = "Falha ao conectar ao banco de dados: connection refused\n\tIs the server running?";
  EXPECT_TRUE(filtro.mostrar(LogLevel::Error, falha)) << "no watcher yet";
  filtro.entregarA(&vigia);
  EXPECT_TRUE(filtro.mostrar(LogLevel::Error, "Falha ao conectar ao banco de dados: password authentication failed"));
  EXPECT_EQ(sondagens, 1);
  EXPECT_TRUE(filtro.mostrar(LogLevel::Error, "Erro listando certificados vencidos"));
  EXPECT_TRUE(filtro.mostrar(LogLevel::Debug, "Falha ao conectar ao banco de dados: database \"vorn\" does not exist"));
  EXPECT_EQ(sondagens, 1) << "only failed connections ask the watcher";
  EXPECT_TRUE(linhas.empty());

  responde = false;
  EXPECT_TRUE(filtro.mostrar(LogLevel::Debug, "DeveIniciar = false")) << "not yet held away";
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(filtro.mostrar(LogLevel::Error, falha));
  EXPECT_EQ(sondagens, 2) << "away: the watcher's word stands until its next round";
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].rfind("O banco de dados não responde em 127.0.0.1:5433;", 0), 0u) << linhas[0];
  // The workers' trace while it is away waits for the database, unseen here.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(filtro.mostrar(LogLevel::Debug, "DeveIniciar = false"));
  EXPECT_TRUE(filtro.mostrar(LogLevel::Warning, "Processando Empresa 1"));
  EXPECT_EQ(sondagens, 2) << "a debug line never probes";

  responde = true;
  vigia.passo(TVigiaBanco::Relogio::now());
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[1], "O banco de dados voltou a responder em 127.0.0.1:5433.");
  EXPECT_TRUE(filtro.mostrar(LogLevel::Error, falha));
  EXPECT_TRUE(filtro.mostrar(LogLevel::Debug, "DeveIniciar = false"));
  filtro.entregarA(nullptr);
}

// [VORN] PossuiToken from the office's certificate store: certificates made by
// the openssl command, so these tests start other processes.
class ServidorDireruziProc : public ServidorDireruzi {
 protected:
  ServidorDireruziProc() {
    std::filesystem::create_directories(loja_);
    plat::secrets::setPath(tmp_.path() / "secrets.conf");
  }
  // A certificate of the store valid from `inicio` to `fim` (seconds from now).
  void certificado(const std::string& arquivo, std::time_t inicio, std::time_t fim) {
    const std::time_t agora = std::time(nullptr);
    plat::testcerts::Pedido pedido{
        .commonName = "EMPRESA TESTE LTDA:11222333000181", .inicio = agora + inicio, .fim = agora + fim};
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(loja_ / arquivo, pedido));
    plat::secrets::put(plat::CertStore::passwordSecret(arquivo), pedido.senha);
  }
  const std::filesystem::path loja_ = tmp_.path() / "certificados";
};

constexpr std::time_t kDia = 86400;

TEST_F(ServidorDireruziProc, ALongCertificateIsOneStillValidForMoreThan1000WholeDays) {
  struct Caso {
    const char* nome;
    std::time_t inicio, fim;
    bool longo;
  } casos[] = {
      {"1200 dias", -kDia, 1199 * kDia, true},
      {"999 dias", -kDia, 998 * kDia, false},
      {"1000 dias e meio", -kDia, 999 * kDia + kDia / 2, false},
      {"1001 dias", -kDia, 1000 * kDia, true},
      {"1200 dias, vencido", -1300 * kDia, -100 * kDia, false},
  };
  for (const auto& caso : casos) {
    std::filesystem::remove_all(loja_);
    std::filesystem::create_directories(loja_);
    certificado("a.pfx", caso.inicio, caso.fim);
    EXPECT_EQ(possuiCertificadoLongo(plat::CertStore(loja_), plat::now()), caso.longo) << caso.nome;
  }
  // One long certificate among others is enough; an empty store has none.
  certificado("b.pfx", -kDia, 30 * kDia);
  EXPECT_FALSE(possuiCertificadoLongo(tmp_.path()));
  certificado("c.pfx", -kDia, 1199 * kDia);
  EXPECT_TRUE(possuiCertificadoLongo(tmp_.path())) << "the store beside the program";
  std::filesystem::remove_all(loja_);
  EXPECT_FALSE(possuiCertificadoLongo(tmp_.path()));
}

TEST_F(ServidorDireruziProc, PossuiTokenIsWrittenOnceFromTheStoreAndAStoredAnswerIsKept) {
  certificado("longo.pfx", -kDia, 1199 * kDia);
  conf("Port=8211\r\n");
  {
    TServidorDireruzi servidor(visao_, recursos_, tmp_.path());
    servidor.iniciar();
    EXPECT_NE(lerConf().find("PossuiToken=1\r\n"), std::string::npos) << lerConf();
    ASSERT_NE(DMAgendamento, nullptr);
    EXPECT_TRUE(DMAgendamento->getPossuiToken());
  }
  conf("Port=8211\r\nPossuiToken=0\r\n");
  TServidorDireruzi servidor(visao_, recursos_, tmp_.path());
  servidor.iniciar();
  EXPECT_NE(lerConf().find("PossuiToken=0\r\n"), std::string::npos) << "not computed again: " << lerConf();
  ASSERT_NE(DMAgendamento, nullptr);
  EXPECT_FALSE(DMAgendamento->getPossuiToken());
}

namespace {

// The restore tool, once started, needs the server gone: the server closes
// in order at once, without the question a "Não" to which would leave the
// tool waiting; the operator closing the window is still asked.
// A stop that fails at an ordinary close reaches the window's handler of
// unexpected errors, which records it and ends the program with status 1;
// at the end of the session it is dropped and the close goes on.
TEST_F(ServidorDireruzi, AFailedStopIsAnUnexpectedErrorUnlessTheSessionEnds) {
  conf("Port=8211\r\n");
  for (const bool fimSessao : {false, true}) {
    log_.clear();
    TServidorDireruzi servidor(visao_, recursos_, tmp_.path());
    ASSERT_TRUE(servidor.podeFechar(fimSessao));  // nobody answers: the default, Yes
    visao_.falhaAoProcessar = "falha ao parar o servidor HTTP";
    std::string erro;
    try {
      servidor.fechar();
    } catch (const std::exception& e) {
      erro = e.what();
      servidor.tratarExcecao(erro);  // what the window does with it
    }
    visao_.falhaAoProcessar.clear();
    if (fimSessao) {
      EXPECT_EQ(erro, "");
      EXPECT_NE(log_.find("Encerrando: Voduzedo VORN fechado"), std::string::npos) << log_;
    } else {
      EXPECT_EQ(erro, "falha ao parar o servidor HTTP");
      EXPECT_NE(log_.find("Erro capturado:falha ao parar o servidor HTTP"), std::string::npos) << log_;
      EXPECT_EQ(servidor.codigoSaida(), 1);
      EXPECT_EQ(log_.find("Voduzedo VORN fechado"), std::string::npos) << log_;
    }
  }
}

TEST_F(ServidorDireruzi, TheEndTheRestoreAsksForTakesNoQuestion) {
  conf("Port=8211\r\n");
  std::vector<std::string> perguntas;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r.text);
    return plat::ui::No;
  });
  struct Remove {
    ~Remove() { plat::ui::setMessageHandler({}); }
  } remove;
  TServidorDireruzi servidor(visao_, recursos_, tmp_.path());
  EXPECT_FALSE(servidor.podeFechar(false));
  EXPECT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(pedidosFim_, 0);

  encerrarServidor();
  EXPECT_EQ(pedidosFim_, 1);
  EXPECT_TRUE(servidor.podeFechar(false));
  EXPECT_EQ(perguntas.size(), 1u);
}

}  // namespace
