// The clients' inserts tried again under the id of a try whose commit went
// through while its answer was lost: the second try stores nothing more,
// neither the row nor what hangs on it.

#include "server/persistence/GravacaoUmaVez.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "server/model/TAgenda.h"
#include "server/model/TGrupo.h"
#include "server/model/TPermissao.h"
#include "server/model/TTarefa.h"
#include "server/model/TUsuario.h"
#include "server/persistence/TPersisteAgenda.h"
#include "server/persistence/TPersisteGrupo.h"
#include "server/persistence/TPersisteUsuario.h"
#include "server/persistence/TQuery.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/persistence/testing/SinaisAgendamentoFalsos.h"

namespace {

// Each test works on its own database copy and has a recorder for scheduler signals. The recorder
// installs itself when it is built and uninstalls itself when destroyed, which happens before the
// base class removes the connection definition.
class GravacaoUmaVezDb : public BancoTeste {
 protected:
  GravacaoUmaVezDb() { semAgendamentos(); }
  SinaisAgendamentoFalsos sinais_;
};

}  // namespace

// The three inserts go through the same check: the first call under a reserved id returns true and
// adds two rows, the second call under that id returns false and leaves the totals as they were.
TEST_F(GravacaoUmaVezDb, ATryAgainUnderTheSameIdStoresNothingMore) {
  const int tarefa =
      inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ('A', 10001, 'G') RETURNING id_tarefa");
  TGrupo grupo;
  grupo.setDescricao("Fiscal");
  auto permissao = std::make_unique<TPermissao>();
  permissao->setId(10002);
  grupo.getPermissoes().add(std::move(permissao));
  TUsuario usuario;
  usuario.setNome("Ana");
  usuario.setUsuario("ana");
  usuario.getGrupo().setId(10002);
  TAgenda agenda;
  agenda.setDescricao("Noturno");
  agenda.setTipoPeriodicidade(tpSemanalmente);
  agenda.setTipoAgendamento(taNormal);
  agenda.setNumeroTentativas(1);
  agenda.setHora(plat::encodeTime(22, 30, 0, 0));
  agenda.setData(plat::encodeDate(2026, 12, 14));
  // Exactly one task is linked here, as exactly one permission went to the group above. The growth
  // expected below depends on it: one main row plus one dependent row.
  auto vinculada = std::make_unique<TTarefa>();
  vinculada->setId(tarefa);
  agenda.getTarefas().add(std::move(vinculada));

  // The lambdas hold the model objects by reference, so those must outlive this array. A new
  // data-access object is built for each call, so the refusal of the second cannot come from
  // something the first object remembered.
  struct Caso {
    const char* tabela;
    const char* coluna;
    std::function<bool(int)> gravar;
    // What the insert writes, the row and what hangs on it.
    std::string escrito;
  } casos[] = {
      {"tb_grupos", "id_grupo", [&](int id) { return TPersisteGrupo().inserirGrupoComId(id, grupo); },
       "SELECT (SELECT count(*) FROM tb_grupos) + (SELECT count(*) FROM tb_permissoes_grupos)"},
      {"tb_usuarios", "id_usuario", [&](int id) { return TPersisteUsuario().inserirUsuarioComId(id, usuario, "h"); },
       "SELECT (SELECT count(*) FROM tb_usuarios) + (SELECT count(*) FROM tb_configuracoes)"},
      {"tb_agendamentos", "id_agendamento",
       [&](int id) { return TPersisteAgenda().gravarAgendamentoComId(id, agenda); },
       "SELECT (SELECT count(*) FROM tb_agendamentos) + (SELECT count(*) FROM tb_tarefas_agendamentos)"},
  };
  for (const auto& caso : casos) {
    TQuery q;
    // The id is reserved before the first try, because both tries must carry the same one.
    const int id = static_cast<int>(reservarIdSerial(q, caso.tabela, caso.coluna));
    const int antes = inteiro(caso.escrito);
    EXPECT_TRUE(caso.gravar(id)) << caso.tabela;
    const int depois = inteiro(caso.escrito);
    EXPECT_EQ(depois - antes, 2) << caso.tabela;
    EXPECT_FALSE(caso.gravar(id)) << caso.tabela;
    // Comparing the sum of both tables also catches a dependent row stored twice while the main
    // row was refused.
    EXPECT_EQ(inteiro(caso.escrito), depois) << caso.tabela;
  }
}
