// The ServicoSat program itself, a copy beside a conf.ini of the test's own,
// against a database of the test cluster.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sat/tests/ProcessoSatTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ServicoSatProgramaDb : public SatTeste {
 protected:
  ServicoSatProgramaDb() {
    std::ofstream(pasta_ / "conf.ini", std::ios::binary) << "[VORN]\r\nPort=8211\r\n" << secaoBanco();
  }

  void iniciar() {
    programa_.iniciar();
    processo_ = &programa_.processo();
  }
  bool aguardarDebug(const std::string& texto, std::chrono::seconds limite) {
    return programa_.aguardarDebug(texto, limite);
  }

  fs::path pasta_ = raiz_.path() / "programa";
  ProcessoSat programa_{pasta_};
  plat::ChildProcess* processo_ = nullptr;
};

TEST_F(ServicoSatProgramaDb, ATermDuringTheRestEndsTheProgramInOrder) {
  iniciar();
  ASSERT_TRUE(aguardarDebug("Fim do receberNovosDfes.", 60s)) << processo_->output();
  // Past the pass's last 5 s wait: the program is resting.
  std::this_thread::sleep_for(6s);
  ASSERT_FALSE(processo_->wait(0ms)) << processo_->output();
  ASSERT_EQ(::kill(processo_->pid(), SIGTERM), 0);
  ASSERT_TRUE(processo_->wait(15s)) << processo_->output();
  EXPECT_EQ(processo_->exitCode(), 0) << processo_->output();
  const std::string texto = debug(pasta_);
  EXPECT_NE(texto.find("Fechando ServicoSat."), std::string::npos) << texto;
  EXPECT_EQ(texto.find("Reiniciando automaticamente."), std::string::npos) << texto;
  EXPECT_TRUE(erros().empty());
}

TEST_F(ServicoSatProgramaDb, ADatabaseErrorInAPassEndsTheProgramWithItsMessage) {
  sql("DROP TABLE tb_distribuicao_sc");
  iniciar();
  ASSERT_TRUE(processo_->wait(60s)) << processo_->output();
  EXPECT_EQ(processo_->exitCode(), 1) << processo_->output();
  const auto mensagens = erros();
  ASSERT_EQ(mensagens.size(), 1u) << processo_->output();
  EXPECT_EQ(mensagens[0].rfind("Distribuição Sat|Erro capturado no ServicoSat:", 0), 0u) << mensagens[0];
  EXPECT_NE(mensagens[0].find("tb_distribuicao_sc"), std::string::npos) << mensagens[0];
  EXPECT_NE(debug(pasta_).find("Fechando ServicoSat."), std::string::npos);
}

TEST_F(ServicoSatProgramaDb, WithoutTheDatabasesPortTheErrorGoesToStandardError) {
  std::ofstream(pasta_ / "conf.ini", std::ios::binary) << "[VORN]\r\nPort=8211\r\n";
  iniciar();
  ASSERT_TRUE(processo_->wait(60s)) << processo_->output();
  EXPECT_EQ(processo_->exitCode(), 1);
  EXPECT_NE(processo_->output().find("Erro capturado no ServicoSat:Problemas na conexão com o banco de dados."),
            std::string::npos)
      << processo_->output();
  EXPECT_NE(debug(pasta_).find("Fechando ServicoSat."), std::string::npos);
}

}  // namespace
