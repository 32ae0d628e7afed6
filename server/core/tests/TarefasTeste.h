#pragma once
// Fixture of the task and schedule tests of the server core: a database of
// the test's own, the scheduler's signals and run starter recorded, and a
// controller with one checked form field registered for the backup kind.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

#include "platform/base/Exception.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/persistence/testing/SinaisAgendamentoFalsos.h"

// A kind with one form field, PASTA, that must hold a value.
class TarefaComPasta : public TTarefaControllerDireruzi {
 public:
  TarefaComPasta() {
    auto campo = std::make_unique<TCampoFormulario>();
    campo->getDefinicao().setNome("PASTA");
    getCampos().add(std::move(campo));
  }
  void validarCampos() override {
    if (getCampoFormularioPorNome("PASTA").getValores().empty()) throw plat::Exception("Informe a pasta.");
  }
};

class IniciadorFalso : public TIniciadorExecucao {
 public:
  IniciadorFalso() { TIniciadorExecucao::instalar(this); }
  ~IniciadorFalso() override { TIniciadorExecucao::instalar(nullptr); }
  void iniciarExecucao(int idAgendamento, bool continuo) override {
    iniciados_.push_back(idAgendamento);
    continuos_.push_back(continuo);
  }
  std::vector<int> iniciados_;
  std::vector<bool> continuos_;
};

class TarefasTeste : public BancoTeste {
 protected:
  TarefasTeste() {
    semAgendamentos();
    registrarCriadorTarefa(10004, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TarefaComPasta>();
    });
  }
  ~TarefasTeste() override { removerCriadoresTarefas(); }

  // The JSON the client sends for a new task of the kind.
  static nlohmann::ordered_json tarefa(int tipo, const std::string& descricao, const std::string& base = "grupo",
                                       std::vector<std::string> empresas = {}, std::vector<std::string> pasta = {},
                                       int id = 0) {
    std::unique_ptr<TTarefa> t;
    if (tipo == 10004)
      t = std::make_unique<TarefaComPasta>();
    else
      t = std::make_unique<TTarefa>();
    t->setId(id);
    t->setTipoTarefa(tipo);
    t->setDescricao(descricao);
    t->setBase(base);
    t->getListaCodigosEmpresas() = std::move(empresas);
    if (tipo == 10004) t->getCampoFormularioPorNome("PASTA").getValores() = std::move(pasta);
    return *t->toJSON();
  }

  int idTarefa(const std::string& descricao) {
    return inteiro("SELECT id_tarefa FROM tb_tarefas WHERE descricao = $1", {descricao});
  }

  SinaisAgendamentoFalsos sinais_;
  IniciadorFalso iniciador_;
};
