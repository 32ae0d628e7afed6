#include "server/persistence/TLimpezaBanco.h"

#include <fstream>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "qwvcl/util/Datas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TReferenciaLimpeza.h"

namespace {

int comoNumero(plat::TDateTime dia) {
  const auto p = plat::decode(dia);
  return p.year * 10000 + p.month * 100 + p.day;
}

void gravar(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  out << texto;
  out.close();
  if (!out) throw plat::Exception("Não foi possível gravar o arquivo " + arquivo.string() + ".");
}

// The cut-off `dias` days before the reference's day, as a date parameter
// (as a moment, its midnight).
std::string corte(plat::TDateTime referencia, int dias) {
  return plat::formatDateTime("yyyy-mm-dd", plat::dateOf(referencia) - dias);
}

}  // namespace

TLimpezaBanco::TLimpezaBanco(plat::db::Connection& conexao, std::filesystem::path pasta,
                             TReferenciaLimpeza& referencia, Aviso aviso)
    : fConexao(conexao), fPasta(std::move(pasta)), fReferencia(referencia), fAviso(std::move(aviso)) {}

bool TLimpezaBanco::limpezaDevida() {
  const auto arquivo = fPasta / kArquivo;
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) gravar(arquivo, "");
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw plat::Exception("Não foi possível ler o arquivo " + arquivo.string() + ".");
  std::string linha;
  std::getline(in, linha);
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  in.close();

  const int hoje = comoNumero(fReferencia.relogio().now());
  if (!linha.empty()) {
    const auto ultima = plat::toInt(linha);
    if (!ultima) throw plat::Exception("'" + linha + "' não é um valor inteiro válido.");
    // Both days count: the trim comes back once seven days lie between them.
    if (CalculaDatas(*ultima, hoje, 9) < 8) return false;
  }
  gravar(arquivo, std::to_string(hoje) + "\r\n");
  return true;
}

bool TLimpezaBanco::limparBanco() {
  if (!limpezaDevida()) return false;
  if (fAviso) fAviso(kAviso);
  limpar();
  return true;
}

void TLimpezaBanco::limpar() {
  auto inteiro = [&](const std::string& sql, const plat::db::Params& params) {
    const auto r = fConexao.exec(sql, params);
    return r.empty() || r[0][0].isNull() ? 0 : r[0][0].asInt();
  };
  const TReferenciaLimpeza::Momento momento = fReferencia.momento(fConexao);
  const std::string corteLog = corte(momento.referencia, 30);
  const std::string corte20 = corte(momento.referencia, 20);

  // Deletes, dependants first, in one transaction: either the week's trim is
  // whole or nothing is gone.
  plat::db::Transaction transacao(fConexao);

  // Rows without a moment count as old.
  fConexao.exec("DELETE FROM tb_log WHERE data_hora IS NULL OR data_hora <= $1::date", {corteLog});
  // The runs the log points at are about to go: the log keeps its lines only.
  fConexao.exec("UPDATE tb_log SET id_agendamento_execucao = NULL, id_tarefa_execucao = NULL "
                "WHERE id_agendamento_execucao IS NOT NULL OR id_tarefa_execucao IS NOT NULL");

  // Runs: everything up to the newest old run's last task row goes, except
  // what belongs to yearly schedules.
  const int ultimaExecucao =
      inteiro("SELECT max(id_agendamento_execucao) FROM tb_agendamento_execucao WHERE data <= $1::date", {corte20});
  const int ultimaTarefa = inteiro(
      "SELECT max(id_tarefa_execucao) FROM tb_tarefa_execucao WHERE id_agendamento_execucao <= $1", {ultimaExecucao});
  if (ultimaTarefa != 0) {
    // A run is kept when it is recent or yearly; whatever refers to a run that
    // goes, goes with it.
    const char* execucaoSai =
        "NOT (COALESCE(ae.data > $1::date, false) OR COALESCE(ae.tipo_periodicidade = 10004, false))";
    const std::string tarefaSai =
        std::string("(te.id_tarefa_execucao <= $2 AND NOT EXISTS (SELECT 1 FROM tb_agendamento_execucao ae "
                    "WHERE ae.id_agendamento_execucao = te.id_agendamento_execucao AND ae.tipo_periodicidade = 10004)) "
                    "OR EXISTS (SELECT 1 FROM tb_agendamento_execucao ae WHERE ae.id_agendamento_execucao = "
                    "te.id_agendamento_execucao AND ") +
        execucaoSai + ")";
    fConexao.exec(
        "DELETE FROM tb_tarefa_backup b WHERE b.id_tarefa_execucao IS NULL OR b.id_tarefa_execucao <= $2 "
        "OR EXISTS (SELECT 1 FROM tb_tarefa_execucao te WHERE te.id_tarefa_execucao = b.id_tarefa_execucao AND (" +
            tarefaSai + "))",
        {corte20, ultimaTarefa});
    fConexao.exec("DELETE FROM tb_tarefa_execucao te WHERE " + tarefaSai, {corte20, ultimaTarefa});
    fConexao.exec(std::string("DELETE FROM tb_agendamento_execucao ae WHERE ") + execucaoSai, {corte20});
  }

  // Messages: everything up to the newest old one, deliveries first.
  const int ultimaMensagem =
      inteiro("SELECT max(id_mensagem) FROM tb_mensagens WHERE data <= $1::date", {corte20});
  fConexao.exec("DELETE FROM tb_mensagens_usuarios WHERE id_mensagem IS NULL OR id_mensagem <= $1", {ultimaMensagem});
  fConexao.exec("DELETE FROM tb_mensagens WHERE id_mensagem <= $1", {ultimaMensagem});

  transacao.commit();
  // After the commit: the message service writes on a connection of its own.
  if (!momento.aviso.empty()) DMMensagens->inserirLogAviso(momento.aviso);
}

