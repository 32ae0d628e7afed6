#pragma once
// Small helpers the report tests share.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "qwvcl/report/QWRComponentes.h"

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

// A new label of the form (on its last band), kept in `labels`, with its
// font at `size` points.
inline QWRLabel& novoLabel(QWidget& form, std::vector<std::unique_ptr<QWRLabel>>& labels,
                           const std::string& caption, int left, int top, int width, int size) {
  labels.push_back(QWRLabel::criar(&form));
  QWRLabel& l = *labels.back();
  l.Caption = caption;
  l.Left = left;
  l.Top = top;
  l.Width = width;
  l.Font.Size = size;
  l.AtualizaFonte();
  return l;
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
