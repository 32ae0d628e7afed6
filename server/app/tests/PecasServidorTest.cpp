// The server program's smaller pieces: the version file, the heartbeat line,
// the network guard's texts and its reading of datagrams.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/app/PulsoJanela.h"
#include "server/app/TThreadControleExecucoesEmRede.h"
#include "server/app/tests/ProgramaTeste.h"
#include "server/core/Versao.h"

using namespace std::chrono_literals;

namespace {

std::string ler(const std::filesystem::path& arquivo) { return vorn_test::readText(arquivo); }

TEST(Versao, FileHoldsTheVersionAsLittleEndianIntegerAndKeepsLaterBytes) {
  vorn_test::TempDir tmp("vorn-servidor");
  ASSERT_TRUE(gravarArquivoVersao(tmp.path()));
  EXPECT_EQ(ler(tmp.path() / "VERSAO_VORN"), std::string("\x1A\x01\x00\x00", 4));

  std::ofstream(tmp.path() / "VERSAO_VORN", std::ios::binary) << "ABCDEFGH";
  ASSERT_TRUE(gravarArquivoVersao(tmp.path()));
  EXPECT_EQ(ler(tmp.path() / "VERSAO_VORN"), std::string("\x1A\x01\x00\x00"
                                                         "EFGH",
                                                         8));

  EXPECT_FALSE(gravarArquivoVersao(tmp.path() / "nao-existe"));
  EXPECT_EQ(versaoComoInteiro("2.82"), 282);
  EXPECT_EQ(versaoComoInteiro("x.1"), 0);
}

TEST(PulsoJanela, LineIsDaysWithDecimalCommaAndReplacesTheMonitorsFile) {
  const plat::TDateTime instante = plat::encodeDate(2026, 12, 16) + plat::encodeTime(12, 34, 56, 789);
  EXPECT_EQ(textoPulso(instante), "46372,5242683912");
  EXPECT_EQ(textoPulso(46372.0), "46372");

  vorn_test::TempDir tmp("vorn-servidor");
  std::ofstream(tmp.path() / "UIExecucao_intermediario.txt") << "velho";
  gravarPulsoJanela(tmp.path(), instante);
  EXPECT_EQ(ler(tmp.path() / "UIExecucao_intermediario.txt"), "46372,5242683912\r\n");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "UIExecucao_gravar.txt"));
  apagarPulsoJanela(tmp.path());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "UIExecucao_intermediario.txt"));
  EXPECT_THROW(gravarPulsoJanela(tmp.path() / "nao-existe", instante), plat::Exception);
}

// With every descriptor used up (a flood of connections), the heartbeat is
// not written: a warning, once, and the program goes on; it is written again
// as soon as a descriptor is free.
TEST(PulsoJanela, AHeartbeatThatCannotBeWrittenIsAWarningNeverTheEnd) {
  vorn_test::TempDir tmp("vorn-pulso");
  std::vector<std::string> avisos;
  plat::ui::setLogSink([&](plat::ui::LogLevel nivel, const std::string& texto) {
    if (nivel == plat::ui::LogLevel::Warning) avisos.push_back(texto);
  });
  // A folder that is not there is warned of too; a beat written clears it.
  bool avisado = false;
  EXPECT_FALSE(pulsarJanela(tmp.path() / "nao-existe", 46372.25, avisado));
  EXPECT_TRUE(avisado);
  ASSERT_TRUE(pulsarJanela(tmp.path(), 46372.25, avisado));
  EXPECT_FALSE(avisado);
  rlimit antes{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &antes), 0);
  rlimit pouco = antes;
  pouco.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &pouco), 0);
  std::vector<int> ocupados;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) ocupados.push_back(fd);
  bool escritos[3];
  for (bool& escrito : escritos) escrito = pulsarJanela(tmp.path(), 46372.5, avisado);
  for (int fd : ocupados) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &antes);
  EXPECT_EQ(escritos[0] || escritos[1] || escritos[2], false);
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[1].rfind("Pulso da janela não gravado: ", 0), 0u) << avisos[1];
  EXPECT_TRUE(pulsarJanela(tmp.path(), 46372.5, avisado));
  EXPECT_FALSE(avisado);
  EXPECT_EQ(ler(tmp.path() / "UIExecucao_intermediario.txt"), "46372,5\r\n");
  plat::ui::setLogSink(nullptr);
}