void TLimpezaBanco::limparDadosAntigos() {
  const TReferenciaLimpeza::Momento momento = fReferencia.momento(fConexao);
  const std::string corte30 = corte(momento.referencia, 30);
  fConexao.exec("DELETE FROM tb_log WHERE data_hora <= $1::date", {corte30});
  // Messages and task executions by their dates: a newer row with a smaller
  // id is kept.
  fConexao.exec("DELETE FROM tb_mensagens_usuarios WHERE id_mensagem IN "
                "(SELECT id_mensagem FROM tb_mensagens WHERE data <= $1::date)",
                {corte30});
  fConexao.exec("DELETE FROM tb_mensagens WHERE data <= $1::date", {corte30});
  const std::string execucoesAntigas =
      "SELECT te.id_tarefa_execucao FROM tb_tarefa_execucao te JOIN tb_agendamento_execucao ae "
      "ON ae.id_agendamento_execucao = te.id_agendamento_execucao WHERE ae.data <= $1::date";
  fConexao.exec("DELETE FROM tb_tarefa_backup WHERE id_tarefa_execucao IN (" + execucoesAntigas + ")", {corte30});
  fConexao.exec("DELETE FROM tb_tarefa_execucao WHERE id_tarefa_execucao IN (" + execucoesAntigas +
                    " AND COALESCE(ae.tipo_periodicidade, 0) <> 10004)",
                {corte30});
  // At most the 50,000 newest message ids stay.
  const auto r = fConexao.exec("SELECT COUNT(*), COALESCE(MAX(id_mensagem), 0) FROM tb_mensagens");
  const int64_t limite = r[0][0].asInt64() >= 50000 ? r[0][1].asInt64() - 50000 : 0;
  if (limite > 0) {
    fConexao.exec("DELETE FROM tb_mensagens_usuarios WHERE id_mensagem <= $1", {limite});
    fConexao.exec("DELETE FROM tb_mensagens WHERE id_mensagem <= $1", {limite});
  }
  if (!momento.aviso.empty()) DMMensagens->inserirLogAviso(momento.aviso);
}
