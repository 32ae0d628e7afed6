/*
 * Gives fuzz targets a directory tree per process, file and seed output, and a text snapshot of a
 * tree. The scratch folders and the exit handler derive their path from the same process id, so
 * the handler removes what was created. Seeds pass through the environment check before anything
 * is written.
 */
#include "fuzz/common/FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace vorn_fuzz {

namespace {

fs::path processFolder() { return fs::path("/tmp") / ("vorn-fuzz-" + std::to_string(getpid())); }

void removeProcessFolder() {
  std::error_code ec;
  fs::remove_all(processFolder(), ec);
}

}  // namespace

fs::path scratch(std::string_view name) {
  // The static initialiser registers the exit handler once, however often scratch is called.
  static const bool cleanup = std::atexit(removeProcessFolder) == 0;
  (void)cleanup;
  const fs::path dir = processFolder() / std::string(name);
  std::error_code ec;
  // A failed removal is ignored here, but create_directories throws if the folder cannot be made.
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

void writeFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool seedFolder(fs::path& folder) {
  const char* dir = std::getenv("VORN_FUZZ_WRITE_SEEDS");
  if (!dir || !*dir) return false;
  folder = dir;
  fs::create_directories(folder);
  return true;
}

void writeSeed(std::string_view name, std::string_view bytes) {
  fs::path folder;
  if (seedFolder(folder)) writeFile(folder / std::string(name), bytes);
}

std::string listing(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  // A root that cannot be opened gives an empty listing.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    names.push_back(fs::relative(it->path(), root, ec).string());
  // Directory iteration has no fixed order; sorting makes two listings comparable as plain
  // strings.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + "\n";
  return out;
}

}  // namespace vorn_fuzz
