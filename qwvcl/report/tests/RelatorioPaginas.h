#pragma once
// Reports whose spool the test fills page by page, and poppler's tools run
// on the PDF files made of them: shared by the PDF export and upload tests.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/process/ChildProcess.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"

namespace relatoriopaginas {

namespace fs = std::filesystem;

using apoioteste::leArquivo;

// What a command printed; the test fails when it did not end with 0.
inline std::string saidaDe(std::vector<std::string> argv) {
  plat::SpawnOptions opcoes;
  opcoes.argv = std::move(argv);
  opcoes.output = plat::ChildOutput::Capture;
  auto filho = plat::ChildProcess::spawn(opcoes);
  filho.waitForever();
  EXPECT_EQ(filho.exitCode(), 0) << opcoes.argv[0] << ": " << filho.output();
  return filho.output();
}

// The value of one "Key: value" line of pdfinfo.
inline std::string campo(const std::string& info, const std::string& chave) {
  const std::size_t p = info.find(chave + ":");
  if (p == std::string::npos) return {};
  std::size_t i = info.find_first_not_of(' ', p + chave.size() + 1);
  return info.substr(i, info.find('\n', i) - i);
}

// A report whose spool holds `paginas` pages, page n showing "pagina n" at
// (40, 40) on a page of the paper's size in pixels.
struct Relatorio {
  Relatorio(int paginas, int orientacao = toHorizontal, bool modoTexto = false) {
    rep = QWReport::criar(&form);
    rep->SetTitulo("Balancete Mensal");
    rep->SetPermiteModoTexto(modoTexto);
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    rep->Spool()->GravaHeaderFile(2794, 2100, "Balancete Mensal", modoTexto, orientacao, false, true, true, false, 30,
                                  21, false, 0);
    rep->Spool()->LeHeaderFile();
    for (int i = 1; i <= paginas; ++i) adiciona("pagina " + std::to_string(i));
  }
  // A page with `extras` after its text line, and a red block at (300, 400)
  // when `vermelho`.
  void adiciona(const std::string& texto, const std::vector<std::string>& extras = {}, bool vermelho = false) {
    static const plat::emf::GdiFontMetrics metricas;
    QWRPrinter& s = *rep->Spool();
    plat::emf::MetafileCanvas c(s.larguraTela, s.alturaTela, metricas);
    c.textOut(40, 40, texto);
    if (vermelho) {
      c.setBrush(plat::emf::Brush{0x000000FF});
      c.fillRect(plat::emf::Rect{300, 400, 400, 450});
    }
    ++s.numPaginas;
    s.figura = c.finish();
    s.linhasTexto = {"PRIMEIRA LINHA TEXTO", texto};
    s.linhasTexto.insert(s.linhasTexto.end(), extras.begin(), extras.end());
    s.linhasTexto.resize(std::max<std::size_t>(s.linhasTexto.size(), 12));
    s.AddPage();
  }
  QWidget form;
  std::unique_ptr<QWReport> rep;
};

}  // namespace relatoriopaginas
