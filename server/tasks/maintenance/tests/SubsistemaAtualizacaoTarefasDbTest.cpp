/*
 * Checks that a controller requested by numeric task kind, after the update subsystem has
 * registered its kinds, belongs to the expected class. The test registers first, then walks a
 * table that pairs a kind with a predicate and applies the predicate to the controller made for
 * it. Registration reaches beyond the fixture object, so the fixture removes the creators when it
 * is destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/tasks/maintenance/SubsistemaAtualizacao.h"
#include "server/tasks/maintenance/TTarefaColetorController.h"
#include "server/tasks/maintenance/TTarefaDistribuiSATController.h"
#include "server/tasks/maintenance/TTarefaDistribuiSATCteController.h"
#include "server/tasks/maintenance/TTarefaDownNegativasController.h"
#include "server/tasks/maintenance/TTarefaExternaController.h"
#include "server/tasks/maintenance/TTarefaInterligacaoController.h"
#include "server/tasks/maintenance/TTarefaSat.h"
#include "server/tasks/maintenance/tests/ProgramasTeste.h"

namespace {

class SubsistemaAtualizacaoTarefasDb : public ProgramasTeste {
 protected:
  ~SubsistemaAtualizacaoTarefasDb() override { removerCriadoresTarefas(); }
};

// Accepts T and classes derived from it. A null pointer gives false, so a kind without a
// controller fails its expectation.
template <typename T>
bool e(const TTarefaController* t) {
  return dynamic_cast<const T*>(t) != nullptr;
}

TEST_F(SubsistemaAtualizacaoTarefasDb, TheSubsystemMakesTheControllersOfItsKinds) {
  criarSubsistemaAtualizacao()->registrarTarefas();
  const struct {
    TipoTarefa tipo;
    std::function<bool(const TTarefaController*)> classe;
  } casos[] = {
      {10002, e<TTarefaDownNegativasController>},
      {10003, e<TTarefaSat>},
      {10006, e<TTarefaInterligacaoController>},
      {10009,
       [](const TTarefaController* t) {
         // The cast also accepts derived classes, so the second half is what tells kinds 10009 and
         // 10028 from 10021.
         return e<TTarefaDistribuiSATController>(t) && !e<TTarefaDistribuiSATCteController>(t);
       }},
      {10010, e<TTarefaExternaController>},
      {10012, e<TTarefaColetorController>},
      {10021, e<TTarefaDistribuiSATCteController>},
      {10028,
       [](const TTarefaController* t) {
         return e<TTarefaDistribuiSATController>(t) && !e<TTarefaDistribuiSATCteController>(t);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    const auto t = criarControllerPorTipo(c.tipo);
    EXPECT_TRUE(c.classe(t.get()));
  }
}

}  // namespace
