#pragma once
// The government addresses of WebServiceVorn: section [WEBSERVICE] of the
// conf.ini beside the program (webservice/README.md lists the keys). Hosts
// are empty by default, which turns the exchange off with a fault text and a
// log line, so nothing leaves the machine until an office configures them.
// The namespace roots are names inside the documents, never connected to;
// they default to the values the government publishes.

#include <filesystem>
#include <string>

struct EnderecosWebService {
  // Hosts, "name" or "name:port", without scheme or path.
  std::string ESocialRestrita;          // restricted production, send and query
  std::string ESocialProducaoEnvio;     // production batch reception
  std::string ESocialProducaoConsulta;  // production batch query
  std::string ReinfRestrita;
  std::string ReinfProducao;
  // Namespace roots.
  std::string RaizESocial;
  std::string RaizReinf;
  std::string NamespaceSped;
  // [CERTIFICADOS] PastaConfianca: certificates trusted beyond the system
  // store; empty: the system store alone. A relative path is taken from the
  // program's folder.
  std::filesystem::path PastaConfianca;

  // Reads the conf.ini in `pastaPrograma` (a missing file gives the defaults).
  static EnderecosWebService ler(const std::filesystem::path& pastaPrograma);
};

// The conf.ini key of each host, for the fault text of an empty one.
namespace chaves_webservice {
inline constexpr const char* Secao = "WEBSERVICE";
inline constexpr const char* ESocialRestrita = "ESocialRestrita";
inline constexpr const char* ESocialProducaoEnvio = "ESocialProducaoEnvio";
inline constexpr const char* ESocialProducaoConsulta = "ESocialProducaoConsulta";
inline constexpr const char* ReinfRestrita = "ReinfRestrita";
inline constexpr const char* ReinfProducao = "ReinfProducao";
}  // namespace chaves_webservice
