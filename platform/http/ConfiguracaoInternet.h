#pragma once
// What every outgoing request of TInternet and TDownloadLink shares: the
// certificates trusted beyond the system store and the time limits, read
// from the server's conf.ini once at start-up.
//
// conf.ini keys:
//   [CERTIFICADOS] PastaConfianca   folder of extra trusted roots (relative:
//                                   to the program's folder); empty: none
//   [INTERNET] TempoLimiteConexao   seconds to open a connection (30)
//   [INTERNET] TempoLimiteSilencio  seconds a connection may deliver nothing
//                                   before it counts as cut (300)

#include <chrono>
#include <filesystem>
#include <memory>

namespace plat::http {
class TrustedCertificates;
}

struct ConfiguracaoInternet {
  std::shared_ptr<const plat::http::TrustedCertificates> confianca;
  std::chrono::milliseconds tempoLimiteConexao{30000};
  std::chrono::milliseconds tempoLimiteSilencio{300000};
  // Where the "Debug" folder of the request trace is looked for.
  std::filesystem::path pastaPrograma;
};

// Reads the keys above from `pastaPrograma`/conf.ini (a missing file gives
// the defaults).
ConfiguracaoInternet lerConfiguracaoInternet(const std::filesystem::path& pastaPrograma);

// The settings of the requests made from now on. Thread-safe; the start-up
// sets them before the threads that make requests start. Until then: the
// defaults, the system store alone, the running program's folder.
void configurarInternet(ConfiguracaoInternet configuracao);
ConfiguracaoInternet configuracaoInternet();
