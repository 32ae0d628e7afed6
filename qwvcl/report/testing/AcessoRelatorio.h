#pragma once
// The tests' seam into a QWReport: the preparation's state and inner steps
// that the tests set up or look at directly (a spool filled page by page,
// the text grid, the total labels, a single label drawn, printing without
// the dialog). Only tests and the fuzz target include it; a program goes
// through QWReport's public face. Each accessor answers a reference to the
// report's own member; the steps forward to the report's private ones.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qwvcl/report/QWRComponentes.h"

class AcessoRelatorio {
 public:
  // ---- the spool (a sub-report holds none of its own) ----
  static std::unique_ptr<QWRPrinter>& spool(QWReport& r) { return r.spool; }
  static int& contaPaginas(QWReport& r) { return r.contaPaginas; }
  static std::shared_ptr<std::vector<int>>& listaPaginas(QWReport& r) { return r.listaPaginas; }

  // ---- preparation flags ----
  static ProgressoRelatorio*& progresso(QWReport& r) { return r.progresso; }
  static bool& cancelado(QWReport& r) { return r.cancelado; }
  static bool& subRelatorio(QWReport& r) { return r.subRelatorio; }
  static bool& subRelatorioExecutado(QWReport& r) { return r.subRelatorioExecutado; }
  static bool& totaisPendentes(QWReport& r) { return r.totaisPendentes; }
  static std::vector<QWRLabel*>& labelsTotalPaginas(QWReport& r) { return r.labelsTotalPaginas; }
  static bool& emPreview(QWReport& r) { return r.emPreview; }
  static std::string& extensaoPadrao(QWReport& r) { return r.extensaoPadrao; }
  static auto& sombrasLinhas(QWReport& r) { return r.sombrasLinhas; }  // the 128 lines of the shading

  // ---- the text grid ----
  static int& linhasPorPagina(QWReport& r) { return r.linhasPorPagina; }
  static int& margemTopLinhas(QWReport& r) { return r.margemTopLinhas; }
  static int& margemBottomLinhas(QWReport& r) { return r.margemBottomLinhas; }
  static int& margemLeftColunas(QWReport& r) { return r.margemLeftColunas; }
  static int& margemRightColunas(QWReport& r) { return r.margemRightColunas; }
  static std::vector<std::string>& bufferTexto(QWReport& r) { return r.bufferTexto; }
  static int& linhaTextoAtual(QWReport& r) { return r.linhaTextoAtual; }
  static bool& preparandoPagina(QWReport& r) { return r.preparandoPagina; }
  static int& yAtual(QWReport& r) { return r.yAtual; }

  // ---- label drawing ----
  static plat::emf::Font& fonteRotacionadaBold(QWReport& r) { return r.fonteRotacionadaBold; }
  static plat::emf::Font& fonteRotacionadaNormal(QWReport& r) { return r.fonteRotacionadaNormal; }
  static bool& temFonteRotacionadaBold(QWReport& r) { return r.temFonteRotacionadaBold; }

  // ---- the PDF writer's page state ----
  static void*& escritorPdf(QWReport& r) { return r.escritorPdf; }
  static int& deslocamentoPdf(QWReport& r) { return r.deslocamentoPdf; }

  // ---- inner steps ----
  template <class... A>
  static void PrintLabel(QWReport& r, A&&... a) {
    r.PrintLabel(std::forward<A>(a)...);
  }
  static uint32_t DefineColor(const QWReport& r, uint32_t cor) { return r.DefineColor(cor); }
  static plat::emf::Brush& DefineBrush(const QWReport& r, plat::emf::Brush& brush) { return r.DefineBrush(brush); }
  static void PrintAux(QWReport& r, QObject* sender) { r.PrintAux(sender); }
  static void PreparaBandasLabelsTexto(QWReport& r, bool primeira) { r.PreparaBandasLabelsTexto(primeira); }
  static void LiberaBandasLabelsTexto(QWReport& r) { r.LiberaBandasLabelsTexto(); }
  static void CalculaGradeTexto(QWReport& r) { r.CalculaGradeTexto(); }
  static void LimpaBufferTexto(QWReport& r) { r.LimpaBufferTexto(); }
  template <class... A>
  static void InsTxt(QWReport& r, A&&... a) {
    r.InsTxt(std::forward<A>(a)...);
  }
  static void DesenhaFrameText(QWReport& r, plat::emf::MetafileCanvas* canvas) { r.DesenhaFrameText(canvas); }
};
