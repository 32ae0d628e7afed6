/*
 * Brings schedule, task and distribution rows to the state the server expects, deciding what is
 * due in two ways. The internal schedules are checked against the rows themselves on each call, so
 * they come back if deleted. The removals and fixes look only at marker files in fPasta: a fix
 * writes its marker through iniciarAjuste before touching the rows, while a removal only queues
 * its name in fPendentes. The caller must therefore commit and then call gravarMarcadoresPendentes
 * on the same object, or the removals run again next time.
 */
#include "server/persistence/TAjustesBanco.h"

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/db/Connection.h"

namespace {

// These numbers belong to different columns, so equal values are unrelated: kTarefa* are id_tarefa
// values, kPeriodicidade* go to tipo_periodicidade, kAgendamento* to tipo_agendamento, and kTipo*
// are compared with id_cad_tarefa. 10001, for example, is a task, a periodicity and a schedule
// type.
constexpr int kTarefaAtualizacoes = 10001;
constexpr int kTarefaLgpd = 10003;
constexpr int kTarefaEConsignado = 10004;
constexpr int kPeriodicidadeDiaria = 10001;
constexpr int kPeriodicidadeContinua = 10005;
constexpr int kAgendamentoNormal = 10001;
constexpr int kAgendamentoContinuo = 10004;
constexpr int kTipoCofre = 10017;
constexpr int kTipoGuiaFgts = 10022;
constexpr int kTipoXmlsEsocial = 10025;

// 0 stands for "no row", which the callers test for; it relies on no real id being 0.
int primeiroInteiro(const plat::db::Result& r) { return r.empty() ? 0 : r[0][0].asInt(); }

}  // namespace

TAjustesBanco::TAjustesBanco(plat::db::Connection& conexao, std::filesystem::path pasta, plat::TDateTime agora,
                             Aviso aviso)
    : fConexao(conexao), fPasta(std::move(pasta)), fAgora(agora), fAviso(std::move(aviso)) {}

bool TAjustesBanco::existe(const char* marcador) const {
  std::error_code ec;
  // The error_code overload does not throw: a folder that cannot be examined counts as having no
  // marker, and the step is taken as due.
  return std::filesystem::exists(fPasta / marcador, ec);
}

void TAjustesBanco::criarMarcador(const std::string& marcador) const {
  // Append mode creates a missing file and leaves an existing one as it is, so writing the same
  // marker twice does no harm.
  std::ofstream arquivo(fPasta / marcador, std::ios::binary | std::ios::app);
  if (!arquivo) throw plat::Exception("Não foi possível criar o arquivo " + (fPasta / marcador).string() + ".");
}

bool TAjustesBanco::iniciarAjuste(const char* marcador) const {
  if (existe(marcador)) return false;
  // If the marker cannot be created this throws, and the fix does not run at all.
  criarMarcador(marcador);
  return true;
}

void TAjustesBanco::avisar(const std::string& texto) const {
  if (fAviso) fAviso(texto);
}

void TAjustesBanco::vincular(int idRelacionamento, int idTarefa, int idAgendamento) {
  // The built-in link keys may already be taken by a link of a schedule a user
  // renamed; the new link then takes a key of its own.
  const bool ocupada =
      !fConexao.exec("SELECT 1 FROM tb_tarefas_agendamentos WHERE id_relacionamento = $1", {idRelacionamento}).empty();
  if (ocupada) {
    // Leaves id_relacionamento out so that the column's default supplies the key.
    fConexao.exec("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2)",
                  {idTarefa, idAgendamento});
  } else {
    fConexao.exec(
        "INSERT INTO tb_tarefas_agendamentos (id_relacionamento, id_tarefa, id_agendamento) VALUES ($1, $2, $3)",
        {idRelacionamento, idTarefa, idAgendamento});
  }
}

