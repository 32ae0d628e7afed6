#pragma once
// One preserved access-log row as the log viewer shows it: the text of each
// column of tb_lgpd_logs of the same name.
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDadosLogLGPD1 {
 public:
  std::string datahora;
  std::string operacao;
  std::string empresa;
  std::string arquivo;
  std::string registro;
  std::string detalhes;
};

// The rows of a query in the order the database gave them, each with the
// user code it was asked for as its item text. The list owns the rows.
using TListaLogsLGPD = std::vector<std::pair<std::string, std::unique_ptr<TDadosLogLGPD1>>>;
