/*
 * Finds a PostgreSQL client program, runs it as a child process and turns what it printed into the
 * text the backup and restore tools read. Callers take the folder from pastaClientePostgres, pass
 * it to localizarProgramaPostgres, put the path found first in an argument vector and hand that to
 * executarProgramaPostgres. The ResultadoPostgres that comes back then goes through
 * textoComResultado. No state is kept between calls.
 */
#include "server/backup/ExecucaoPostgres.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"

namespace {

// The regular-file test is needed because a folder passes X_OK too. With the error_code overload a
// missing or unreadable entry is simply false, not an exception.
bool executavel(const std::filesystem::path& arquivo) {
  std::error_code ec;
  return std::filesystem::is_regular_file(arquivo, ec) && ::access(arquivo.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path pastaClientePostgres(const std::filesystem::path& confIni) {
  std::string pasta;
  std::error_code ec;
  if (std::filesystem::exists(confIni, ec)) {
    plat::IniFile ini(confIni);
    pasta = plat::trim(ini.readString("POSTGRES", "PastaCliente", ""));
  }
  return pasta.empty() ? std::filesystem::path("/usr/lib/postgresql/15/bin") : std::filesystem::path(pasta);
}

std::filesystem::path localizarProgramaPostgres(const std::string& programa,
                                                const std::filesystem::path& pastaCliente) {
  const char* path = std::getenv("PATH");
  if (path != nullptr) {
    for (const auto& pasta : plat::split(path, ':')) {
      // A shell reads an empty PATH entry as the current folder; here it is skipped.
      if (pasta.empty()) continue;
      const auto candidato = std::filesystem::path(pasta) / programa;
      if (executavel(candidato)) return candidato;
    }
  }
  if (!pastaCliente.empty() && executavel(pastaCliente / programa)) return pastaCliente / programa;
  return {};
}

ResultadoPostgres executarProgramaPostgres(const std::vector<std::string>& argv, const std::string& senha,
                                           const std::function<void()>& processarMensagens) {
  ResultadoPostgres resultado;
  plat::SpawnOptions opcoes;
  opcoes.argv = argv;
  auto ambiente = plat::currentEnvironment();
  plat::setEnvironmentValue(ambiente, "PGPASSWORD", senha);
  plat::setEnvironmentValue(ambiente, "LC_ALL", "C");
  opcoes.environment = std::move(ambiente);
  opcoes.output = plat::ChildOutput::Capture;
  try {
    auto filho = plat::ProgramLauncher::start(opcoes);
    resultado.iniciou = true;
    while (!filho.wait(std::chrono::milliseconds(100))) {
      if (processarMensagens) processarMensagens();
    }
    // A child without an exit code gives -1, which counts as a failure because only 0 is success.
    resultado.codigoSaida = filho.exitCode().value_or(-1);
    const std::string& bytes = filho.output();
    // The output is judged as a whole: one invalid UTF-8 byte makes all of it be read as CP1252.
    resultado.texto = plat::utf8::isValid(bytes) ? bytes : plat::cp1252::toUtf8(bytes);
  } catch (const plat::SpawnError& e) {
    resultado.iniciou = false;
    resultado.erro = e.code();
  }
  return resultado;
}

std::string textoComResultado(const ResultadoPostgres& resultado, const std::string& linhaSucesso,
                              const std::string& linhaErro) {
  std::string texto = resultado.texto;
  // "abc" with status 0 becomes "abc\n.\n", linhaSucesso and "\n"; the result always ends in a
  // newline, which callers may strip.
  if (!texto.empty() && texto.back() != '\n') texto += '\n';
  texto += ".\n";
  texto += resultado.codigoSaida == 0 ? linhaSucesso : linhaErro;
  texto += '\n';
  return texto;
}

std::string semAspas(const std::string& texto) {
  // The size test keeps a lone quote, which is both first and last character, from counting as a
  // pair.
  if (texto.size() >= 2 && texto.front() == '"' && texto.back() == '"') return texto.substr(1, texto.size() - 2);
  return texto;
}