void TAjustesBanco::criarAgendamentosInternos() {
  const std::string hoje = plat::dateToStr(fAgora);
  // A lambda because the answer is needed twice: the deletion below can change which schedule
  // holds the task, or leave none.
  auto agendamentoDaTarefa = [&] {
    return primeiroInteiro(fConexao.exec(
        "SELECT id_agendamento FROM tb_tarefas_agendamentos WHERE id_tarefa = $1 ORDER BY id_relacionamento LIMIT 1",
        {kTarefaAtualizacoes}));
  };
  auto primeiroContinuo = [&] {
    return primeiroInteiro(fConexao.exec(
        "SELECT id_agendamento FROM tb_agendamentos WHERE tipo_agendamento = $1 ORDER BY id_agendamento LIMIT 1",
        {kAgendamentoContinuo}));
  };

  // The update check runs only in the continuous schedule: any other schedule
  // holding it goes away with its links.
  if (const int antigo = agendamentoDaTarefa(); antigo != 0) {
    const auto periodicidade =
        fConexao.exec("SELECT tipo_periodicidade FROM tb_agendamentos WHERE id_agendamento = $1", {antigo});
    // A link whose schedule row is gone, or has no periodicity, is treated like one to a
    // non-continuous schedule.
    if (periodicidade.empty() || periodicidade[0][0].isNull() ||
        periodicidade[0][0].asInt() != kPeriodicidadeContinua) {
      // Removes the links of all tasks in that schedule, not just the update check, and does so
      // before the schedule they refer to.
      fConexao.exec("DELETE FROM tb_tarefas_agendamentos WHERE id_agendamento = $1", {antigo});
      fConexao.exec("DELETE FROM tb_agendamentos WHERE id_agendamento = $1", {antigo});
    }
  }
  const int vinculado = agendamentoDaTarefa();
  const int continuo = primeiroContinuo();
  // The test for 0 is needed on its own: with no link and no continuous schedule both values are
  // 0, and comparing them alone would skip the creation.
  if (vinculado == 0 || vinculado != continuo) {
    if (continuo != 0) {
      // An existing continuous schedule is reused, with a link key from the column's default; the
      // fixed key 10001 is tried only for a newly created schedule.
      fConexao.exec("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2)",
                    {kTarefaAtualizacoes, continuo});
    } else {
      const int novo = primeiroInteiro(
          fConexao.exec("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
                        "tipo_agendamento) VALUES ($1, $2, $3, $4, 0, $5) RETURNING id_agendamento",
                        {kPeriodicidadeContinua, plat::formatDateTime("hh:nn:ss", fAgora), hoje,
                         "Agendamento Interno - Contínuo", kAgendamentoContinuo}));
      vincular(10001, kTarefaAtualizacoes, novo);
    }
  }

  // `tarefa` serves both as the task's id and as the preferred key of its link.
  struct Diario {
    const char* descricao;
    const char* hora;
    int tarefa;
  };
  for (const Diario& d : {Diario{"Preservação dos Logs LGPD", "23:00:00", kTarefaLgpd},
                          Diario{"Verificação Download EConsignado", "20:00:00", kTarefaEConsignado}}) {
    // The description is the identity of these schedules. If a user renames the one for task
    // 10003, the next run creates another; link key 10003 is still held by the renamed one, so
    // vincular takes a different key.
    if (!fConexao.exec("SELECT 1 FROM tb_agendamentos WHERE descricao = $1 LIMIT 1", {d.descricao}).empty()) continue;
    const int novo = primeiroInteiro(
        fConexao.exec("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
                      "tipo_agendamento) VALUES ($1, $2, $3, $4, 0, $5) RETURNING id_agendamento",
                      {kPeriodicidadeDiaria, d.hora, hoje, d.descricao, kAgendamentoNormal}));
    vincular(d.tarefa, d.tarefa, novo);
  }
}

void TAjustesBanco::removerTarefasDownloadXmlsEsocial() {
  constexpr const char* marcador = "RVAGTAFDE.QD";
  if (existe(marcador)) return;
  const char* dasTarefas = "SELECT id_tarefa FROM tb_tarefas WHERE id_cad_tarefa = $1";
  // Must come first: it finds the schedules through the links of these tasks, which the later
  // deletions remove. Links of other task types in the same schedules go as well; the schedule
  // rows stay.
  fConexao.exec(
      "DELETE FROM tb_tarefas_agendamentos WHERE id_agendamento IN (SELECT ta.id_agendamento "
      "FROM tb_tarefas_agendamentos ta JOIN tb_tarefas t ON t.id_tarefa = ta.id_tarefa WHERE t.id_cad_tarefa = $1)",
      {kTipoXmlsEsocial});
  // What still refers to the tasks goes before them.
  fConexao.exec(std::string("DELETE FROM tb_tarefas_agendamentos WHERE id_tarefa IN (") + dasTarefas + ")",
                {kTipoXmlsEsocial});
  fConexao.exec(std::string("DELETE FROM tb_cod_empresas WHERE id_tarefa IN (") + dasTarefas + ")", {kTipoXmlsEsocial});
  fConexao.exec("DELETE FROM tb_tarefas WHERE id_cad_tarefa = $1", {kTipoXmlsEsocial});
  // Only remembered here; until the marker is written, another call would run the removal again.
  fPendentes.push_back(marcador);
}

