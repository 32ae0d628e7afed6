// The secrets file: read from a file of any content (as an administrator may
// have edited it), every name looked up, then a value put and read back.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto folder = vorn_fuzz::scratch("secrets");
  const auto file = folder / "secrets.conf";
  vorn_fuzz::writeFile(file, vorn_fuzz::asText(data, size));
  ::chmod(file.c_str(), 0600);
  plat::secrets::setPath(file);
  try {
    for (const char* name : {"postgres_password", "senha_certificado", "certificado.a.pfx", "ftp_usuario", ""})
      (void)plat::secrets::get(name);
    plat::secrets::put("ftp_senha", "segredo=com igual");
    const auto back = plat::secrets::get("FTP_SENHA");
    if (!back || *back != "segredo=com igual") std::abort();
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
