#pragma once
// The distribution program's own settings, section [SAT] of the conf.ini
// beside the program, and the trust folder every program shares. Every
// address is empty by default, so the repository names no outside service: a
// kind whose host is empty sends nothing (TConexaoSAT says so once in the
// log).
//
//   HostNfe         base URL of the NF-e service ("https://host[:port]")
//   HostCte         base URL of the CT-e, NFC-e and NFCom services
//   NamespaceNfe, NamespaceCte, NamespaceNfce, NamespaceNfcom
//                   the services' namespace URIs (requests and SOAP actions)
//   LimiteBytes     longest answer and longest unpacked batch taken in
//                   (default 256 MiB)
#include <cstddef>
#include <filesystem>
#include <string>

struct ConfiguracaoSat {
  static constexpr std::size_t LimitePadrao = std::size_t{256} << 20;

  std::string HostNfe;
  std::string HostCte;
  std::string NamespaceNfe;
  std::string NamespaceCte;
  std::string NamespaceNfce;
  std::string NamespaceNfcom;
  std::size_t LimiteBytes = LimitePadrao;
  // [CERTIFICADOS] PastaConfianca (relative to the program folder); empty:
  // the system store alone.
  std::filesystem::path PastaConfianca;

  // The settings of `pastaPrograma`/conf.ini; a missing file gives the
  // defaults. A LimiteBytes that is not a positive integer keeps the default.
  static ConfiguracaoSat ler(const std::filesystem::path& pastaPrograma);
};
