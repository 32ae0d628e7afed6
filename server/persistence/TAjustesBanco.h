#pragma once
// What the migration does to the rows once the structure and the migration
// script are in place: the server's internal schedules, two one-shot removals
// and four one-shot data fixes, each guarded by an empty marker file in the
// program's folder.
//
// Every statement runs on the caller's connection inside the caller's
// transaction. A fix's marker is created as soon as the fix is found due,
// before it runs, so a fix that keeps failing cannot stop every later start;
// a removal's marker is written only once its transaction committed
// (gravarMarcadoresPendentes), so a removal rolled back runs again.
// Not thread-safe.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

namespace plat::db {
class Connection;
}

class TAjustesBanco {
 public:
  // The text the window shows while a long step runs.
  using Aviso = std::function<void(const std::string&)>;

  // `agora`: the moment of the run (date and time of created schedules).
  TAjustesBanco(plat::db::Connection& conexao, std::filesystem::path pasta, plat::TDateTime agora, Aviso aviso = {});

  // The continuous schedule of task 10001, the LGPD schedule (task 10003) and
  // the e-Consignado schedule (task 10004), each created when missing.
  void criarAgendamentosInternos();

  // "RVAGTAFDE.QD": the tasks of type 10025 with every link of their
  // schedules and their company rows.
  void removerTarefasDownloadXmlsEsocial();
  // "RVAGTAFDE2.QD": the schedule "Agendamento Interno - Download XMLs ESocial".
  void removerAgendamentoDownloadXmlsEsocial();
  // Writes the markers of the removals that ran; call after the commit.
  void gravarMarcadoresPendentes();

  // "ajTaDist.QD": the task of each document distribution row, by work group.
  void ajustarDistribuicaoTarefa();
  // "ajTaDist2.QD": an empty document type of a distribution row is "NFE".
  void ajustarDistribuicaoTipoDocumento();
  // "ajTaDocCofre1.QD": the vault tasks' four document options, all on.
  void ajustarTarefasCofre();
  // "ajAgFgts.QD": schedules of monthly FGTS guide tasks run daily at 21:00.
  void ajustarAgendamentosFgts();

  // The field section a vault task gets when it has none of its options.
  static std::string camposTarefaCofre();

  static constexpr const char* kAvisoAjuste =
      "Executando ajuste no Banco de Dados.\nEsse processo pode demorar. Aguarde.... ";

 private:
  bool existe(const char* marcador) const;
  void criarMarcador(const std::string& marcador) const;
  // True when the fix is due; its marker then exists already.
  bool iniciarAjuste(const char* marcador) const;
  void avisar(const std::string& texto) const;
  // Inserts a link of a task to a schedule with the given key, or with one
  // from the sequence when that key is taken.
  void vincular(int idRelacionamento, int idTarefa, int idAgendamento);

  plat::db::Connection& fConexao;
  std::filesystem::path fPasta;
  plat::TDateTime fAgora;
  Aviso fAviso;
  std::vector<std::string> fPendentes;
};
