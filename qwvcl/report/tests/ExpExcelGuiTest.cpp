/*
 * Exports records to an .xlsx workbook through the column dialog and checks the result inside the
 * file. The fixture builds a table with a lookup group, points TMPDIR at a folder of its own and
 * notes the documents the export asks to open. Because the dialog is modal, its answer is queued
 * before the export starts, and the outcome comes back as an error text, empty on success. The
 * tests then read the XML parts of the workbook by cell reference, or check that a refusal, a
 * cancel or a failure left no file behind.
 */
#include "qwvcl/report/ExpExcel.h"

#include <sys/stat.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/LeituraXlsx.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"
#include "qwvcl/report/ui/SelColExcel.h"
#include "qwvcl/util/ui/Evolucao.h"
#include "tests/GuiTestSupport.h"

namespace {

using leituraxlsx::atributo;
using leituraxlsx::celula;

using apoioteste::erroDe;

// TBTeste: X text "Xis"; Y three elements "Jan;Fev;Mar"; Z currency "Zeta";
// F text "Fórmula"; M month date "Mês"; G group code "Grupo" with the
// lookup return fields Descr and Sigla of TBGrupo, plus a name that is none.
class ExpExcelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.NumeroUsuario = 2;
    // Kept apart from the program's folders, so that listing it shows what the export left there
    // and not the files of the tables.
    temporaria = dir / "tmp";
    std::filesystem::create_directory(temporaria);
    setenv("TMPDIR", temporaria.c_str(), 1);
    // Stands in for opening the workbook in another program: the path is noted and nothing is
    // started.
    plat::ui::setOpenDocumentHandler([this](const std::string& p) { abertos.push_back(p); });

    grupo.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
    grupo.CamposDef.Add()
        .setNome("Descr")
        .setTipo(qwTexto)
        .setTamanho(20)
        .setTitulo("Descri\u00e7\u00e3o")
        .setRequerido(false);
    grupo.CamposDef.Add().setNome("Sigla").setTipo(qwTexto).setTamanho(5).setTitulo("Sigla").setRequerido(false);
    grupo.setArquivo("GRUPO");
    grupo.setCampoChave("Codigo");
    grupo.Loaded();

    // Fields are made optional here because the second record is posted with X alone. The
    // reference returned lets a line add its size, elements or lookup.
    auto campo = [&](const char* nome, QWTiposCampos tipo, const char* titulo) -> QWDefineCampos& {
      return t.CamposDef.Add().setNome(nome).setTipo(tipo).setTitulo(titulo).setRequerido(false);
    };
    campo("X", qwTexto, "Xis").setTamanho(20);
    // One field with three elements takes three columns in the sheet, and the title is cut at the
    // semicolons to give each its own.
    campo("Y", qwCodigoLong, "Jan;Fev;Mar").setElementos(3);
    campo("Z", qwMoeda, "Zeta");
    campo("F", qwTexto, "F\u00f3rmula").setTamanho(20);
    campo("M", qwDataMesAno, "M\u00eas");
    // G brings Descr and Sigla from the group record it points to. Nada is not a field of that
    // table, so it has to be passed over without an error.
    campo("G", qwCodigoLong, "Grupo").setLKTabela(&grupo).setLKCampo("Codigo").setLKCamposRetorno("Descr;Sigla;Nada");
    t.setArquivo("TESTE");
    t.NomeOpcao = "Teste";
    t.Loaded();

    // The group record is stored before the record that refers to it. Its code is numbered
    // automatically and comes out as 1, the value given to G below.
    QWDataSource g("DSGrupo");
    g.SetTabela(&grupo);
    g.Open(false);
    g.Insert();
    g.SV("Descr", "Vendas");
    g.SV("Sigla", "VND");
    g.Post();
    g.Close();

    QWDataSource d("DSTeste");
    d.SetTabela(&t);
    d.Open(false);
    d.Insert();
    d.SV("X", "ana");
    // Elements count from 0, so Jan, Fev and Mar receive 1, 2 and 3.
    for (int e = 0; e < 3; ++e) d.SV("Y", e, e + 1);
    d.SV("Z", 1234.5);
    // Text that looks like a formula, for the check that it reaches the sheet as plain text.
    d.SV("F", "=1+1");
    // Month and year without a day: the export takes the first of the month, which the sheet holds
    // as day 45352.
    d.SV("M", "032024");
    d.SV("G", 1);
    d.Post();
    d.Insert();
    d.SV("X", "bia");
    d.Post();
    d.Close();
    ds.SetTabela(&t);
    ds.Open(true);
  }
  void TearDown() override {
    // The data source is closed while its folder still exists. The handlers are then installed
    // again, because the one from SetUp points to this fixture.
    ds.Close();
    qwvcl::ui::installReportHandlers();
    unsetenv("TMPDIR");
    vg.NumeroUsuario = 0;
  }

  // Runs an export whose dialog acao answers.
  std::string exportar(std::vector<std::string>* colunas, const std::function<void(TSelColExcel1&)>& acao) {
    // Queued before the export, since exportar() does not return until its dialog is closed. The
    // action is copied into the hook, which runs later, from inside that call.
    vorn::gui::onNextModal([acao](QWidget* w) {
      auto* d = dynamic_cast<TSelColExcel1*>(w);
      ASSERT_NE(d, nullptr);
      acao(*d);
    });
    TExpExcel e;
    return erroDe([&] { e.exportar(&ds, colunas); });
  }
  static void confirmar(TSelColExcel1& d) { d.BitBtn4->click(); }

  std::vector<std::string> arquivosTemporarios() const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(temporaria)) r.push_back(e.path().filename());
    return r;
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::string temporaria;
  QWTable grupo{"TBGrupo", "DMTeste"};
  QWTable t{"TBTeste", "DMTeste"};
  QWDataSource ds{"DSTeste", "DMTeste"};
  std::vector<std::string> abertos;
};

