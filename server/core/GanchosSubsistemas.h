#pragma once
// Calls the scheduler and the send-cycle control make into subsystems that
// install their own code at start-up: the daily refresh of the company
// registry buffer (company registry), the close command to WebServiceVorn
// (web-service tasks), and the check that a company folder is free of desktop
// programs generating eSocial/EFD-Reinf events (the exclusivity files).
//
// Until a subsystem installs its function: the refresh and the close command
// do nothing, every folder counts as free, and no installed version is known.
//
// Also the update task's reading of the version installed of a system, by
// its code, which the installation centre of the main window shows.
//
// The program installs the hooks its subsystems fill (TSubsistema) at
// start-up, before threads start, and removes them at its close; tests
// install theirs and remove them with an empty function. The calls may come
// from any thread.

#include <functional>
#include <string>

struct TGanchosSubsistemas {
  std::function<void()> bufferizarCadastros;
  std::function<void()> enviarComandoFechar;
  std::function<bool(const std::string&)> podeAcessarDiretorio;
  std::function<std::string(const std::string&)> versaoInstalada;
};

// All of them at once; an empty function restores that hook's default.
void instalarGanchosSubsistemas(const TGanchosSubsistemas& ganchos);

void instalarBufferizarCadastros(std::function<void()> funcao);
void instalarEnviarComandoFechar(std::function<void()> funcao);
// `funcao` gets the company folder (Windows form, without the event-log file
// name) and answers true when no other program holds its exclusivity file.
void instalarPodeAcessarDiretorio(std::function<bool(const std::string&)> funcao);
void instalarVersaoInstalada(std::function<std::string(const std::string&)> funcao);

// TDMCadastroEmpresasDireruzi::bufferizarCadastros.
void bufferizarCadastros();
// WSController.enviarComandoFechar: publishes "FECHAR" without waiting.
void enviarComandoFecharWS();
// The exclusivity step of the send-cycle control's folder check.
bool pastaEmpresaLivre(const std::string& pastaEmpresa);
// The version installed of the system `sigla`; empty when unknown.
std::string versaoInstaladaPorSistema(const std::string& sigla);
