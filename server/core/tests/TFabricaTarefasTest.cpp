#include "server/core/tarefas/TFabricaTarefas.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "platform/ini/IniFile.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

namespace {

class Conversor : public TTarefaControllerDireruzi {
 public:
  explicit Conversor(std::string aplicacao) : aplicacao_(std::move(aplicacao)) {}
  std::string aplicacao_;
};

class TFabricaTarefas : public ::testing::Test {
 protected:
  ~TFabricaTarefas() override {
    removerCriadoresTarefas();
    for (int tipo : {10020, 10023, 10027, 10029}) setNomeAplicacaoAuxiliar(tipo, "");
  }
};

}  // namespace

// No subsystem with task kinds of its own is linked into the server yet:
// every kind is the plain controller that runs the desktop program. The
// subsystems register their kinds at start-up as they come (closing note).
TEST_F(TFabricaTarefas, WithoutRegistrationsEveryKindIsThePlainController) {
  EXPECT_TRUE(getTiposTarefaRegistrados().empty());
  std::vector<TipoTarefa> tipos{0, -1, 9999, 10032};
  for (int t = 10001; t <= 10031; ++t) tipos.push_back(t);
  for (TipoTarefa t : tipos) {
    auto c = criarControllerPorTipo(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(typeid(*c), typeid(TTarefaController)) << t;
    EXPECT_EQ(c->getTipoTarefa(), 0) << t;  // the caller sets the kind
    EXPECT_EQ(c->getCampos().count(), 0) << t;
  }
}

TEST_F(TFabricaTarefas, CreatorsGetTheAuxiliaryProgramOfTheirKind) {
  auto conversor = [](const std::string& aplicacao) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<Conversor>(aplicacao);
  };
  for (int tipo : {10020, 10023, 10027, 10029, 10031}) registrarCriadorTarefa(tipo, conversor);
  EXPECT_EQ(getTiposTarefaRegistrados(), (std::vector<TipoTarefa>{10020, 10023, 10027, 10029, 10031}));

  const auto conf =
      plat::IniFile::fromBytes("[APLICACOES_AUXILIARES]\r\nConversorDocumento=ConvDoc\r\nConversorCTe= ConvCte \r\n"
                               "ConversorNFCom=ConvNfcom\r\nConsumidorNFSe=ConsNfse\r\n");
  carregarNomesAplicacoesAuxiliares(conf);
  const std::pair<int, const char*> casos[] = {
      {10020, "ConvDoc"}, {10023, "ConvCte"}, {10027, "ConvNfcom"}, {10029, "ConsNfse"}, {10031, ""}};
  for (const auto& [tipo, nome] : casos) {
    auto c = criarControllerPorTipo(tipo);
    auto* conv = dynamic_cast<Conversor*>(c.get());
    ASSERT_NE(conv, nullptr) << tipo;
    EXPECT_EQ(conv->aplicacao_, nome) << tipo;
  }
  // Kinds still unregistered keep the plain controller.
  EXPECT_EQ(typeid(*criarControllerPorTipo(10004)), typeid(TTarefaController));
}

TEST_F(TFabricaTarefas, AnExceptionOfACreatorReachesTheCaller) {
  registrarCriadorTarefa(
      10010, [](const std::string&) -> std::unique_ptr<TTarefaController> { throw std::runtime_error("sem memória"); });
  EXPECT_THROW(criarControllerPorTipo(10010), std::runtime_error);
}
