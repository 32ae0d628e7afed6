#include "server/tasks/government/ConfGeralDPQW.h"

#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"

int lerOpcaoConfGeral(const std::filesystem::path& pastaGrupo, std::size_t linha) {
  const auto bytes = plat::readFileBytes(plat::resolveFileName((pastaGrupo / "__CONFGERAL.QD").string()));
  if (!bytes || linha == 0) return 0;
  plat::TextEncoding codificacao;
  const auto linhas = plat::decodeLines(*bytes, codificacao);
  if (linhas.size() < linha) return 0;
  return plat::toInt(linhas[linha - 1]).value_or(0);
}
