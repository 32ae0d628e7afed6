#include "platform/paths/RenameNoReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/Exception.h"
#include "platform/files/IoFaults.h"

namespace plat {

namespace {

[[noreturn]] void fail(const std::filesystem::path& from, const std::filesystem::path& to, int code) {
  throw Exception("Não foi possível renomear o arquivo '" + from.string() + "' para '" + to.string() +
                  "' (erro do sistema " + std::to_string(code) + ": " + std::strerror(code) + ").");
}

}  // namespace

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (io::renameat2(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return true;
  const int code = errno;
  if (code == EEXIST) return false;
  // Filesystems without the flag (some network and FUSE ones) say EINVAL.
  if (code == EINVAL || code == ENOSYS) return detail::renameNoReplaceByLink(from, to);
  fail(from, to, code);
}

namespace detail {

bool renameNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    fail(from, to, errno);
  }
  // Both names now hold the file; only the old one goes.
  if (::unlink(from.c_str()) != 0) fail(from, to, errno);
  return true;
}

}  // namespace detail

}  // namespace plat
