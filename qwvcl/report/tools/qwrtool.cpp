// qwrtool: prepares a small report built in code over a fixture table and
// prints its pages as text: each page's text lines, then its picture's
// records. A helper for tests and reviewers; not installed.
//
//   qwrtool [--texto] [--registros N] [--sombreado]
//
// The table (code, name, city) gets N records (default 5) in a temporary
// folder; the report has a title, a header, a detail band bound to the
// table with the third record highlighted, a footer with the page number
// and the page total, and a summary. --texto prepares it in text mode,
// --sombreado with line shading. Pages hold 20 records.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/DescricaoPagina.h"
#include "qwvcl/util/ui/QtSetup.h"

namespace {

const char* const kCidades[] = {"Campinas", "Santos", "Sorocaba", "Bauru", "Marília"};

// Qt wants a runtime folder of our own with mode 0700.
void pastaExecucao() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && *dir) return;
  const std::string caminho = "/tmp/vorn-runtime-" + std::to_string(getuid());
  if (mkdir(caminho.c_str(), 0700) != 0 && errno != EEXIST) return;
  chmod(caminho.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", caminho.c_str(), 1);
}

int uso() {
  std::fprintf(stderr, "uso: qwrtool [--texto] [--registros N] [--sombreado]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool texto = false, sombreado = false;
  int registros = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--texto") == 0) texto = true;
    else if (std::strcmp(argv[i], "--sombreado") == 0) sombreado = true;
    else if (std::strcmp(argv[i], "--registros") == 0 && i + 1 < argc) registros = std::atoi(argv[++i]);
    else return uso();
  }
  if (registros < 0) return uso();

  pastaExecucao();
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();

  try {
    vorn_test::TempDir pasta("qwrtool");
    const std::filesystem::path antiga = std::filesystem::current_path();
    std::filesystem::current_path(pasta.path());
    VARIAVEISGLOBAIS::ContextoPastas contexto;
    vg.DiretorioPrincipal = pasta.pathWithSlash();
    vg.DiretorioSecundario = pasta.pathWithSlash();

    QWTable tabela{"TBCliente", "DMRelatorio"};
    tabela.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
    tabela.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(30).setTitulo("Nome").setRequerido(false);
    tabela.CamposDef.Add().setNome("Cidade").setTipo(qwTexto).setTamanho(20).setTitulo("Cidade").setRequerido(false);
    tabela.setArquivo("CLIENTE");
    tabela.setCampoChave("Codigo");
    tabela.Loaded();
    {
      QWDataSource carga("DSCarga");
      carga.SetTabela(&tabela);
      carga.Open(false);
      for (int i = 1; i <= registros; ++i) {
        carga.Insert();
        carga.SV("Nome", "Cliente " + std::to_string(i));
        carga.SV("Cidade", kCidades[(i - 1) % 5]);
        carga.Post();
      }
      carga.Close();
    }
    QWDataSource ds{"DSCliente", "DMRelatorio"};
    ds.SetTabela(&tabela);
    ds.SetDestaqueExpr("Codigo='3'");
    ds.SetDestacado(true);

    QWidget form;
    std::unique_ptr<QWReport> rep = QWReport::criar(&form);
    rep->SetTitulo("Clientes por cidade");
    if (texto) {
      rep->SetPermiteModoTexto(true);
      rep->SetModoTexto(true);
    }
    rep->sombreiaLinhas = sombreado;
    rep->DataSource = &ds;
    std::vector<std::unique_ptr<QWRComponente>> partes;
    auto banda = [&](QWTpBandas tipo, int altura) {
      auto b = QWRBand::criar(&form);
      b->SetBandType(tipo);
      b->Height = altura;
      QWRBand* r = b.get();
      partes.push_back(std::move(b));
      return r;
    };
    auto label = [&](const std::string& caption, int left, int width) {
      auto l = QWRLabel::criar(&form);
      l->Caption = caption;
      l->Left = left;
      l->Width = width;
      QWRLabel* r = l.get();
      partes.push_back(std::move(l));
      return r;
    };
    banda(tbTitle, 32);
    label("", 0, 400)->SetSystem(ltReportTitle);
    banda(tbHeader, 32)->Frame.SetDrawBottom(true);
    label("C\u00f3digo", 0, 80);
    label("Nome", 100, 300);
    label("Cidade", 420, 200);
    QWRBand* detalhe = banda(tbDetail, 0);
    const int altura = texto ? 16 : 24;
    detalhe->Height = altura;
    for (auto [campo, left, width] : {std::tuple{"Codigo", 0, 80}, {"Nome", 100, 300}, {"Cidade", 420, 200}}) {
      QWRLabel* l = label("", left, width);
      l->SetDataSource(&ds);
      l->SetDataField(campo);
    }
    banda(tbFooter, 32);
    label("", 0, 200)->SetSystem(ltPageNumberPageTotal);
    label("", 420, 100)->SetSystem(ltPageTotal);
    banda(tbSummary, 32);
    label("Fim da lista", 0, 300);
    rep->Prepare();
    QWRPrinter& s = *rep->spool;
    for (int n = 1; n <= s.numPaginas; ++n)
      for (const std::string& linha : qwrdescricao::descrevePagina(s, n))
        std::printf("%s\n", linha.c_str());
    ds.Close();
    partes.clear();
    rep.reset();
    std::filesystem::current_path(antiga);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qwrtool: %s\n", e.what());
    return 1;
  }
  return 0;
}
