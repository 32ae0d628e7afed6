/*
 * Finds a folder for the user's temporary files and creates uniquely named empty files in a given
 * folder. The folder comes back ending in a slash because the file name is built by plain joining.
 * Failures of the system calls that create things are thrown with the path and the system's error
 * text.
 */
#include "qwvcl/report/ArquivoTemporario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/Exception.h"

namespace {

std::string comBarra(std::string pasta) {
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return pasta;
}

std::string erroDoSistema(const std::string& texto, int erro) { return texto + " (" + std::strerror(erro) + ")"; }

}  // namespace

std::string pastaTemporariaUsuario() {
  const char* tmp = std::getenv("TMPDIR");
  struct stat st {};
  // stat follows links, so a TMPDIR that links to a folder is accepted. An empty, missing or
  // non-folder value falls through to /tmp.
  if (tmp != nullptr && *tmp != '\0' && ::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return comBarra(tmp);

  // A shared folder: another user could have made our name first, so what is
  // there is used only when it is a real folder of ours that nobody else may
  // enter.
  const std::string pasta = "/tmp/vorn-temp-" + std::to_string(::getuid());
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
    throw plat::Exception(erroDoSistema("Pasta tempor\u00e1ria n\u00e3o pode ser criada: " + pasta, errno));
  // lstat looks at the name itself, so a link to a folder is refused. This runs after a successful
  // mkdir as well as when the name already existed.
  if (::lstat(pasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw plat::Exception("Pasta tempor\u00e1ria insegura: " + pasta);
  return pasta + "/";
}

std::string criarArquivoNovo(const std::string& pasta, const std::string& base, const std::string& extensao) {
  std::string nome = base.empty() ? std::string("arquivo") : base;
  for (char& c : nome)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  // The first try has no number, then come " (2)", " (3)" and so on; after 10000 taken names it
  // gives up.
  for (int n = 1; n <= 10000; ++n) {
    const std::string caminho = pasta + nome + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + extensao;
    // O_EXCL makes the test for an existing name and the creation one step, so two processes
    // cannot both get the same name.
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return caminho;
    }
    // Only a taken name is worth another number; another error would come back for each of them.
    if (errno != EEXIST) throw plat::Exception(erroDoSistema("Arquivo n\u00e3o pode ser criado: " + caminho, errno));
  }
  throw plat::Exception("Arquivo n\u00e3o pode ser criado: " + pasta + nome + extensao);
}
