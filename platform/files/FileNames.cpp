#include "platform/files/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"

namespace plat {

namespace {

struct FolderListing {
  timespec mtime{};
  std::vector<std::string> names;  // byte order
};

struct FolderCache {
  std::mutex mutex;
  std::map<std::string, FolderListing> folders;
};

FolderCache& cache() {
  static FolderCache c;
  return c;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool pathExists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case;
// empty when none.
std::string findInFolder(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  FolderListing& listing = c.folders[dir];
  if (!sameTime(listing.mtime, st.st_mtim) || listing.names.empty()) {
    listing.names.clear();
    listing.mtime = st.st_mtim;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") listing.names.push_back(std::move(n));
      }
      ::closedir(d);
    }
    std::sort(listing.names.begin(), listing.names.end());
  }
  const std::string wanted = utf8::upper(name);
  std::string found;
  int matches = 0;
  for (const auto& n : listing.names) {
    if (utf8::upper(n) == wanted) {
      if (matches++ == 0) found = n;
    }
  }
  if (matches > 1)
    ui::log(ui::LogLevel::Warning, "Nomes que diferem s\u00f3 em mai\u00fasculas em '" + dir + "' para '" + name +
                                       "'; usado '" + found + "'.");
  return found;
}

}  // namespace

namespace {
thread_local uint64_t resolvedNames = 0;
}  // namespace

uint64_t resolvedNameCount() { return resolvedNames; }

std::string resolveFileName(const std::string& path) {
  ++resolvedNames;
  if (path.empty() || pathExists(path)) return path;
  // Walk the components; keep the given spelling from the first one that does
  // not exist in any case.
  std::string result;
  std::size_t pos = 0;
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  bool existing = true;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) {
      std::string folder = result;
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      std::string candidate = result + part;
      if (existing && !pathExists(candidate)) {
        std::string found = part == "." || part == ".." ? std::string() : findInFolder(folder, part);
        if (!found.empty())
          candidate = result + found;
        else
          existing = false;
      }
      result = candidate;
    }
    if (slash == std::string::npos) break;
    result += '/';
    pos = slash + 1;
  }
  return result;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(resolveFileName(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(resolveFileName(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createDirectories(const std::string& path) {
  std::string p = resolveFileName(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = p.rfind('/');
  if (slash != std::string::npos && slash > 0 && !createDirectories(p.substr(0, slash))) return false;
  if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createEmptyFile(const std::string& path) {
  std::string p = resolveFileName(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool removeFile(const std::string& path) { return ::unlink(resolveFileName(path).c_str()) == 0; }

int64_t fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(resolveFileName(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool lastWriteTime(const std::string& path, timespec& time) {
  struct stat st {};
  if (::stat(resolveFileName(path).c_str(), &st) != 0) return false;
  time = st.st_mtim;
  return true;
}

uint32_t dosDateTime(std::time_t time) {
  std::tm t{};
  if (::localtime_r(&time, &t) == nullptr) return 0;
  int year = t.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // the earliest DOS date, 01/01/1980
  if (year > 2107) year = 2107;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  uint32_t tod = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return (date << 16) | tod;
}

bool setFileDosDateTime(const std::string& path, uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  const uint32_t tod = dosDateTime & 0xFFFFu;
  std::tm t{};
  t.tm_year = static_cast<int>((date >> 9) & 0x7Fu) + 80;
  t.tm_mon = static_cast<int>((date >> 5) & 0x0Fu) - 1;
  t.tm_mday = static_cast<int>(date & 0x1Fu);
  t.tm_hour = static_cast<int>(tod >> 11);
  t.tm_min = static_cast<int>((tod >> 5) & 0x3Fu);
  t.tm_sec = static_cast<int>(tod & 0x1Fu) * 2;
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59) return false;
  t.tm_isdst = -1;
  const std::time_t quando = ::mktime(&t);
  if (quando == static_cast<std::time_t>(-1)) return false;
  timespec tempos[2]{};
  tempos[0].tv_nsec = UTIME_OMIT;
  tempos[1].tv_sec = quando;
  return ::utimensat(AT_FDCWD, resolveFileName(path).c_str(), tempos, 0) == 0;
}

uint32_t fileDosDateTime(const std::string& path) {
  timespec ts{};
  if (!lastWriteTime(path, ts)) return 0;
  return dosDateTime(ts.tv_sec);
}

}  // namespace plat