void TAjustesBanco::removerAgendamentoDownloadXmlsEsocial() {
  constexpr const char* marcador = "RVAGTAFDE2.QD";
  if (existe(marcador)) return;
  const char* descricao = "Agendamento Interno - Download XMLs ESocial";
  // The links are found through the description of their schedule, so they have to go while that
  // row still exists.
  fConexao.exec("DELETE FROM tb_tarefas_agendamentos WHERE id_agendamento IN "
                "(SELECT id_agendamento FROM tb_agendamentos WHERE descricao = $1)",
                {descricao});
  fConexao.exec("DELETE FROM tb_agendamentos WHERE descricao = $1", {descricao});
  fPendentes.push_back(marcador);
}

void TAjustesBanco::gravarMarcadoresPendentes() {
  // If one file cannot be created the exception leaves the list uncleared, and a later call can go
  // through all the names again.
  for (const auto& marcador : fPendentes) criarMarcador(marcador);
  fPendentes.clear();
}

void TAjustesBanco::ajustarDistribuicaoTarefa() {
  if (!iniciarAjuste("ajTaDist.QD")) return;
  // COALESCE turns the NULL that max gives for an empty table into 0. The marker is already
  // written by then, so rows added later are not touched by this fix.
  if (primeiroInteiro(fConexao.exec("SELECT COALESCE(max(id_distribuicao_sc), 0) FROM tb_distribuicao_sc")) <= 0)
    return;
  avisar(kAvisoAjuste);
  // Rows whose grupo matches no task's base keep the id_tarefa they have.
  fConexao.exec("UPDATE tb_distribuicao_sc d SET id_tarefa = t.id_tarefa FROM tb_tarefas t WHERE t.base = d.grupo");
}

void TAjustesBanco::ajustarDistribuicaoTipoDocumento() {
  if (!iniciarAjuste("ajTaDist2.QD")) return;
  if (primeiroInteiro(fConexao.exec("SELECT COALESCE(max(id_distribuicao_sc), 0) FROM tb_distribuicao_sc")) <= 0)
    return;
  avisar(kAvisoAjuste);
  fConexao.exec("UPDATE tb_distribuicao_sc SET tipo_documento = $1 WHERE tipo_documento IS NULL OR tipo_documento = ''",
                {"NFE"});
}

std::string TAjustesBanco::camposTarefaCofre() {
  std::string out = "[CAMPOS]";
  for (const char* campo : {"checkNFE", "checkCTE", "checkNFCE", "checkNFSE"}) {
    // Each entry begins with its own line break, so the text is "[CAMPOS]", then one line per
    // option such as checkNFE={...}, with no line break after the last.
    out += std::string("\r\n") + campo + "={\"definicao\":{\"nome\":\"" + campo +
           "\",\"titulo\":\"\",\"tamanho\":0,\"tamanhoEntrada\":0,\"MaxVal\":0,\"minVal\":0,\"tabela\":\"\","
           "\"estrutura\":\"\",\"tipo\":2,\"requerido\":false,\"opcoes\":[]},\"valores\":[\"TRUE\"]}";
  }
  return out;
}

void TAjustesBanco::ajustarTarefasCofre() {
  if (!iniciarAjuste("ajTaDocCofre1.QD")) return;
  const auto tarefas = fConexao.exec("SELECT id_tarefa, campos FROM tb_tarefas WHERE id_cad_tarefa = $1", {kTipoCofre});
  for (const auto tarefa : tarefas) {
    const std::string antes = tarefa["campos"].asBytes();
    // checkNFE stands for the whole set: text that contains it is kept, any other text is replaced
    // entirely, not extended.
    std::string depois = antes.find("checkNFE") == std::string::npos ? camposTarefaCofre() : antes;
    // Works on the whole text, so each field written exactly as ["FALSE"] is switched on, whatever
    // its name.
    depois = plat::replaceAll(depois, "\"valores\":[\"FALSE\"]", "\"valores\":[\"TRUE\"]");
    // Rows already in the wanted state are not written.
    if (depois != antes || tarefa["campos"].isNull()) {
      fConexao.exec("UPDATE tb_tarefas SET campos = $1 WHERE id_tarefa = $2",
                    {plat::db::Bytes{depois}, tarefa["id_tarefa"].asInt()});
    }
  }
}

void TAjustesBanco::ajustarAgendamentosFgts() {
  if (!iniciarAjuste("ajAgFgts.QD")) return;
  // Changes the whole schedule, so other tasks linked to it move to the new time too.
  fConexao.exec(
      "UPDATE tb_agendamentos SET hora = $1, tipo_periodicidade = $2 WHERE id_agendamento IN "
      "(SELECT ta.id_agendamento FROM tb_tarefas_agendamentos ta JOIN tb_tarefas t ON t.id_tarefa = ta.id_tarefa "
      "WHERE t.id_cad_tarefa = $3)",
      {"21:00:00", kPeriodicidadeDiaria, kTipoGuiaFgts});
}
