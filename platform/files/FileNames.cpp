#include "platform/files/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"

namespace plat {

namespace {

// What a folder holds, by name folded to capitals: a look-up is one hash
// probe, whatever the folder's size. Each folded name keeps every spelling
// present, in byte order (almost always one).
struct FolderListing {
  timespec mtime{};
  int watch = -1;     // inotify watch keeping the names current; -1: mtime decides
  bool stale = true;  // read the folder again before the next look-up
  uint64_t lastUse = 0;
  std::unordered_map<std::string, std::vector<std::string>> byFolded;

  void add(const std::string& name) {
    auto& spellings = byFolded[utf8::upper(name)];
    auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
    if (at == spellings.end() || *at != name) spellings.insert(at, name);
  }
  void remove(const std::string& name) {
    auto it = byFolded.find(utf8::upper(name));
    if (it == byFolded.end()) return;
    auto& spellings = it->second;
    auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
    if (at != spellings.end() && *at == name) spellings.erase(at);
    if (spellings.empty()) byFolded.erase(it);
  }
};

// A folder is its inode, not the path that reached it: two spellings of one
// folder share one watch (the kernel gives them one), and a path that now
// leads to another folder (a parent renamed or replaced) finds another
// listing.
struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};
struct FolderIdHash {
  std::size_t operator()(const FolderId& f) const { return std::hash<ino_t>()(f.ino) * 31 + std::hash<dev_t>()(f.dev); }
};

// Folders whose listings are kept; past it the least recently used is dropped
// (with its watch), so a server that walks many companies stays bounded.
constexpr std::size_t kMaxFolders = 4096;

// One process-wide cache. Every change to a watched folder, by this process
// or any other, queues an inotify event before the call that made it
// returns, and each look-up applies the queued events first: a new file, a
// rename or a removal costs one event, never a new scan of the folder. A
// folder that cannot be watched falls back to its modification time.
struct FolderCache {
  std::mutex mutex;
  std::unordered_map<FolderId, FolderListing, FolderIdHash> folders;
  std::unordered_map<int, FolderId> byWatch;
  int inotify = -2;  // -2: not opened yet; -1: unavailable
  uint64_t uses = 0;

  FolderCache() = default;
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;
  ~FolderCache() {
    if (inotify >= 0) ::close(inotify);
  }

  int notifier() {
    if (inotify == -2) inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return inotify;
  }

  void forget(FolderListing& l) {
    if (l.watch >= 0) {
      byWatch.erase(l.watch);
      if (inotify >= 0) ::inotify_rm_watch(inotify, l.watch);
      l.watch = -1;
    }
    l.stale = true;
  }

  // Applies every queued event; an overflowed queue makes every listing stale.
  void drain() {
    if (inotify < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          for (auto& [id, l] : folders) l.stale = true;
          continue;
        }
        auto w = byWatch.find(e->wd);
        if (w == byWatch.end()) continue;
        auto f = folders.find(w->second);
        if (f == folders.end()) continue;
        FolderListing& l = f->second;
        if (e->mask & IN_IGNORED) {
          // The kernel dropped the watch (folder removed, or unmounted).
          byWatch.erase(w);
          l.watch = -1;
          l.stale = true;
        } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          forget(l);
        } else if (e->len > 0) {
          const std::string name = e->name;
          if (e->mask & (IN_CREATE | IN_MOVED_TO)) l.add(name);
          if (e->mask & (IN_DELETE | IN_MOVED_FROM)) l.remove(name);
        }
      }
    }
  }

  void dropLeastUsed() {
    auto oldest = folders.end();
    for (auto it = folders.begin(); it != folders.end(); ++it)
      if (oldest == folders.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest == folders.end()) return;
    forget(oldest->second);
    folders.erase(oldest);
  }
};

FolderCache& cache() {
  static FolderCache c;
  return c;
}

std::atomic<uint64_t> folderScans{0};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool pathExists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Reads the folder anew; the watch is placed first, so a change made while
// the folder is read is applied afterwards (adding a present name or removing
// an absent one changes nothing).
void readFolder(FolderCache& c, const std::string& dir, const FolderId& id, const struct stat& st, FolderListing& l) {
  c.forget(l);
  const int fd = c.notifier();
  if (fd >= 0) {
    l.watch = ::inotify_add_watch(
        fd, dir.c_str(),
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (l.watch >= 0) c.byWatch[l.watch] = id;
  }
  l.byFolded.clear();
  l.mtime = st.st_mtim;
  l.stale = false;
  ++folderScans;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") l.add(n);
    }
    ::closedir(d);
  }
}

// The entry of `folder` whose name equals `name` without regard to case;
// empty when none.
std::string findInFolder(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  c.drain();
  const FolderId id{st.st_dev, st.st_ino};
  auto [it, novo] = c.folders.try_emplace(id);
  FolderListing& l = it->second;
  l.lastUse = ++c.uses;
  if (l.stale || (l.watch < 0 && !sameTime(l.mtime, st.st_mtim))) readFolder(c, dir, id, st, l);
  std::string found;
  std::size_t matches = 0;
  if (auto f = l.byFolded.find(utf8::upper(name)); f != l.byFolded.end() && !f->second.empty()) {
    found = f->second.front();
    matches = f->second.size();
  }
  if (novo && c.folders.size() > kMaxFolders) c.dropLeastUsed();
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

uint64_t folderScanCount() { return folderScans.load(); }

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
