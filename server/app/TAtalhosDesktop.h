#pragma once
// What the main window's "Abrir pasta QWSFTW", "VORN Cliente" and "Site QW"
// entries and its help request do, through the desktop's opener and the
// program launcher; the window only calls these. Nothing here asks the user:
// what cannot be opened is one warning line of the server log, also when the
// opener finds out only later (a folder, a help file or an address no
// program of the desktop opens).
//
// Main thread only.

#include <filesystem>
#include <functional>
#include <string>

class TAtalhosDesktop {
 public:
  // Opens a local file or folder (`local`) or an address with the desktop's
  // default application, without waiting; calls `naoAbriu`, then or later,
  // on this thread, when the opener refused it or nothing could open it.
  using Abridor =
      std::function<void(const std::string& alvo, bool local, std::function<void()> naoAbriu)>;

  // `pastaExecutavel`: the server program's folder (conf.ini, Ajuda.chm, the
  // client's folder beside it); `pastaSistemas`: the systems folder as stored
  // (Windows form); `avisar`: one warning line of the server log.
  TAtalhosDesktop(std::filesystem::path pastaExecutavel, Abridor abrir, std::function<std::string()> pastaSistemas,
                  std::function<void(const std::string&)> avisar);

  // The systems folder, mapped to this machine's path.
  void abrirPastaQWSFTW();
  // The client program installed beside the server: the program's folder
  // with its first "DIRERUZI" (any case) replaced by "CLIENTE", and there
  // "VORN.exe", both found in any case; started under the launcher's prefix
  // for Windows programs, in its own folder, without waiting.
  void abrirVornCliente();
  // [VORN] EnderecoSiteQW of conf.ini; empty (the default): nothing opened.
  void abrirSite();
  // Closes an earlier help window ("Ajuda VORN") and opens "Ajuda.chm" of the
  // program's folder.
  void ajuda();

  // Where abrirVornCliente looks for the client program; empty when the
  // program's folder has no "DIRERUZI" in it.
  static std::filesystem::path programaCliente(const std::filesystem::path& pastaExecutavel);

 private:
  std::filesystem::path fPasta;
  Abridor fAbrir;
  std::function<std::string()> fPastaSistemas;
  std::function<void(const std::string&)> fAvisar;
};
