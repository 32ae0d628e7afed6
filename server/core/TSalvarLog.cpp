/*
 * Writes the log rows of a period to a text file, line by line. exportar checks the days and
 * fetches the rows before it opens the file, so a refused period or a failed query leaves an
 * existing file untouched. Each row goes through linha, which builds the UTF-8 text, and then
 * gravar, which converts it and adds the line end.
 */
#include "server/core/TSalvarLog.h"

#include <cstdio>
#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/db/Result.h"
#include "server/persistence/TPersisteLog.h"
#include "server/persistence/TQuery.h"

namespace {

// Lets unique_ptr close the file when an exception leaves exportar.
struct FecharArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void gravar(std::FILE* arquivo, const std::string& linhaUtf8, const std::filesystem::path& nome) {
  std::string bytes = plat::cp1252::fromUtf8(linhaUtf8) + "\r\n";
  // Flushing after each line reports a write error, such as a full disk, at the line that met it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), arquivo) != bytes.size() || std::fflush(arquivo) != 0) {
    throw plat::Exception("Erro gravando o arquivo '" + nome.string() + "'.");
  }
}

}  // namespace

std::string TSalvarLog::nomeArquivo(std::string escolhido) {
  // The text is looked for anywhere in the name: "log.csv.txt" stays as it is, "log.CSV" becomes
  // "log.CSV.csv".
  if (escolhido.find(".csv") == std::string::npos) escolhido += ".csv";
  return escolhido;
}

std::string TSalvarLog::nomeTipoLog(int tipoLog) {
  switch (tipoLog) {
    case 10001: return "Erro";
    case 10002: return "Aviso";
    case 10003: return "Início de Tarefa";
    case 10004: return "Fim de Tarefa";
    case 10005: return "Evolução";
    case 10006: return "Início de Agendamento";
    case 10007: return "Fim de Agendamento";
    case 10999: return "- DEBUG -";
    // Also the answer for a null tipo_log, which exportar passes as 0.
    default: return "Não identificado";
  }
}

std::string TSalvarLog::linha(int64_t idLog, plat::TDateTime dataHora, std::string_view mensagem, int tipoLog) {
  std::string texto(mensagem);
  // The pair goes first, so a CR LF becomes one space and not two.
  texto = plat::replaceAll(texto, "\r\n", " ");
  texto = plat::replaceAll(texto, "\n", " ");
  texto = plat::replaceAll(texto, "\r", " ");
  // Values are not quoted, so a ';' left in the message would start a new column.
  texto = plat::replaceAll(texto, ";", ",");
  return std::to_string(idLog) + ";" + plat::dateTimeToStr(dataHora) + ";" + texto + ";" + nomeTipoLog(tipoLog) + ";";
}

std::string TSalvarLog::exportar(plat::TDateTime inicial, plat::TDateTime final_, const std::filesystem::path& arquivo,
                                 const Progresso& progresso) {
  // Only the days are compared: an end earlier in the same day is accepted.
  if (plat::dateOf(final_) < plat::dateOf(inicial)) {
    throw plat::Exception("A data final não pode ser anterior a data inicial");
  }
  // The export has its own connection: a long export must not hold the
  // connection of a data-access object someone else is using.
  TQuery query;
  TConsultaSql consulta = TPersisteLog().getSqlLogPorPeriodo(inicial, final_);
  plat::db::Result linhas = query.open(consulta.sql, consulta.parametros);
  query.close();

  std::unique_ptr<std::FILE, FecharArquivo> saida(std::fopen(arquivo.c_str(), "wb"));
  if (!saida) throw plat::Exception("Não foi possível criar o arquivo '" + arquivo.string() + "'.");
  gravar(saida.get(), "Código;Data Hora;Mensagem;Tipo;", arquivo);
  const int total = linhas.size();
  for (int i = 0; i < total; ++i) {
    if (progresso) progresso(i + 1, total);
    auto row = linhas[i];
    gravar(saida.get(),
           linha(row["id_log"].asInt64(), row["data_hora"].asDateTime(), row["mensagem"].asString(),
                 row["tipo_log"].isNull() ? 0 : row["tipo_log"].asInt()),
           arquivo);
  }
  // Closes the file before the completion message is answered.
  saida.reset();
  return "Exportação concluída.\nO caminho '" + arquivo.string() + "' foi copiado para área de transferência.";
}
