// The programs an installation ships, started as an administrator would try
// them on a console: each says what it takes with --help, and one that needs
// a window, or arguments it was not given, says so instead of waiting.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/ChildProcess.h"

namespace {

struct Execucao {
  bool terminou;
  int codigo;
  std::string saida;
};

// Runs a program of the build's bin folder without a display, output captured.
Execucao executar(const std::string& programa, std::vector<std::string> argumentos) {
  plat::SpawnOptions opcoes;
  opcoes.argv = {(std::filesystem::path(VORN_PASTA_PROGRAMA) / programa).string()};
  opcoes.argv.insert(opcoes.argv.end(), argumentos.begin(), argumentos.end());
  opcoes.output = plat::ChildOutput::Capture;
  std::vector<std::string> ambiente;
  for (auto& v : plat::currentEnvironment()) {
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    ambiente.push_back(v);
  }
  opcoes.environment = ambiente;
  auto processo = plat::ChildProcess::spawn(opcoes);
  const bool terminou = processo.wait(std::chrono::milliseconds(60000));
  return {terminou, processo.exitCode().value_or(-1), processo.output()};
}

TEST(ProgramasAjudaProc, EveryProgramAnswersHelpWithWhatItTakesAndEndsWithZero) {
  const struct {
    const char* programa;
    const char* uso;
  } casos[] = {
      {"DireruziVorn", "Uso: DireruziVorn [depurar]"},
      {"WebServiceVorn", "Uso: WebServiceVorn [depurar]"},
      {"ServicoSat", "Uso: ServicoSat [depurar]"},
      {"VornMonitor", "Uso: VornMonitor [ATUALIZAR]"},
      {"VornBackup", "Uso: VornBackup"},
      {"VornRestore", "Uso: VornRestore vorn <arquivo da cópia>"},
      {"ExtratorTextoPdf", "Uso: ExtratorTextoPdf <arquivo.pdf>"},
  };
  for (const auto& caso : casos) {
    const auto r = executar(caso.programa, {"--help"});
    ASSERT_TRUE(r.terminou) << caso.programa << " did not end: " << r.saida;
    EXPECT_EQ(r.codigo, 0) << caso.programa << ": " << r.saida;
    EXPECT_EQ(r.saida.rfind(caso.uso, 0), 0u) << caso.programa << ": " << r.saida;
  }
}

TEST(ProgramasAjudaProc, WithoutADisplayOrItsArgumentsAProgramSaysWhatItNeedsAndFails) {
  const struct {
    const char* programa;
    std::vector<std::string> argumentos;
    const char* mensagem;
  } casos[] = {
      {"VornBackup", {}, "VornBackup: sem tela (DISPLAY ou WAYLAND_DISPLAY) não há onde escolher o arquivo da cópia."},
      {"VornRestore", {}, "VornRestore: informe o arquivo da cópia a restaurar.\nUso: VornRestore vorn"},
      {"VornRestore", {"vorn"}, "VornRestore: informe o arquivo da cópia a restaurar."},
      // A mistyped argument must not start a second watchdog quietly.
      {"VornMonitor", {"--vigiar"}, "VornMonitor: argumento desconhecido: --vigiar\nUso: VornMonitor [ATUALIZAR]"},
      {"VornMonitor", {"ATUALIZAR", "x"}, "VornMonitor: argumento desconhecido: x\n"},
  };
  for (const auto& caso : casos) {
    const auto r = executar(caso.programa, caso.argumentos);
    ASSERT_TRUE(r.terminou) << caso.programa << " waits: " << r.saida;
    EXPECT_EQ(r.codigo, 2) << caso.programa << ": " << r.saida;
    EXPECT_NE(r.saida.find(caso.mensagem), std::string::npos) << caso.programa << ": " << r.saida;
  }
}

}  // namespace
