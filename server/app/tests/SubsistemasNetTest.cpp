// A subsystem that plugs in only through the program's list reaches every
// place it needs: a method on a class the core registered, a task kind, a
// hook of the scheduler, a module and a menu entry; the close takes them away.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/datasnap/Registry.h"
#include "platform/http/testing/HttpTestClient.h"
#include "server/app/Costuras.h"
#include "server/app/SubsistemaNucleo.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/core/testing/ServidorWMTeste.h"

namespace {

constexpr TipoTarefa kTipoTeste = 19999;

class TarefaTeste : public TTarefaController {};

struct Marcas {
  int bufferizacoes = 0;
  bool moduloVivo = false;
};

struct ModuloTeste {
  explicit ModuloTeste(Marcas& m) : marcas(m) { marcas.moduloVivo = true; }
  ~ModuloTeste() { marcas.moduloVivo = false; }
  Marcas& marcas;
};

class SubsistemaTeste : public TSubsistema {
 public:
  explicit SubsistemaTeste(Marcas& m) : marcas_(m) {}
  std::string nome() const override { return "TESTE"; }
  void registrarMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor&) override {
    registro.extendClass("TLogMetodos")
        .function("ecoSubsistema", {{"texto", plat::datasnap::ParamType::Text}},
                  [](plat::datasnap::Call& call) -> nlohmann::ordered_json { return "eco " + call.text(0); });
  }
  void registrarTarefas() override {
    registrarCriadorTarefa(kTipoTeste, [](const std::string&) { return std::make_unique<TarefaTeste>(); });
  }
  void preencherGanchos(TGanchosSubsistemas& ganchos) override {
    ganchos.bufferizarCadastros = [m = &marcas_] { ++m->bufferizacoes; };
  }
  void criarModulos(TModulos& modulos) override { modulos.adicionar(std::make_shared<ModuloTeste>(marcas_)); }
  void acoesMenu(std::vector<TAcaoMenu>& acoes) override { acoes.push_back({"Funcionalidades", "Teste", {}}); }

 private:
  Marcas& marcas_;
};

TEST(SubsistemasNet, ASubsystemPluggedInOnlyThroughTheListWorksInARunningServer) {
  Marcas marcas;
  {
    std::vector<std::unique_ptr<TSubsistema>> subsistemas;
    subsistemas.push_back(criarSubsistemaNucleo());
    subsistemas.push_back(std::make_unique<SubsistemaTeste>(marcas));
    auto componentes = criarModulosDados(std::move(subsistemas));
    EXPECT_TRUE(marcas.moduloVivo);
    ASSERT_EQ(componentes->acoesMenu.size(), 1u);
    EXPECT_EQ(componentes->acoesMenu[0].texto, "Teste");

    plat::datasnap::Registry registro;
    registrarMetodosServidor(*componentes, registro);
    EXPECT_TRUE(registro.sealed());
    EXPECT_THROW(registro.extendClass("TLogMetodos"), plat::Exception);
    vorn_test::ServidorWM servidor(registro);
    plat::http::test::Client cliente(servidor.porta());
    // The core's own method and the subsystem's, side by side in one class.
    EXPECT_EQ(cliente.get("/datasnap/rest/TLogMetodos/handShake").body, R"({"result":[{"resultado":"OK"}]})");
    EXPECT_EQ(cliente.get("/datasnap/rest/TLogMetodos/ecoSubsistema/abc").body, R"({"result":["eco abc"]})");

    EXPECT_NE(dynamic_cast<TarefaTeste*>(criarControllerPorTipo(kTipoTeste).get()), nullptr);
    bufferizarCadastros();
    EXPECT_EQ(marcas.bufferizacoes, 1);
  }
  // The close takes the module, the hook and the task kind away.
  EXPECT_FALSE(marcas.moduloVivo);
  bufferizarCadastros();
  EXPECT_EQ(marcas.bufferizacoes, 1);
  EXPECT_EQ(dynamic_cast<TarefaTeste*>(criarControllerPorTipo(kTipoTeste).get()), nullptr);
}

}  // namespace