TEST(ControleExecucoesEmRede, AnnouncementAndMessageTexts) {
  EXPECT_EQ(TThreadControleExecucoesEmRede::montarInformacoesLocais("SERVIDOR01", {"192.168.0.10"}),
            R"({"hostName":"SERVIDOR01","ips":["192.168.0.10"]})");
  EXPECT_EQ(TThreadControleExecucoesEmRede::montarInformacoesLocais("", {}), R"({"hostName":"","ips":[]})");
  EXPECT_EQ(TThreadControleExecucoesEmRede::montarMensagemOutroDireruzi("PC2", {"10.0.0.2", "10.0.0.3"}),
            "Não é possível rodar mais de um Voduzedo VORN na mesma rede local.\n"
            "Atualmente o Voduzedo VORN está ativo em:\nNome do computador: PC2.\n"
            "Endereço(s) de IP(s):\n10.0.0.2\n10.0.0.3\n");
}

class GuardaNet : public ::testing::Test {
 protected:
  void enviar(int porta, const std::string& texto) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d.sin_port = htons(static_cast<uint16_t>(porta));
    ::sendto(s, texto.data(), texto.size(), 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
    ::close(s);
  }
  // Waits a little for the listener to read what was sent, where what must
  // show is that nothing happened.
  static void pausa() { std::this_thread::sleep_for(300ms); }
};

TEST_F(GuardaNet, OwnAndStrayDatagramsChangeNothingAnotherMachineIsRecorded) {
  const int porta = teste::portaLivre(true);
  TThreadControleExecucoesEmRede guarda("127.255.255.255", porta);
  const std::string nome = TThreadControleExecucoesEmRede::getNomeComputador();
  const auto ips = TThreadControleExecucoesEmRede::getIPsLocais(nome);
  struct Caso {
    std::string datagrama;
  } inofensivos[] = {
      {TThreadControleExecucoesEmRede::montarInformacoesLocais(nome, ips)},  // its own broadcast
      {"não é json"},
      {R"({"hostName":"X"})"},
      {R"([1,2,3])"},
      {R"({"hostName":"X","ips":[1]})"},
  };
  for (const auto& c : inofensivos) enviar(porta, c.datagrama);
  pausa();
  EXPECT_FALSE(guarda.outroDireruziEncontrado());

  // Same name, an address that is not ours: another machine.
  enviar(porta, TThreadControleExecucoesEmRede::montarInformacoesLocais(nome, {"192.0.2.99"}));
  EXPECT_TRUE(vorn_test::eventually([&] { return guarda.outroDireruziEncontrado(); }));
  EXPECT_NE(guarda.getMensagem().find("Nome do computador: " + nome + ".\nEndereço(s) de IP(s):\n192.0.2.99\n"),
            std::string::npos);
}

// The first guard is this test, which is no server: the refusal names the
// port and the program. (A server holding it: DireruziVornProc.)
TEST_F(GuardaNet, SecondGuardOnTheSamePortFails) {
  const int porta = teste::portaLivre(true);
  TThreadControleExecucoesEmRede primeiro("127.255.255.255", porta);
  const std::string ocupante = "vorn_servidor_tests, pid " + std::to_string(::getpid());
  try {
    TThreadControleExecucoesEmRede segundo("127.255.255.255", porta);
    FAIL() << "the second bind must fail";
  } catch (const EPortaGuardaEmUso& e) {
    EXPECT_EQ(std::string(e.what()), "A porta UDP " + std::to_string(porta) +
                                         " do controle de execuções em rede já está em uso por outro programa (" +
                                         ocupante + ").");
    EXPECT_EQ(e.ocupante(), ocupante);
  }
}

// A port outside 1-65535 is refused before any bind: it would wrap into
// another one (90536 is 25000) or let the system pick one (0).
TEST_F(GuardaNet, PortOutsideTheRangeIsRefused) {
  for (const int porta : {0, -1, 65536, 90536}) {
    try {
      TThreadControleExecucoesEmRede guarda("127.255.255.255", porta);
      ADD_FAILURE() << porta;
    } catch (const EPortaGuardaEmUso&) {
      ADD_FAILURE() << porta;
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "Porta UDP inválida para o controle de execuções em rede: " + std::to_string(porta) + ".");
    }
  }
}

}  // namespace
