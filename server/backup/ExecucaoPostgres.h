#pragma once
// Runs the PostgreSQL client programs (pg_dump, pg_restore) for the backup
// and restore tools: found on PATH or in the configured client folder, started
// with an argument vector, the password in PGPASSWORD of the child only.
//
// Functions here are called from one thread at a time; they read our
// environment and never change it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The folder of the client programs: [POSTGRES] PastaCliente of `confIni`,
// else the PostgreSQL 15 binary folder of the distribution.
std::filesystem::path pastaClientePostgres(const std::filesystem::path& confIni);

// The program's full path: the first match on our PATH, else `programa` in
// `pastaCliente` when it is an executable file there; empty when neither.
std::filesystem::path localizarProgramaPostgres(const std::string& programa, const std::filesystem::path& pastaCliente);

struct ResultadoPostgres {
  bool iniciou = false;  // false: the program could not be started
  int erro = 0;          // the system's error number when it could not
  int codigoSaida = -1;  // exit status; -1 when it ended by a signal
  std::string texto;     // standard output and error together, as UTF-8
};

// Runs `argv` (argv[0] a full path) and waits for it. The child gets our
// environment with PGPASSWORD = `senha` and LC_ALL=C (so the texts the tools
// pick lines from are the untranslated ones); the password is in no argument.
// `processarMensagens` (may be empty) runs about every 100 ms while the child
// runs, so a window can repaint. Never throws for a failing program.
ResultadoPostgres executarProgramaPostgres(const std::vector<std::string>& argv, const std::string& senha,
                                           const std::function<void()>& processarMensagens);

// The run's text with the lines the tools' old batch files printed after the
// program: ".", then `linhaSucesso` on exit status 0, else `linhaErro`.
std::string textoComResultado(const ResultadoPostgres& resultado, const std::string& linhaSucesso,
                              const std::string& linhaErro);

// A path given in one pair of double quotes loses them (the callers quote
// paths that hold blanks, as for a command line).
std::string semAspas(const std::string& texto);
