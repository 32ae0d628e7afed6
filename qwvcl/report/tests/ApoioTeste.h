#pragma once
// Small helpers the report tests share.
#include <QWidget>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"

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
inline QWRLabel& novoLabel(QWidget& form, std::vector<std::unique_ptr<QWRLabel>>& labels, const std::string& caption,
                           int left, int top, int width, int size) {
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
  PastaAtual() : antiga_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~PastaAtual() { std::filesystem::current_path(antiga_); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  vorn_test::TempDir dir_{"spool"};
  std::filesystem::path antiga_;
};

// The file's bytes; empty when it does not exist.
inline std::string leArquivo(const std::filesystem::path& p) { return vorn_test::readText(p); }

// The names of the folder's files but the spools ("*.TMP"), sorted.
inline std::vector<std::string> arquivosSemSpools(const std::filesystem::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(pasta))
    if (e.path().extension() != ".TMP") r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// A text-mode report whose pages hold the given exported lines, between
// line 0 and the nine lines the exports leave out.
struct RelatorioTexto {
  explicit RelatorioTexto(const std::vector<std::vector<std::string>>& paginas) {
    rep = QWReport::criar(&form);
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    rep->Spool()->GravaHeaderFile(2794, 2100, "Di\xe1rio <A&B>", true, 0, false, false, true, false, 30, 21, false, 0);
    for (const auto& linhas : paginas) {
      QWRPrinter& s = *rep->Spool();
      ++s.numPaginas;
      s.figura.clear();
      s.linhasTexto = {"PRIMEIRA LINHA TEXTO"};
      s.linhasTexto.insert(s.linhasTexto.end(), linhas.begin(), linhas.end());
      for (int i = 0; i < 9; ++i) s.linhasTexto.push_back("rodape " + std::to_string(i));
      s.AddPage();
    }
  }
  std::string exporta(const PastaAtual& pasta, const std::string& nome) {
    const std::filesystem::path arq = pasta.path() / nome;
    rep->SaveToFile(arq.string());
    return leArquivo(arq);
  }
  QWidget form;
  std::unique_ptr<QWReport> rep;
};

}  // namespace apoioteste
