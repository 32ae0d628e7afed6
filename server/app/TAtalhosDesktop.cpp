/*
 * Works out a target for each desktop entry from the program's folder, conf.ini or the stored
 * systems folder, checks it, and hands it to the injected opener or the program launcher. A target
 * that is missing or empty ends in the warning callback instead. The opener may report a failure
 * after the action has returned, so the callback given to it holds its own copies of the target
 * and of the warning function and does not need this object.
 */
#include "server/app/TAtalhosDesktop.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/tarefas/Processos.h"

TAtalhosDesktop::TAtalhosDesktop(std::filesystem::path pastaExecutavel, Abridor abrir,
                                 std::function<std::string()> pastaSistemas,
                                 std::function<void(const std::string&)> avisar)
    : fPasta(std::move(pastaExecutavel)),
      fAbrir(std::move(abrir)),
      fPastaSistemas(std::move(pastaSistemas)),
      fAvisar(std::move(avisar)) {}

void TAtalhosDesktop::abrirPastaQWSFTW() {
  std::string pasta;
  try {
    pasta = fPastaSistemas();
  } catch (const std::exception& e) {
    // The database away: the entry says so and the server goes on.
    fAvisar(std::string("Não foi possível ler a pasta dos sistemas QW: ") + e.what());
    return;
  }
  if (pasta.empty()) {
    fAvisar("A pasta dos sistemas QW não está definida.");
    return;
  }
  // The stored form is mapped to a local path first and resolved second; the folder check, the
  // opener and the messages then all use the same name.
  const std::string local = plat::resolveFileName(plat::PathMapper::global().toLocal(pasta).string());
  if (!plat::directoryExists(local)) {
    fAvisar("A pasta dos sistemas QW não foi encontrada: " + local);
  } else {
    fAbrir(local, true, [avisar = fAvisar, local] { avisar("Não foi possível abrir a pasta dos sistemas QW: " + local); });
  }
}

std::filesystem::path TAtalhosDesktop::programaCliente(const std::filesystem::path& pastaExecutavel) {
  std::string pasta = pastaExecutavel.string();
  // Only ASCII letters change case here, so positions stay those of the path.
  std::string maiusculas = pasta;
  std::transform(maiusculas.begin(), maiusculas.end(), maiusculas.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // For "/opt/Direruzi/bin" the match is at position 5: those eight letters give way to "CLIENTE",
  // and the result is "/opt/CLIENTE/bin/VORN.exe". A later "DIRERUZI" in the path stays as it is.
  const auto p = maiusculas.find("DIRERUZI");
  if (p == std::string::npos) return {};
  pasta.replace(p, 8, "CLIENTE");
  return plat::resolveFileName((std::filesystem::path(pasta) / "VORN.exe").string());
}

void TAtalhosDesktop::abrirVornCliente() {
  const auto programa = programaCliente(fPasta);
  // An empty path means the folder has no "DIRERUZI"; the warning then names VORN.exe in the
  // server's own folder, so that it still shows a path.
  if (programa.empty() || !plat::fileExists(programa.string())) {
    fAvisar("VORN Cliente não encontrado: " + (programa.empty() ? (fPasta / "VORN.exe").string() : programa.string()));
    return;
  }
  try {
    plat::SpawnOptions opcoes;
    opcoes.workingDirectory = programa.parent_path();
    opcoes.output = plat::ChildOutput::Discard;
    plat::ProgramLauncher::startWindowsProgram(programa, {}, opcoes).detach();
  } catch (const std::exception& e) {
    fAvisar("Não foi possível iniciar o VORN Cliente (" + programa.string() + "): " + e.what());
  }
}

void TAtalhosDesktop::abrirSite() {
  std::string endereco;
  const auto conf = fPasta / "conf.ini";
  // Without conf.ini the address stays empty and gets the same warning as a blank setting.
  if (plat::fileExists(conf.string()))
    endereco = plat::trim(plat::IniFile(conf).readString("VORN", "EnderecoSiteQW", ""));
  if (endereco.empty()) {
    fAvisar("O endereço do site não está definido ([VORN] EnderecoSiteQW do conf.ini).");
  } else {
    fAbrir(endereco, false, [avisar = fAvisar, endereco] { avisar("Não foi possível abrir o site: " + endereco); });
  }
}

void TAtalhosDesktop::ajuda() {
  // Closed before the file is looked for, so an old help window goes away even when Ajuda.chm is
  // missing.
  fecharJanela("Ajuda VORN");
  const std::string arquivo = plat::resolveFileName((fPasta / "Ajuda.chm").string());
  if (!plat::fileExists(arquivo)) {
    fAvisar("Não há arquivo de ajuda: " + arquivo);
  } else {
    fAbrir(arquivo, true, [avisar = fAvisar, arquivo] { avisar("Não foi possível abrir a ajuda: " + arquivo); });
  }
}