TEST_F(ExpExcelGui, RefusalsBeforeTheDialog) {
  std::vector<std::string> vazia;
  // Both arguments are bad here, and the message shows that the columns are checked before the
  // data source.
  EXPECT_EQ(erroDe([&] { TExpExcel().exportar(nullptr, &vazia); }), "Nenhuma coluna informada.");
  std::vector<std::string> colunas{"VALOR;x", "NOME"};
  EXPECT_EQ(erroDe([&] { TExpExcel().exportar(nullptr, &colunas); }),
            "QWDataSource inv\u00e1lido para exporta\u00e7\u00e3o.");
  // The list of the caller is cut at the semicolon in place, "VALOR;x" becoming "VALOR", even
  // though the export is then refused.
  EXPECT_EQ(colunas, (std::vector<std::string>{"VALOR", "NOME"}));

  ds.SetRangeIndice("");
  // The table has two records but the filter lets none through, so the refusal depends on what the
  // filter leaves and not on the size of the table.
  ds.SetFiltroExpr("X = 'ninguem'");
  ds.SetFiltrado(true);
  EXPECT_EQ(erroDe([&] { TExpExcel().exportar(&ds, &colunas); }),
            "N\u00e3o h\u00e1 registros para exporta\u00e7\u00e3o.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ExpExcelGui, CancellingWritesNothingAndOpensNothing) {
  std::vector<std::string> colunas{"X"};
  // Cancelling is no error: the call returns normally, hence the empty text.
  EXPECT_EQ(exportar(&colunas, [](TSelColExcel1& d) { d.BitBtn3->click(); }), "");
  EXPECT_TRUE(arquivosTemporarios().empty());
  EXPECT_TRUE(abertos.empty());
}

TEST_F(ExpExcelGui, TitlesElementsAndTheFirstRecordLandInTheirCells) {
  // X lands in A, the three elements of Y in B, C and D, and Z in E, so F must stay empty. Titles
  // are in row 1, "ana" in row 2 and "bia" in row 3.
  std::vector<std::string> colunas{"X", "Y", "Z"};
  ASSERT_EQ(exportar(&colunas, confirmar), "");
  const std::string arquivo = temporaria + "/TESTE.xlsx";
  ASSERT_EQ(abertos, std::vector<std::string>{arquivo});
  const std::string textos = leituraxlsx::membro(arquivo, "xl/sharedStrings.xml");
  for (const char* titulo : {"<t>Xis</t>", "<t>Jan</t>", "<t>Fev</t>", "<t>Mar</t>", "<t>Zeta</t>"})
    EXPECT_NE(textos.find(titulo), std::string::npos) << titulo;
  const std::string folha = leituraxlsx::membro(arquivo, "xl/worksheets/sheet1.xml");
  for (const char* ref : {"A1", "B1", "C1", "D1", "E1", "A2", "B2", "C2", "D2", "E2", "A3"})
    EXPECT_FALSE(celula(folha, ref).empty()) << ref;
  EXPECT_TRUE(celula(folha, "F1").empty());
  // Type "s" means that the cell holds an index into the shared strings and not the text itself.
  EXPECT_EQ(atributo(celula(folha, "A2"), "t"), "s");
  const std::string estilos = leituraxlsx::membro(arquivo, "xl/styles.xml");
  EXPECT_NE(estilos.find("FFFF99"), std::string::npos);
  const std::string doc = leituraxlsx::membro(arquivo, "docProps/core.xml");
  EXPECT_NE(doc.find("Exporta\u00e7\u00e3o de Dados QW: Teste - TESTE.QD"), std::string::npos);

  // The currency: the number 1234.5, two decimals with separators, on the right.
  const std::string z = celula(folha, "E2");
  // A number cell has no type attribute. Its "s" attribute is a style index: it leads to the
  // format record, whose numFmtId leads to the format code looked for below.
  EXPECT_EQ(atributo(z, "t"), "");
  EXPECT_NE(z.find("<v>1234.5</v>"), std::string::npos) << z;
  const std::string xf = leituraxlsx::formatoCelula(estilos, std::stoi(atributo(z, "s")));
  EXPECT_NE(xf.find("horizontal=\"right\""), std::string::npos) << xf;
  const std::string idFormato = atributo(xf, "numFmtId");
  EXPECT_NE(estilos.find("numFmtId=\"" + idFormato + "\" formatCode=\"#,##0.00;-#,##0.00\""), std::string::npos);

  // A second export never replaces the first file.
  ASSERT_EQ(exportar(&colunas, confirmar), "");
  // The list still holds the path of the first export, so the new one is at index 1.
  ASSERT_EQ(abertos.size(), 2u);
  EXPECT_EQ(abertos[1], temporaria + "/TESTE (2).xlsx");
}

TEST_F(ExpExcelGui, NumbersDoNotFollowADecimalCommaLocale) {
  // An office session whose program forgot to put the numbers back to "C".
  ASSERT_NE(std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"), nullptr) << "pt_BR.UTF-8 is not installed";
  std::vector<std::string> colunas{"Z"};
  const std::string erro = exportar(&colunas, confirmar);
  // The locale belongs to the whole process, so it goes back to "C" before any check can leave the
  // test. With a decimal comma in force a number could be written as 1234,5, which the sheet's XML
  // does not accept.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(erro, "");
  ASSERT_EQ(abertos.size(), 1u);
  const std::string folha = leituraxlsx::membro(abertos[0], "xl/worksheets/sheet1.xml");
  EXPECT_NE(celula(folha, "A2").find("<v>1234.5</v>"), std::string::npos) << celula(folha, "A2");
}

TEST_F(ExpExcelGui, LookupColumnsFormulasAndMonthDates) {
  // F, M and G take columns A, B and C, and the two fields brought by the lookup of G take D and
  // E.
  std::vector<std::string> colunas{"F", "M", "G"};
  ASSERT_EQ(exportar(&colunas, confirmar), "");
  ASSERT_EQ(abertos.size(), 1u);
  const std::string folha = leituraxlsx::membro(abertos[0], "xl/worksheets/sheet1.xml");
  const std::string textos = leituraxlsx::membro(abertos[0], "xl/sharedStrings.xml");
  for (const char* texto :
       {"<t>(Descri\u00e7\u00e3o)</t>", "<t>(Sigla)</t>", "<t>Vendas</t>", "<t>VND</t>", "<t>=1+1</t>"})
    EXPECT_NE(textos.find(texto), std::string::npos) << texto;
  EXPECT_TRUE(celula(folha, "F1").empty());  // a return field that is none gives no column
  EXPECT_FALSE(celula(folha, "E2").empty());
  const std::string formula = celula(folha, "A2");
  // A shared string without an <f> element is shown as the text =1+1 and is not calculated.
  EXPECT_EQ(atributo(formula, "t"), "s");
  EXPECT_EQ(formula.find("<f>"), std::string::npos);
  // 1 March 2024 as the sheet counts days.
  EXPECT_NE(celula(folha, "B2").find("<v>45352</v>"), std::string::npos) << celula(folha, "B2");
}

TEST_F(ExpExcelGui, FailuresLeaveNoFile) {
  struct Caso {
    const char* nome;
    std::function<void(TSelColExcel1&)> acao;
    std::string esperado;
  };
  const Caso casos[] = {
      {"interrompida",
       [](TSelColExcel1& d) {
         // This runs while the column dialog is open. The hook for the progress window has to be
         // queued before the confirming click, because that click starts the export and the window
         // appears within it.
         vorn::gui::onNextModal([](QWidget* w) {
           EXPECT_EQ(w, Evolucao1());
           Evolucao1()->BitBtn1->click();
         });
         d.BitBtn4->click();
       },
       "Erro na exporta\u00e7\u00e3o.\nExporta\u00e7\u00e3o Excel Interrompida."},
      {"campo que nao existe",
       [](TSelColExcel1& d) {
         // The renamed item makes the export look for a field the table lacks, so the failure
         // comes after the dialog was confirmed and not from the checks before it.
         d.CheckListBox1->item(0)->setText("NADA");
         d.BitBtn4->click();
       },
       "Erro na exporta\u00e7\u00e3o.\nCampo NADA n\u00e3o foi encontrado em 'TBTeste'."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> colunas{"X", "Y"};
    // The message has two parts, a fixed first line and the cause on the second, and both are
    // compared.
    EXPECT_EQ(exportar(&colunas, c.acao), c.esperado);
    EXPECT_TRUE(arquivosTemporarios().empty());
    EXPECT_TRUE(abertos.empty());
    EXPECT_FALSE(Evolucao1()->isVisible());
  }
  // An interruption is not carried into the next export.
  std::vector<std::string> colunas{"X"};
  EXPECT_EQ(exportar(&colunas, confirmar), "");
  EXPECT_EQ(abertos.size(), 1u);
}

}  // namespace
