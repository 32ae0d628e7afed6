/*
 * Passes messages on to the DMMensagens service and turns file names written by desktop programs
 * into local paths or folder names.
 */
#include "webservice/core/ApoioWS.h"

#include "platform/files/FileNames.h"
#include "platform/paths/PathMapper.h"
#include "server/persistence/TDMMensagens.h"

namespace apoio_ws {

void avisar(const std::string& texto) { DMMensagens->inserirLogAviso(texto); }

void depurar(const std::string& texto) { DMMensagens->inserirLogDebug(texto); }

void erro(const std::string& texto, const std::string& titulo) { DMMensagens->inserirMsgErro(texto, titulo); }

std::filesystem::path local(const std::string& arquivo) {
  // Mapping comes first, because the name lookup works on the local path.
  return plat::resolveFileName(plat::PathMapper::global().toLocal(arquivo).string());
}

std::string pastaDe(const std::string& arquivo) {
  // Either separator counts, so "C:\a\b.txt" gives "C:\a".
  const auto barra = arquivo.find_last_of("\\/");
  return barra == std::string::npos ? std::string() : arquivo.substr(0, barra);
}

}  // namespace apoio_ws
