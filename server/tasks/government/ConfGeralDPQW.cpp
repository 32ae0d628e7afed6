/*
 * Reads two kinds of payroll option: a numbered line of a group's settings file and the raw option
 * byte of a company record.
 */
#include "server/tasks/government/ConfGeralDPQW.h"

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/QWDataSource.h"

int lerOpcaoConfGeral(const std::filesystem::path& pastaGrupo, std::size_t linha) {
  const auto bytes = plat::readFileBytes(plat::resolveFileName((pastaGrupo / "__CONFGERAL.QD").string()));
  if (!bytes || linha == 0) return 0;
  plat::TextEncoding codificacao;
  const auto linhas = plat::decodeLines(*bytes, codificacao);
  if (linhas.size() < linha) return 0;
  return plat::toInt(linhas[linha - 1]).value_or(0);
}

int opcaoArmazenada(QWDataSource& ds, const std::string& campo) {
  QWDefCampos& campos = ds.getTabela()->CamposDef;
  const int indice = campos.getPosicaoCampo(campo);
  if (indice < 0) throw plat::Exception("Campo '" + campo + "' n\u00e3o encontrado");
  const int posicao = campos[indice].Offset;
  // The byte is taken as signed, so a stored 0xFF comes back as -1.
  return static_cast<int8_t>(ds.BufferRegistro()[static_cast<std::size_t>(posicao)]);
}
