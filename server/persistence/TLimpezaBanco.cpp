#include "server/persistence/TLimpezaBanco.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "qwvcl/util/Datas.h"
#include "server/persistence/TDMMensagens.h"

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

}  // namespace

TLimpezaBanco::TLimpezaBanco(plat::db::Connection& conexao, std::filesystem::path pasta, plat::TDateTime hoje,
                             Aviso aviso)
    : fConexao(conexao), fPasta(std::move(pasta)), fHoje(plat::dateOf(hoje)), fAviso(std::move(aviso)) {}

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

  const int hoje = comoNumero(fHoje);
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
  // Each retention counts from today, or from the day of the table's newest
  // row when that is earlier: a clock that jumped ahead at start must not
  // make the whole history look old.
  std::vector<std::string> avisos;
  auto referencia = [&](const std::string& tabela, const std::string& coluna) {
    const int ultimo = inteiro("SELECT to_char(max(" + coluna + "), 'YYYYMMDD')::int FROM " + tabela, {});
    if (ultimo == 0) return fHoje;
    const plat::TDateTime dia = plat::encodeDate(ultimo / 10000, ultimo / 100 % 100, ultimo % 100);
    if (std::abs(fHoje - dia) > 1)
      avisos.push_back("A data do computador (" + plat::dateToStr(fHoje) + ") e a do registro mais recente de " +
                       tabela + " (" + plat::dateToStr(dia) +
                       ") diferem em mais de um dia: a limpeza conta o prazo a partir da mais antiga das duas.");
    return std::min(fHoje, dia);
  };
  const std::string corteLog = plat::dateToStr(referencia("tb_log", "data_hora") - 30);
  const std::string corte = plat::dateToStr(referencia("tb_agendamento_execucao", "data") - 20);
  const std::string corteMensagens = plat::dateToStr(referencia("tb_mensagens", "data") - 20);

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
      inteiro("SELECT max(id_agendamento_execucao) FROM tb_agendamento_execucao WHERE data <= $1::date", {corte});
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
        {corte, ultimaTarefa});
    fConexao.exec("DELETE FROM tb_tarefa_execucao te WHERE " + tarefaSai, {corte, ultimaTarefa});
    fConexao.exec(std::string("DELETE FROM tb_agendamento_execucao ae WHERE ") + execucaoSai, {corte});
  }

  // Messages: everything up to the newest old one, deliveries first.
  const int ultimaMensagem =
      inteiro("SELECT max(id_mensagem) FROM tb_mensagens WHERE data <= $1::date", {corteMensagens});
  fConexao.exec("DELETE FROM tb_mensagens_usuarios WHERE id_mensagem IS NULL OR id_mensagem <= $1", {ultimaMensagem});
  fConexao.exec("DELETE FROM tb_mensagens WHERE id_mensagem <= $1", {ultimaMensagem});

  transacao.commit();
  // After the commit: the message service writes on a connection of its own.
  for (const std::string& aviso : avisos) DMMensagens->inserirLogAviso(aviso);
}
