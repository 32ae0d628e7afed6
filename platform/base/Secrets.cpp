/*
 * Keeps the lines of a name=value file in one cache for the whole process, guarded by a mutex.
 * Both get and put start with refresh, which checks the file and reads it again only when its stat
 * data changed. get scans the cached lines; put writes an altered copy of them to a temporary
 * file, renames it over the real one and drops the cache. The path is settled on first use unless
 * setPath came before.
 */
#include "platform/base/Secrets.h"
#include "platform/base/Program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

namespace plat::secrets {

namespace {

struct State {
  std::mutex mutex;
  std::filesystem::path file;
  bool fileSet = false;
  // Cache of the last read, keyed by what stat said then.
  bool cached = false;
  struct timespec mtime {};
  // -1 is no real file's size, so a file that appears after being absent is read.
  off_t size = -1;
  ino_t inode = 0;
  // Raw lines, comments and blanks included, so that put can write them back.
  std::vector<std::string> lines;
};

State& state() {
  static State s;
  return s;
}

std::filesystem::path defaultPath() {
  if (const char* env = std::getenv("VORN_SECRETS_FILE"); env != nullptr && *env != '\0') return env;
  return programFolder() / "secrets.conf";
}

// Resolves the default once and keeps it: a later change of the environment variable has no
// effect. The caller holds the mutex.
std::filesystem::path currentPath(State& s) {
  if (!s.fileSet) {
    s.file = defaultPath();
    s.fileSet = true;
  }
  return s.file;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Splits "name=value"; false for comments, blanks and lines without '='.
bool parseLine(const std::string& line, std::string& name, std::string& value) {
  const std::string t = trimLeft(line);
  if (t.empty() || t[0] == '#') return false;
  // The first '=' splits, so "k=a=b" gives the name "k" and the value "a=b".
  const auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  name = lowerAscii(trim(t.substr(0, eq)));
  // The value keeps its blanks; only the carriage return of a CRLF line goes.
  value = t.substr(eq + 1);
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return true;
}

constexpr off_t kMaxFileBytes = off_t{8} << 20;

// Loads the file into the cache when it changed. Caller holds the mutex.
void refresh(State& s) {
  const auto file = currentPath(s);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    // An absent file counts as empty, which lets put create it.
    if (errno != ENOENT) {
      throw Exception("Não foi possível ler o arquivo de segredos " + file.string() + ": " + std::strerror(errno));
    }
    s.cached = true;
    s.lines.clear();
    s.size = -1;
    return;
  }
  // A FIFO would hold the start until someone writes to it; a file of
  // megabytes holds no secrets, only a mistake.
  if (!S_ISREG(st.st_mode)) {
    throw Exception("O arquivo de segredos " + file.string() + " não é um arquivo comum e não foi lido.");
  }
  if (st.st_size > kMaxFileBytes) {
    throw Exception("O arquivo de segredos " + file.string() + " é grande demais para ser lido: " +
                    std::to_string(st.st_size) + " bytes, o limite é " + std::to_string(kMaxFileBytes) + ".");
  }
  // Checked before the cache test, so a file whose mode is loosened later is refused even though
  // its lines are already cached.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
    throw Exception("O arquivo de segredos " + file.string() +
                    " deve pertencer ao usuário do serviço e não pode ser lido por outros usuários.");
  }
  // The inode tells apart a file that was replaced by another of equal size and time.
  if (s.cached && s.size == st.st_size && s.inode == st.st_ino && s.mtime.tv_sec == st.st_mtim.tv_sec &&
      s.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("Não foi possível ler o arquivo de segredos " + file.string() + ".");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  s.lines = std::move(lines);
  s.cached = true;
  s.size = st.st_size;
  s.inode = st.st_ino;
  s.mtime = st.st_mtim;
}

}  // namespace

void setPath(const std::filesystem::path& file) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.file = file;
  s.fileSet = true;
  s.cached = false;
}

std::filesystem::path path() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return currentPath(s);
}

std::optional<std::string> get(std::string_view name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  refresh(s);
  const std::string wanted = lowerAscii(name);
  std::string key, value;
  for (const auto& line : s.lines) {
    // The first line with the name wins, and put replaces that same one; later duplicates have no
    // effect.
    if (parseLine(line, key, value) && key == wanted) return value;
  }
  return std::nullopt;
}

std::string require(std::string_view name) {
  auto value = get(name);
  if (!value) {
    // path() locks the mutex again, which works because get has released it by now.
    throw Exception("O segredo \"" + std::string(name) + "\" não está configurado no arquivo " + path().string() + ".");
  }
  return *value;
}

void put(std::string_view name, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos || name.find_first_of("=\r\n") != std::string_view::npos ||
      trim(name).empty()) {
    throw Exception("Nome ou valor de segredo inválido: \"" + std::string(name) + "\".");
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Picks up lines written by others since the last read, so that they are not lost.
  refresh(s);
  const std::string wanted = lowerAscii(trim(name));
  std::vector<std::string> lines = s.lines;
  bool replaced = false;
  std::string key, old;
  for (auto& line : lines) {
    if (parseLine(line, key, old) && key == wanted && !replaced) {
      line = trim(name) + "=" + std::string(value);
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(trim(name) + "=" + std::string(value));

  const auto file = currentPath(s);
  // In the same folder as the target, so the rename stays on one file system.
  const auto temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw Exception("Não foi possível gravar o arquivo de segredos " + file.string() + ".");
  std::ostringstream text;
  for (const auto& line : lines) text << line << '\n';
  const std::string bytes = text.str();
  // The mode given to open applies only to a file it creates; a leftover temporary may have
  // another.
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    // write may take only part of the bytes, so the loop goes on from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The call stands before "&& ok" so that it runs even after a failed write; for close this keeps
  // the descriptor from leaking. Syncing before the rename puts the content on disk before the
  // real name points to it.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw Exception("Não foi possível gravar o arquivo de segredos " + file.string() + ".");
  }
  s.cached = false;
}

}  // namespace plat::secrets
