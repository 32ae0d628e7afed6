// The program's modules: found again by type, gone in the reverse order of
// their making, with the close actions in their place in that order.
#include "server/core/TModulos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Registro {
  std::vector<std::string> eventos;
};

template <int N>
struct Modulo {
  Modulo(Registro& r, std::string n) : registro(r), nome(std::move(n)) {}
  ~Modulo() { registro.eventos.push_back("~" + nome); }
  Registro& registro;
  std::string nome;
};
using Banco = Modulo<1>;
using Agenda = Modulo<2>;
using Cadastro = Modulo<3>;
struct Ausente {};

TEST(TModulos, AModuleIsFoundByItsTypeAndAnAbsentTypeFindsNothing) {
  Registro r;
  TModulos modulos;
  EXPECT_EQ(modulos.obter<Banco>(), nullptr);
  Banco& banco = modulos.adicionar(std::make_shared<Banco>(r, "banco"));
  modulos.adicionar(std::make_shared<Agenda>(r, "agenda"));
  modulos.aoDestruir([] {});

  ASSERT_NE(modulos.obter<Banco>(), nullptr);
  EXPECT_EQ(modulos.obter<Banco>().get(), &banco);
  EXPECT_EQ(modulos.obter<Agenda>()->nome, "agenda");
  EXPECT_EQ(modulos.obter<Ausente>(), nullptr);
  EXPECT_EQ(modulos.obter<void>(), nullptr) << "a close action is no module";
  EXPECT_EQ(modulos.tamanho(), 3u);

  // A second module of a type could never be asked for.
  EXPECT_THROW(modulos.adicionar(std::make_shared<Banco>(r, "outro")), std::logic_error);
  EXPECT_THROW(modulos.adicionar(std::shared_ptr<Cadastro>()), std::logic_error);
  EXPECT_EQ(modulos.tamanho(), 3u);
  EXPECT_EQ(r.eventos, std::vector<std::string>{"~outro"});
}

TEST(TModulos, ModulesAndCloseActionsGoInTheReverseOrderOfTheirMaking) {
  Registro r;
  {
    TModulos modulos;
    modulos.adicionar(std::make_shared<Banco>(r, "banco"));
    modulos.aoDestruir([&] { r.eventos.push_back("retirar gancho"); });
    modulos.adicionar(std::make_shared<Agenda>(r, "agenda"));
    // A close action still finds the modules made before it.
    modulos.aoDestruir([&] {
      r.eventos.push_back(std::string("agenda ") + (modulos.obter<Agenda>() ? "ainda" : "fora") + ", banco " +
                          (modulos.obter<Banco>() ? "ainda" : "fora"));
    });
    modulos.adicionar(std::make_shared<Cadastro>(r, "cadastro"));
  }
  EXPECT_EQ(r.eventos, (std::vector<std::string>{"~cadastro", "agenda ainda, banco ainda", "~agenda", "retirar gancho",
                                                 "~banco"}));

  // destruir() does the same before the end, and leaves nothing to find.
  r.eventos.clear();
  TModulos modulos;
  modulos.adicionar(std::make_shared<Banco>(r, "banco"));
  modulos.adicionar(std::make_shared<Agenda>(r, "agenda"));
  modulos.destruir();
  EXPECT_EQ(r.eventos, (std::vector<std::string>{"~agenda", "~banco"}));
  EXPECT_TRUE(modulos.vazio());
  EXPECT_EQ(modulos.obter<Banco>(), nullptr);
}

}  // namespace
