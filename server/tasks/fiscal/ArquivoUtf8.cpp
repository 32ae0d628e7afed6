/*
 * Brings a file's text to UTF-8 in memory first and touches the disk only when the bytes changed.
 */
#include "server/tasks/fiscal/ArquivoUtf8.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "server/tasks/fiscal/AcessoArquivos.h"

bool converterParaUtf8(std::string& bytes) {
  if (plat::utf8::isValid(bytes)) return false;
  bytes = "\xEF\xBB\xBF" + plat::cp1252::toUtf8(bytes);
  return true;
}

void prepararArquivoUtf8(const std::string& arquivo) {
  const std::string nome = plat::resolveFileName(arquivo);
  std::string bytes = lerArquivoCompartilhado(nome, arquivo);
  // Running it again changes nothing: the converted text, mark included, is valid UTF-8 and is not
  // rewritten.
  if (converterParaUtf8(bytes)) plat::writeFileAtomic(nome, bytes);
}
