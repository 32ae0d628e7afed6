/*
 * Records one written backup archive, stamped with the moment of the insert.
 */
#include "server/persistence/TPersisteHistoricoTarefaBackup.h"

#include "platform/base/DateTime.h"

void TPersisteHistoricoTarefaBackup::inserirHistoricoBackup(int idTarefaExecucao, const std::string& caminhoArquivo,
                                                            int idSistema) {
  // Read once for both columns: two readings around midnight could pair the old date with a time
  // of the new day.
  const plat::TDateTime agora = plat::now();
  query->execSQL("INSERT INTO tb_tarefa_backup (id_tarefa_execucao, caminho_arquivo, data, hora, id_sistema) "
                 "VALUES ($1, $2, $3, $4, $5)",
                 {idTarefaExecucao, caminhoArquivo, plat::dateToStr(agora), plat::timeToStr(agora), idSistema});
}
