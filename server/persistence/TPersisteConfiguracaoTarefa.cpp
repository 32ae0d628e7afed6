#include "server/persistence/TPersisteConfiguracaoTarefa.h"

#include "server/persistence/TTransacaoOperacao.h"

namespace {

constexpr const char* kPastaPadrao = "C:\\QWSFTW\\";

}  // namespace

std::unique_ptr<TConfiguracaoTarefa> TPersisteConfiguracaoTarefa::getConfiguracaoTarefa() {
  query->open("SELECT * FROM tb_configuracao_tarefas");
  return lerConfiguracaoTarefa();
}

std::unique_ptr<TConfiguracaoTarefa> TPersisteConfiguracaoTarefa::lerConfiguracaoTarefa() {
  auto configuracao = std::make_unique<TConfiguracaoTarefa>();
  const auto r = query->resultado();
  query->close();
  const std::string pasta = r.empty() ? std::string() : r[0]["caminho_sistemas"].asString();
  configuracao->setCaminhoSistemas(pasta);
  if (pasta.empty() || pasta == "0") {
    inserirConfiguracaoTarefaPadrao();
    configuracao->setCaminhoSistemas(kPastaPadrao);
  }
  return configuracao;
}

void TPersisteConfiguracaoTarefa::inserirConfiguracaoTarefaPadrao() {
  // The table's insert trigger turns an insert into an update of other
  // columns once a row exists, so a stored "0" or empty folder stays as it
  // is. Two first reads at once would both insert: the key decides which.
  query->execSQL("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, $1) "
                 "ON CONFLICT (id_configuracao) DO NOTHING",
                 {kPastaPadrao});
}

mjson::JsonPtr TPersisteConfiguracaoTarefa::getConfiguracaoTarefaJSON() { return getConfiguracaoTarefa()->toJSON(); }

void TPersisteConfiguracaoTarefa::alterarConfiguracaoTarefa(const nlohmann::ordered_json& json) {
  TConfiguracaoTarefa configuracao;
  configuracao.fromJSON(json);
  TTransacaoOperacao transacao(*query);
  const int64_t alteradas =
      query->execSQL("UPDATE tb_configuracao_tarefas SET id_configuracao = 10001, caminho_sistemas = $1",
                     {configuracao.getCaminhoSistemas()});
  // A database whose settings were never read has no row yet: the change
  // creates it instead of being lost.
  if (alteradas == 0) {
    query->execSQL("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, $1)",
                   {configuracao.getCaminhoSistemas()});
  }
  transacao.commit();
}
