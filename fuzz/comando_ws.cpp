// WebServiceVorn's command file (envio.ws.txt) as the server, or anything
// else able to write in the program's folder, leaves it: read with the
// channel's own reader (byte-order mark or Windows-1252, any line ending),
// shown as the debug line shows it, and every line read as the command's
// numbers are.
#include <filesystem>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "server/tasks/government/CanalWS.h"
#include "webservice/core/TfrmPrincipalWS.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path pasta = vorn_fuzz::scratch("comando_ws");
  const fs::path arquivo = pasta / "envio.ws2.tmp";
  vorn_fuzz::writeFile(arquivo, vorn_fuzz::asText(data, size));
  try {
    TListaTextoWS lista;
    lista.loadFromFile(arquivo);
    (void)textoDepuracaoComando(lista.getText());
    for (const std::string& linha : lista.linhas()) (void)lerInteiroComando(linha, -1);
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
