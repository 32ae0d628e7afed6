#pragma once
// The launcher of the portal helpers: the outside Windows programs that fetch
// e-Consignado files, monthly FGTS guides and eSocial XMLs from the
// government portals for three download tasks. The server prepares what the
// helper needs (each task does that), starts it with its work folder as the
// only argument and, for e-Consignado, waits for it through two files in the
// work folder ("Controle.txt" while it works, "Erro.txt" when it failed).
//
// The helpers' executable names are settings of the server's conf.ini,
// section [APLICACOES_AUXILIARES]: DownloaderEconsignado, DownloaderFgts and
// DownloaderXmlsEsocial, empty by default; an empty name turns that launch
// off. PastaMarcadoresTeste (Windows form, default "C:\temp\") holds the
// test marker files that make a launch ask before it starts the helper.
//
// Every wait passes on the task's clock. Runs in the thread of the task.

#include <filesystem>
#include <string>
#include <string_view>

class TTarefaControllerDireruzi;

struct PerfilAplicativoPortal {
  // The setting that names the helper, for the message when it is empty.
  std::string chaveExecutavel;
  // The helper's executable file name (the setting's value).
  std::string executavel;
  // The folder holding the helper; also the child's working folder.
  std::filesystem::path pastaAplicativo;
  // The folder handed to the helper (local; it receives the Windows form,
  // argumentoPastaTrabalho).
  std::filesystem::path pastaTrabalho;
  // The marker file's name inside the test marker folder.
  std::string marcadorTeste;
  // The question asked when the marker exists; the work folder follows it.
  std::string textoPrompt;
  // Whether the launch waits for the Controle/Erro handshake.
  bool aguardarControle = false;
};

// The three profiles, with the helper names read from the server's conf.ini.
// e-Consignado: the helper in the payroll system's program folder
// (systems folder + "DPQW\SISTEMA\"), the work folder given; FGTS guides and
// eSocial XMLs: helper and work folder the server program's folder.
PerfilAplicativoPortal perfilEConsignado(TTarefaControllerDireruzi& tarefa, const std::filesystem::path& pastaTrabalho);
PerfilAplicativoPortal perfilGuiasFGTS();
PerfilAplicativoPortal perfilXmlsESocial();

// The one warning of a launch whose helper the setting `chave` does not name.
void avisarAplicativoNaoConfigurado(const std::string& chave);

// True only when the profile's helper is a regular file (an empty name, which
// names the folder itself, never is).
bool aplicativoPortalExiste(const PerfilAplicativoPortal& perfil);

// The argument the helper receives: the work folder in Windows form with one
// trailing backslash. Throws plat::Exception when no drive maps the folder.
std::string argumentoPastaTrabalho(const std::filesystem::path& pastaTrabalho);

// Asks when the test marker exists, pauses 2 s, starts the helper under the
// Windows command prefix (not awaited; a start that fails is not noticed
// here, as a helper that dies at once would not be), pauses 2 s and, when
// the profile says so, waits with aguardarAplicativoPortal. An empty helper
// name gives one warning naming the setting and nothing else. Errors of the
// database or the path mapping propagate.
void executarAplicativoPortal(TTarefaControllerDireruzi& tarefa, const PerfilAplicativoPortal& perfil);

// Polls every second: true once "Controle.txt" is missing after the 20th
// poll (the first 20 give the helper time to create it) and no "Erro.txt" is
// there; false when "Erro.txt" is found (its text is logged as "ERRO: " +
// text, type 10001) or after the 301st poll.
bool aguardarAplicativoPortal(TTarefaControllerDireruzi& tarefa, const std::filesystem::path& pastaTrabalho);

// Whether the test marker file `nome` lies in the test marker folder (no
// drive for that folder: no markers).
bool marcadorTestePresente(const std::string& nome);

// Ends every process of ours running the named helper (any letter case);
// nothing for an empty name; never throws.
void matarAplicativoPortal(TTarefaControllerDireruzi& tarefa, std::string_view executavel);
