#pragma once
// Data access of tasks: tb_tarefas (kind, work group in upper case,
// description, the form fields in the `campos` column, the `alterada` flag
// the SAT program reads), their companies (tb_cod_empresas), their links to
// the two automatic schedules (the continuous send cycle and the FGTS-Digital
// download), the lists the client program shows, the building of the task
// objects a run executes, the companies the FGTS-Digital processing may run
// for, and the client's folder and file pickers on the server.
//
// Every task object that can be validated or run comes from
// criarTarefaController: here a plain TTarefaController for every kind; the
// server's TPersisteTarefaDireruzi makes each kind's own controller.
//
// An operation that writes more than one statement runs in one transaction
// (joining the caller's when the object is built over the caller's
// connection); the send cycle is signalled only after the commit. One object
// serves one thread; database errors reach the caller as
// plat::db::DatabaseError, except in inserirTarefa and alterarTarefa, which
// answer {"validacao": message}.

#include <memory>
#include <string>

#include "server/model/ModeloJson.h"
#include "server/model/TConfiguracaoTarefa.h"
#include "server/model/TTarefa.h"
#include "server/persistence/TDataAccessObject.h"

namespace plat::db {
class Row;
}
class TTarefaController;

class TPersisteTarefa : public TDataAccessObject {
 public:
  // Both read the task settings (creating the settings row when missing).
  TPersisteTarefa();
  explicit TPersisteTarefa(plat::db::Connection& conexao);
  ~TPersisteTarefa() override;

  // A new controller of the kind, owned by the caller; a plain
  // TTarefaController here. Sets nothing on it.
  virtual std::unique_ptr<TTarefaController> criarTarefaController(TipoTarefa tipo);

  // Builds the task of the JSON's "tipoTarefa" (a missing or non-numeric
  // kind raises), validates its fields and stores it with its companies and
  // its automatic schedule link. {"inserirTarefa": null}, or {"validacao":
  // message} when the validation or the database refused it (nothing stored).
  mjson::JsonPtr inserirTarefa(const mjson::Json& json);
  // Rewrites the task's row and companies (its schedule links stay).
  // {"alterarTarefa": null}, or {"validacao": message}; an id without a row
  // answers {"validacao": "Tarefa não encontrada."}.
  mjson::JsonPtr alterarTarefa(const mjson::Json& json);
  // Deletes the task with its links and companies; then the schedules left
  // without tasks (kinds 10022, 10025) or the continuous schedules left
  // without tasks (kinds of the send cycle).
  void excluirTarefa(const mjson::Json& json);
  // The same by id, always removing the continuous schedules left empty.
  void excluirTarefaPorId(int idTarefa);

  // Every task by id, without form fields, with companies and system.
  mjson::JsonPtr getTarefas();
  // The same without the kinds that run on their own schedules.
  mjson::JsonPtr getTarefasNaoContinuas();
  // The tasks of one kind with their form fields and stored values.
  mjson::JsonPtr getTarefasPorTipo(TipoTarefa tipo);
  // [{"<kind>": "<count>"}, ...] by kind.
  mjson::JsonPtr getTotalDeTarefasPorTipo();
  // {"<kind>": "<description>", ...} of every task kind.
  mjson::JsonPtr getCadastroTipoTarefas();
  bool verificarTarefaSincronizacaoJaExiste();

  // The kind's controller with its kind and system set and its form fields
  // empty; owned by the caller.
  std::unique_ptr<TTarefaController> inicializarNovaTarefaPorTipo(TipoTarefa tipo);
  // A tb_tarefas row (id_tarefa, base, descricao, id_cad_tarefa, campos) into
  // the task, then its companies.
  void preencherTarefa(const plat::db::Row& linha, TTarefa& tarefa);

  // Whether the FGTS-Digital processing may run for the company of the group;
  // the group loses its first CR LF.
  void atualizarEmpresasProcessarFgtsDigital(int codigoEmpresa, const std::string& grupo, bool podeExecutar);
  bool existeEmpresaProcessarFgtsDigital(int codigoEmpresa, const std::string& grupo);

  // The client's folder picker: {"unidades": [...], "pastas": [...]} of a
  // folder in the Windows form; only the configured roots may be browsed
  // (TSeletorPastas.h), another folder is refused with plat::Exception.
  mjson::JsonPtr getPastas(const std::string& caminho);
  // The client's file picker: {"arquivos": [...]} of the files of "caminho"
  // whose extension is one of "filtro" (TSeletorPastas.h).
  mjson::JsonPtr getArquivos(const mjson::Json& json);

  const TConfiguracaoTarefa& getConfiguracao() const { return *fConfiguracao; }

 protected:
  int getProximoIdTarefa();
  int gravarNovaTarefa(TTarefaController& tarefa);
  // The task, its companies and its automatic schedule link under `id` (a
  // reserved one; stored in the task), in one transaction; false, and
  // nothing written, when a task of that id is already there.
  bool gravarNovaTarefaComId(int id, TTarefaController& tarefa);
  void excluirVinculosTarefa(int idTarefa);
  void carregarSistemaDaTarefa(TTarefa& tarefa);
  static void carregarCampos(TTarefa& tarefa, const plat::db::Row& linha);
  void gravarEmpresas(const TTarefa& tarefa);
  void carregarEmpresas(TTarefa& tarefa);

 private:
  mjson::JsonPtr listarTarefas(const std::string& sql, const plat::db::Params& parametros, bool comCampos,
                               TipoTarefa tipo);
  std::unique_ptr<TConfiguracaoTarefa> fConfiguracao;
};
