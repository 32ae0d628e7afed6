// The registry's plug-in into the server program: its modules, hook, remote
// methods and menu entry.
#include "server/sync/SubsistemaCadastro.h"

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/datasnap/Registry.h"
#include "qwvcl/recordengine/QWSenhas.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/tests/CadastroTeste.h"

using SubsistemaCadastroDb = CadastroTeste;

TEST_F(SubsistemaCadastroDb, ModulesHookMethodsAndMenuEntryLiveAndGoTogether) {
  grupo(2, "DPQW\\G1", 28, {{{"Codigo", 4}, {"DataBaixa", "01012020"}}});
  auto subsistema = criarSubsistemaCadastro();
  TModulos modulos;
  subsistema->criarModulos(modulos);
  TGanchosSubsistemas ganchos;
  subsistema->preencherGanchos(ganchos);
  instalarGanchosSubsistemas(ganchos);
  std::vector<TAcaoMenu> acoes;
  subsistema->acoesMenu(acoes);

  // The users module, the registry, and what withdraws the hook first.
  ASSERT_EQ(modulos.tamanho(), 3u);
  const std::weak_ptr<TDMCadastroEmpresasDireruzi> dm = modulos.obter<TDMCadastroEmpresasDireruzi>();
  ASSERT_FALSE(dm.expired());

  bufferizarCadastros();  // the scheduler's daily call
  EXPECT_TRUE(dm.lock()->getEmpresaBaixada("DPQW", "G1", 4));

  ASSERT_EQ(acoes.size(), 1u);
  EXPECT_EQ(acoes[0].menu, "Funcionalidades");
  EXPECT_EQ(acoes[0].texto, "V&erificar Convers\u00f5es");
  // No desktop here: the report is written and the user told where.
  std::vector<std::string> mensagens;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    mensagens.push_back(r.title + ": " + r.text);
    return r.defaultButton;
  });
  acoes[0].executar(nullptr);
  plat::ui::setMessageHandler({});
  EXPECT_TRUE(std::filesystem::exists(programa() / "conversoes.txt"));
  EXPECT_EQ(mensagens, std::vector<std::string>{"Verificar Convers\u00f5es: Arquivo gravado em:\n" +
                                                (programa() / "conversoes.txt").string()});

  plat::datasnap::Registry registro;
  TOpcoesMetodosServidor opcoes;
  registrarClassesMetodos(registro, opcoes);
  subsistema->registrarMetodos(registro, opcoes);
  EXPECT_NE(registro.findClass("TCadastroMetodos")->find("getEmpresasDoGrupo"), nullptr);
  EXPECT_NE(registro.findClass("TTarefaMetodos")->find("getBases"), nullptr);

  // The users table is the engine's while the modules live.
  std::string nome, senha;
  modulos.destruir();
  EXPECT_TRUE(dm.expired());
  EXPECT_FALSE(QWSenhas::buscarMaster(nome, senha));
  bufferizarCadastros();  // nothing left to reach
  acoes[0].executar(nullptr);
  instalarGanchosSubsistemas({});
}
