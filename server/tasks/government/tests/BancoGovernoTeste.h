#pragma once
// The database fixture of the government tasks' tests: the test's own
// database with the message service over it, and what the tasks left there.

#include <string>
#include <vector>

#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"

class BancoGovernoTeste : public BancoTeste {
 protected:
  BancoGovernoTeste() { TContextoTarefa::atual().limpar(); }

  // The texts of the user messages, in order.
  std::vector<std::string> mensagens() { return textos("SELECT mensagem FROM tb_mensagens ORDER BY id_mensagem"); }
  // The log lines of one type, in order.
  std::vector<std::string> logs(int tipo) {
    return textos("SELECT mensagem FROM tb_log WHERE tipo_log = $1 ORDER BY id_log", {tipo});
  }
  // The schedule run 56 with the row of task `idTarefa` for company
  // `empresa`, as the schedule run records them.
  void execucaoAgendada(int idTarefa, int empresa) {
    sql("INSERT INTO tb_agendamento_execucao (id_agendamento_execucao, descricao) VALUES (56, 'Agenda') RETURNING 1");
    sql("INSERT INTO tb_tarefa_execucao (id_tarefa, cod_empresa, id_agendamento_execucao, id_status) "
        "VALUES ($1, $2, 56, 10001) RETURNING 1",
        {idTarefa, empresa});
  }

  TDMMensagens servico_;

 private:
  std::vector<std::string> textos(const std::string& consulta, const plat::db::Params& parametros = {}) {
    std::vector<std::string> r;
    for (const auto& l : sql(consulta, parametros)) r.push_back(l[0].asString());
    return r;
  }
};
