#include "server/tasks/fiscal/ArquivoUtf8.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"

void prepararArquivoUtf8(const std::string& arquivo) {
  const std::string nome = plat::resolveFileName(arquivo);
  plat::File f;
  if (f.open(nome, plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok)
    throw plat::Exception(f.errorText());
  const int64_t tamanho = f.size();
  std::string bytes(tamanho > 0 ? static_cast<std::size_t>(tamanho) : 0, '\0');
  if (tamanho < 0 || f.readAt(bytes.data(), bytes.size(), 0) != tamanho)
    throw plat::Exception("N\u00e3o foi poss\u00edvel ler o arquivo " + arquivo + ".");
  f.close();
  if (plat::utf8::isValid(bytes)) return;
  plat::writeFileAtomic(nome, "\xEF\xBB\xBF" + plat::cp1252::toUtf8(bytes));
}
