#pragma once
// Small helpers the report tests share.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/testing/TempDir.h"

namespace apoioteste {

// The message of what f raised; empty when it raised nothing.
inline std::string erroDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The test runs in a temporary current folder: that is where spools go.
// Declare it before the reports so it outlives their spools.
class PastaAtual {
 public:
  PastaAtual() : antiga_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~PastaAtual() { std::filesystem::current_path(antiga_); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  vorn_test::TempDir dir_{"spool"};
  std::filesystem::path antiga_;
};

}  // namespace apoioteste
