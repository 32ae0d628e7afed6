#pragma once
// The update task's settings, from the server's conf.ini:
//   [ATUALIZACAO] EnderecoSite        the update site's base address, an
//                                     https:// address ending in "/"; empty:
//                                     no update run talks to any site
//   [ATUALIZACAO] EnderecoSiteTeste   the internal test update server's,
//                                     used when [VORN] testarAtuInterno is 1
//   [ATUALIZACAO] CodigoCliente       the office's customer code at the
//                                     maker, a decimal integer (0)
//   [ATUALIZACAO] ProgramaDownloader  the file name of the maker's
//                                     downloader helper beside the server
//   [ATUALIZACAO] ComandoLimparDns    the command that clears the machine's
//                                     name cache after a site check timed out
//   [ATUALIZACAO] ProgramaEcac        the executable of the outside e-CAC
//                                     helper, ended before the server updates
//   [ATUALIZACAO] PastaMarcador       the folder of the "NAOATUALIZAR.QW$"
//                                     marker (the server's folder if empty)
//   [ATUALIZACAO] ProgramaNfse        the outside NFS-e generator's file in
//                                     the server's folder, removed by each run
//   [MIQW] ComandoPararServico        the command that stops the MIQW service
//                                     before its installer runs
//   [AUXILIARES] EnderecoBase         the https:// folder of the auxiliary
//                                     programs and their "ListaHashs.txt";
//                                     empty: they are not updated
//   [AUXILIARES] <code>               the programs of a code (EFQW, DPQW,
//                                     SCQW, ATQW, GEQW, VORN, UTEIS), file
//                                     names separated by ";", in order
// Commands are words split at blanks, run without a shell; empty: nothing.
//
// And the one process-wide text of the update chain, the site's base
// address, set at start-up and switched for good to the test server's by a
// controller built with testarAtuInterno set. Thread-safe.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ConfiguracaoAtualizacao {
  std::string enderecoSite;
  std::string enderecoSiteTeste;
  long long codigoCliente = 0;
  std::string programaDownloader = "AuxiliarDownload.exe";
  std::vector<std::string> comandoLimparDns;
  std::vector<std::string> comandoPararServicoMIQW;
  std::string programaEcac;
  std::string pastaMarcador;
  std::string programaNfse;
  std::string enderecoAuxiliares;
  std::map<std::string, std::vector<std::string>> aplicativosAuxiliares;

  // A missing file gives the defaults.
  static ConfiguracaoAtualizacao ler(const std::filesystem::path& pastaPrograma);
};

std::string getEnderecoSiteAtualizacao();
void setEnderecoSiteAtualizacao(const std::string& endereco);
