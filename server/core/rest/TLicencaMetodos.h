#pragma once
// Remote methods of the client program's version: whether the server still
// accepts it, and the highest client version ever seen, kept for the update
// task in the file "CLIENTE\VERSAOVNCLI.QD" beside the server's folder.
//
// The file: exactly 4 bytes at offset 0, a signed 32-bit little-endian
// integer, the version with its first "." removed ("2.82" → 282, bytes
// 1A 01 00 00); an empty file reads as 0. Its name is the server's folder in
// the Windows form with the first "DIRERUZI\" (in any case) replaced by
// "CLIENTE\VERSAOVNCLI.QD", and that name looked up without regard to case;
// a server folder without "DIRERUZI\" keeps no file.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct TOpcoesMetodosServidor;
namespace plat::datasnap {
class Registry;
}

class TLicencaMetodos {
 public:
  static void registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes);

  // The local name of the version file; none when the server's folder has
  // no "DIRERUZI\" or is not on a mapped drive.
  static std::optional<std::string> arquivoVersaoCliente(const TOpcoesMetodosServidor& opcoes);
  // Keeps the higher of the stored version and `versao`. Raises
  // plat::Exception when `versao` without its first "." is not an integer
  // (the file is left as it was); a file that cannot be created or opened is
  // silently skipped.
  static void gravarVersaoVornCliente(const TOpcoesMetodosServidor& opcoes, const std::string& versao);
  // {"resultado": true}, or {"resultado": false, "erro": four lines} for an
  // older client or a version that cannot be read. Records the version first,
  // when it has the client's form ("2.82", at most 99.99); any other text is
  // not recorded and is answered as unreadable.
  static nlohmann::ordered_json validarVersaoCliente(const TOpcoesMetodosServidor& opcoes,
                                                     const std::string& versaoCliente);
};
