// The program's seams for the scheduler: the data module and the run starter
// live as long as the program's components, and the close reaches them.

#include "server/app/Costuras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/persistence/TSinaisAgendamento.h"

TEST(Costuras, TheSchedulersModuleAndRunStarterLiveWithTheComponents) {
  {
    auto componentes = criarModulosDados();
    std::vector<std::string> nomes;
    for (const auto& s : componentes->subsistemas) nomes.push_back(s->nome());
    ASSERT_FALSE(nomes.empty());
    EXPECT_EQ(nomes.front(), "VORN") << "the core comes first";
    EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "Governo"), 1);
    ASSERT_NE(DMAgendamento, nullptr);
    EXPECT_EQ(TSinaisAgendamento::atual(), DMAgendamento);
    EXPECT_NE(TIniciadorExecucao::atual(), nullptr);
    setPossuiToken(*componentes, true);
    EXPECT_TRUE(DMAgendamento->getPossuiToken());
    ASSERT_TRUE(DMAgendamento->deveIniciarEnviosWS());
    DMAgendamento->setFinalEnviosWS(false);
    const auto proximo = DMAgendamento->getProximoEnvio();
    pedirEnvioImediato(*componentes);
    EXPECT_LT(DMAgendamento->getProximoEnvio(), proximo);
    EXPECT_FALSE(componentes->pararAgendador);  // no scheduler before the start-up asks for it
  }
  EXPECT_EQ(DMAgendamento, nullptr);
  EXPECT_EQ(TSinaisAgendamento::atual(), nullptr);
  EXPECT_EQ(TIniciadorExecucao::atual(), nullptr);
}
