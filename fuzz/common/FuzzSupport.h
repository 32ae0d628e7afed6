#pragma once
// What the fuzz targets share: a scratch folder of the process's own, seeds
// written on request, and a Qt application for the targets that draw.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn_fuzz {

// A folder of this process's own under /tmp, made empty on every call and
// removed when the process exits normally.
// A target that writes files gives the code under test only paths inside it.
std::filesystem::path scratch(std::string_view name);

// Writes `bytes` to `file`, replacing it.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

// When the environment names a seed folder (VORN_FUZZ_WRITE_SEEDS), the target
// writes there the seeds it builds in code (named `name`) and answers true.
bool seedFolder(std::filesystem::path& folder);
void writeSeed(std::string_view name, std::string_view bytes);

// Every regular file and folder under `root`, relative, one per line, sorted:
// the targets compare it before and after a run to find writes that escaped.
std::string listing(const std::filesystem::path& root);

// A QApplication on the offscreen platform, made once (drawing and text
// metrics need one; reports need widgets).
void ensureGuiApplication();

inline std::string_view asText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vorn_fuzz
