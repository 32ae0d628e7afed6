// Several libraries fill one server class until the registry is sealed; after
// that nothing can change what the dispatcher serves.

#include "platform/datasnap/Registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"

namespace {

using plat::datasnap::Call;
using plat::datasnap::Registry;

nlohmann::ordered_json nada(Call&) { return nullptr; }

TEST(Registry, ALaterLibraryAddsMethodsToAClassUntilTheRegistryIsSealed) {
  Registry registro;
  registro.addClass("TCadastroMetodos").function("getUsuarios", {}, nada);

  registro.extendClass("TCadastroMetodos").function("getBases", {}, nada);
  const auto* classe = registro.findClass("TCadastroMetodos");
  ASSERT_NE(classe, nullptr);
  EXPECT_NE(classe->find("getBases"), nullptr);
  EXPECT_EQ(classe->methods().size(), 2u);
  // The client names classes exactly; a method name clash is still refused.
  EXPECT_THROW(registro.extendClass("tcadastrometodos"), plat::Exception);
  EXPECT_THROW(registro.extendClass("TCadastroMetodos").function("GETBASES", {}, nada), plat::Exception);

  registro.seal();
  EXPECT_TRUE(registro.sealed());
  EXPECT_THROW(registro.extendClass("TCadastroMetodos"), plat::Exception);
  EXPECT_THROW(registro.addClass("TOutraClasse"), plat::Exception);
  EXPECT_EQ(registro.findClass("TCadastroMetodos")->methods().size(), 2u);
}

}  // namespace
