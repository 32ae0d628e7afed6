#pragma once
// Data access of the task settings (tb_configuracao_tarefas, one row, id
// 10001): the root folder of the desktop systems, stored and answered in the
// Windows form ("C:\QWSFTW\" by default). Only file access maps it to a local
// path. Reading the settings creates the row with the default folder when
// none is configured.
//
// One object serves one operation on one thread; database errors reach the
// caller as plat::db::DatabaseError.

#include <memory>

#include "server/model/ModeloJson.h"
#include "server/model/TConfiguracaoTarefa.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteConfiguracaoTarefa : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // The settings; the default folder when the stored one is empty or "0"
  // (writing the default row when the table has none).
  std::unique_ptr<TConfiguracaoTarefa> getConfiguracaoTarefa();
  // The same as {"caminhoSistemas": text}.
  mjson::JsonPtr getConfiguracaoTarefaJSON();
  // Stores the folder of a TConfiguracaoTarefa JSON object unchanged (no
  // backslash added; an empty text makes the next read answer the default).
  void alterarConfiguracaoTarefa(const nlohmann::ordered_json& json);

 private:
  std::unique_ptr<TConfiguracaoTarefa> lerConfiguracaoTarefa();
  void inserirConfiguracaoTarefaPadrao();
};
