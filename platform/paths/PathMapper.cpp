/*
 * Turns Windows paths into local ones and back through a table from drive letter to mount point. A
 * setting's text is checked entry by entry and then passed to mapDrive, which brings both parts to
 * the one stored form that toLocal and toWindows rely on: upper-case letter, no trailing slash,
 * the root as an empty string. The process-wide mapper sits behind a mutex and goes in and out by
 * value, so callers use their copy without the lock.
 */
#include "platform/paths/PathMapper.h"

#include <algorithm>
#include <mutex>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

namespace plat {

namespace {

struct Global {
  std::mutex mutex;
  PathMapper mapper;
};

Global& globalMapper() {
  static Global g;
  return g;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string withSlashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string withBackslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace

PathMapper PathMapper::fromSetting(std::string_view text) {
  PathMapper mapper;
  for (const std::string& raw : split(text, ';')) {
    const std::string entry = trim(raw);
    if (entry.empty()) continue;
    // Only the first '=' separates, so a folder may hold one itself: "C=/a=b" maps C to "/a=b".
    const auto eq = entry.find('=');
    std::string drive = eq == std::string::npos ? entry : trim(entry.substr(0, eq));
    if (drive.size() == 2 && drive[1] == ':') drive.pop_back();
    const std::string mount = eq == std::string::npos ? std::string() : trim(entry.substr(eq + 1));
    if (drive.size() != 1 || !isLetter(drive[0]) || mount.empty() || mount[0] != '/') {
      throw Exception("Mapeamento de unidade inválido: '" + entry + "'. Use a forma letra=pasta, como C=/srv/vorn/c.");
    }
    mapper.mapDrive(drive[0], mount);
  }
  return mapper;
}

// A letter that is already mapped gets the new folder in place of the old one.
void PathMapper::mapDrive(char letter, const std::filesystem::path& mountPoint) {
  std::string mount = mountPoint.string();
  if (!isLetter(letter) || mount.empty() || mount[0] != '/') {
    throw Exception("Mapeamento de unidade inválido: '" + std::string(1, letter) + "=" + mount + "'.");
  }
  while (mount.size() > 1 && mount.back() == '/') mount.pop_back();
  if (mount == "/") mount.clear();  // so that joining never doubles the slash
  mounts_[upperLetter(letter)] = mount;
}

std::filesystem::path PathMapper::toLocal(std::string_view windowsPath) const {
  if (windowsPath.size() < 2 || windowsPath[1] != ':' || !isLetter(windowsPath[0])) {
    return withSlashes(windowsPath);
  }
  const char letter = upperLetter(windowsPath[0]);
  const auto it = mounts_.find(letter);
  if (it == mounts_.end()) {
    throw Exception("A unidade " + std::string(1, letter) + ": do caminho '" + std::string(windowsPath) +
                    "' não está mapeada para uma pasta deste servidor.");
  }
  std::string rest = withSlashes(windowsPath.substr(2));
  // "C:" alone and "C:name" (relative to the drive's current folder, which
  // a server has none of) both start at the drive's root.
  if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
  return it->second + rest;
}

std::string PathMapper::toWindows(const std::filesystem::path& localPath) const {
  const std::string path = localPath.string();
  if (path.empty() || path[0] != '/') return withBackslashes(path);
  const std::pair<const char, std::string>* best = nullptr;
  for (const auto& mount : mounts_) {
    const std::string& m = mount.second;
    // The match must end at a '/' or at the end of the path. Under "/srv/vorn/c", the path
    // "/srv/vorn/cc/x" agrees for 11 characters but goes on with 'c', so it is not held. An empty
    // mount, the root, holds every absolute path.
    const bool holds =
        m.empty() || (path.compare(0, m.size(), m) == 0 && (path.size() == m.size() || path[m.size()] == '/'));
    // With the strict comparison, two letters on the same folder resolve to the first in map
    // order, the lower one.
    if (holds && (best == nullptr || m.size() > best->second.size())) best = &mount;
  }
  if (best == nullptr) {
    throw Exception("A pasta '" + path + "' não está em nenhuma unidade mapeada deste servidor.");
  }
  std::string rest = path.substr(best->second.size());
  // A path equal to its mount point leaves nothing over; the slash makes it "C:\", since "C:"
  // alone would mean the drive's current folder.
  if (rest.empty()) rest = "/";
  return std::string(1, best->first) + ":" + withBackslashes(rest);
}

std::vector<char> PathMapper::driveLetters() const {
  std::vector<char> letters;
  for (const auto& mount : mounts_) letters.push_back(mount.first);
  return letters;
}

void PathMapper::setGlobal(PathMapper mapper) {
  auto& g = globalMapper();
  std::lock_guard lock(g.mutex);
  g.mapper = std::move(mapper);
}

PathMapper PathMapper::global() {
  auto& g = globalMapper();
  std::lock_guard lock(g.mutex);
  return g.mapper;
}

}  // namespace plat
