/*
 * Turns the text of one form field into a child process and posts what it printed.
 * getComandoExecutavel joins the field's values, arquivoNomeado decides whether the result is an
 * existing file, and Executar picks one of three ways to launch it. The process object exists only
 * after a successful launch, so a launch error and a finished run are reported by separate
 * messages.
 */
#include "server/tasks/maintenance/TTarefaExternaController.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "server/persistence/TDMMensagens.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCampoComando = "editComandoExecutavel";

bool terminaEm(const std::string& texto, const std::string& final) {
  // The length is compared first because the subtraction in substr would wrap round for a text
  // shorter than the ending.
  return texto.size() >= final.size() &&
         plat::utf8::upper(texto.substr(texto.size() - final.size())) == plat::utf8::upper(final);
}

// The file the whole text names, when it names one (Windows form through
// the drive map, or a local path); empty otherwise.
fs::path arquivoNomeado(const std::string& texto) {
  if (texto.empty()) return {};
  const fs::path local = caminhoLocalDesktop(texto);
  std::error_code ec;
  // A directory, a missing file and a failed lookup all give the empty path, which sends the text
  // on to the shell branch.
  if (local.empty() || !fs::is_regular_file(local, ec)) return {};
  return local;
}

}  // namespace

TTarefaExternaController::TTarefaExternaController() {
  auto campo = std::make_unique<TCampoFormulario>();
  // getComandoExecutavel looks the field up by this same constant, so both must keep using it.
  campo->getDefinicao().setNome(kCampoComando);
  campo->getDefinicao().setTipo(tcEdit);
  campo->getDefinicao().setRequerido(false);
  getCampos().add(std::move(campo));
}

std::string TTarefaExternaController::getComandoExecutavel() const {
  std::string texto;
  for (const auto& valor : getCampoFormularioPorNome(kCampoComando).getValores()) texto += valor + "\r\n";
  // A single value C:\x\a.exe becomes "C:\x\a.exe" plus CR LF and loses the line end here; with it
  // the text would not match the file's name. Text with neither ending keeps its line breaks,
  // which separate the shell's commands.
  if (texto.find(".bat") != std::string::npos || texto.find(".exe") != std::string::npos)
    texto = plat::replaceAll(texto, "\r\n", "");
  return texto;
}

void TTarefaExternaController::Executar() {
  const std::string tarefa = "A tarefa " + std::to_string(getId()) + " - " + getDescricao();
  inserirLog(tarefa + " foi iniciada.", 10002);
  try {
    const std::string comando = getComandoExecutavel();
    plat::SpawnOptions opcoes;
    opcoes.output = plat::ChildOutput::Capture;
    // Stays empty when the launch raises SpawnError; the reporting block below is then skipped.
    std::optional<plat::ChildProcess> processo;
    try {
      if (const fs::path arquivo = arquivoNomeado(comando); !arquivo.empty()) {
        // The ending is tested on the text as typed, while the launcher gets the mapped local
        // path.
        if (terminaEm(comando, ".exe") || terminaEm(comando, ".bat")) {
          processo.emplace(plat::ProgramLauncher::startWindowsProgram(arquivo, {}, opcoes));
        } else {
          opcoes.argv = {arquivo.string()};
          processo.emplace(plat::ProgramLauncher::start(opcoes));
        }
      } else {
        // The lines the user wrote for a batch file, with the shell's line
        // ends.
        processo.emplace(plat::ProgramLauncher::runUserCommand(plat::replaceAll(comando, "\r\n", "\n"), opcoes));
      }
    } catch (const plat::SpawnError& e) {
      DMMensagens->inserirMsgErro("Erro executando comandos. Código: " + std::to_string(e.code()), getDescricao(), "");
    }
    if (processo) {
      // The output and the exit code are read after the wait, when the child has ended.
      processo->waitForever();
      std::string saida = processo->output();
      if (!plat::utf8::isValid(saida)) saida = plat::cp1252::toUtf8(saida);
      const bool sucesso = processo->exitCode() == 0;
      if (sucesso)
        DMMensagens->inserirMsgSucesso("Processo executado com Sucesso. : " + saida, getDescricao(), "");
      else
        DMMensagens->inserirMsgErro("Processo executado com Erros :" + saida, getDescricao(), "");
    }
  } catch (...) {
    // The end line is written here as well because the rethrow skips the one after the block.
    inserirLog(tarefa + " foi finalizada.", 10002);
    throw;
  }
  inserirLog(tarefa + " foi finalizada.", 10002);
}
