// The browse form over a small table, on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "platform/base/UiHooks.h"
#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/IndiceAutomatico.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/controls/TMensagem.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// TBProd of DMTeste: Codigo (key), Nome, Cidade, Obs; indexes on Nome,
// Cidade and Obs unless semIndices.
void montar(QWTable& t, bool semIndices = false) {
  // The order of these four calls matters to later tests, which reach Cidade as CamposDef[2] and
  // expect consultation orders 0 to 3 in this sequence.
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Nome");
  t.CamposDef.Add().setNome("Cidade").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Cidade");
  t.CamposDef.Add().setNome("Obs").setTipo(qwTexto).setTamanho(5).setRequerido(false).setTitulo("Obs");
  if (!semIndices) {
    // The Alt+O test expects the indexes to be visited in this order of definition.
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1).setChave(false);
    t.IndicesDef.Add().setNome("Cidade").setCampos("Cidade").setIDIndice(2).setChave(false);
    t.IndicesDef.Add().setNome("Obs").setCampos("Obs").setIDIndice(3).setChave(false);
  }
  t.setArquivo("PROD");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Produtos";
  t.Loaded();
}

// Every test gets its own folder, message list and table definition. The hooks and vg are global,
// so what SetUp installs there outlives the fixture unless TearDown puts it back.
class TListaGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits that go through this hook return at once, so a retry costs the test no time.
    plat::setSleepFunction([](int) {});
    // Both folders point at the temporary one, which is why tests can plant SVCFILDE.QD there and
    // find the SVCLIS file there afterwards.
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 3;
    // Answering with the default button keeps a message from blocking the run. The text is kept so
    // that a test can check that nothing was reported.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([] {});
  }
  void TearDown() override {
    // The handler captured this, so it must be gone before the fixture is destroyed.
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::setSleepFunction(nullptr);
    vg.NumeroUsuario = 0;
  }
  // Nome rises while Cidade falls: four records give A/Z, B/Y, C/X and D/W, so the two indexes
  // sort the table in opposite directions. Obs is left unset. Letters run out after n = 26.
  void gravar(QWTable& t, int n) {
    QWDataSource ds("G");
    ds.SetTabela(&t);
    ds.Open(false);
    for (int i = 0; i < n; ++i) {
      ds.Insert();
      ds.SV("Nome", std::string(1, static_cast<char>('A' + i)));
      ds.SV("Cidade", std::string(1, static_cast<char>('Z' - i)));
      ds.Post();
    }
    ds.Close();
  }
  // The caller's protocol up to the show; the input lock is ended at once.
  void abrir(TLista& l, QWTable& t) {
    l.QWDS.SetTabela(&t);
    l.QWDS.Open(true);
    l.QWDS.First();
    l.setWindowTitle("Lista: Produtos");
    // Row 0 is the heading, so four records need 5 rows. An empty table would give 0 + 1 = 1 and
    // is raised to 2, which leaves one blank data row for SetRow(1) to stand on.
    l.QWGrid1->SetRowCount(std::max<int64_t>(2, l.QWDS.CountReg() + 1));
    l.QWGrid1->AjustaColunas(0);
    l.QWGrid1->SetRow(1);
    l.show();
    QApplication::setActiveWindow(&l);
    QApplication::processEvents();
    // Calling the timer's handler directly ends the input lock without waiting, so the grid is
    // enabled before a test sends keys.
    l.Timer1Timer();
  }

  // Members are destroyed in reverse order: the table goes first and the folder holding its files
  // last.
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  QWTable t{"TBProd", "DMTeste"};
};

// Five presses over three indexes plus the record order go once round the cycle and one step into
// the next.
TEST_F(TListaGui, AltOWalksTheIndexesThenTheRecordOrder) {
  montar(t);
  gravar(t, 4);
  TLista l;
  abrir(l, t);
  std::vector<std::string> ordens;
  for (int i = 0; i < 5; ++i) {
    // Starting from row 3 makes the later check for row 1 prove that changing the order moved the
    // cursor.
    l.QWGrid1->SetRow(3);
    QTest::keyClick(l.QWGrid1, Qt::Key_O, Qt::AltModifier);
    // Each order locks the input until the timer ends it.
    EXPECT_FALSE(l.QWGrid1->isEnabled());
    l.Timer1Timer();
    ordens.push_back(qwvcl::indiceEmVigor(l.QWDS));
    EXPECT_EQ(l.QWGrid1->Row(), 1);
  }
  // The empty string is the record order. Nome comes first because the form opens without an
  // index, and it returns on the fifth press.
  EXPECT_EQ(ordens, (std::vector<std::string>{"Nome", "Cidade", "Obs", "", "Nome"}));
  EXPECT_EQ(l.Label(5)->text(), "Nome");

  // With no index to go to, the order stays the record order and the label names the key field
  // instead of an index.
  QWTable s{"TBSem", "DMTeste"};
  montar(s, true);
  TLista semIndices;
  abrir(semIndices, s);
  semIndices.QWGrid1->SetRow(1);
  semIndices.Label2Click();
  EXPECT_EQ(qwvcl::indiceEmVigor(semIndices.QWDS), "");
  EXPECT_EQ(semIndices.Label(5)->text(), "Codigo");
  EXPECT_EQ(semIndices.QWGrid1->Row(), 1);
}

// At least one column stays unfrozen, so the bound is the column count less one, and the count
// turns round at either end.
TEST_F(TListaGui, FrozenColumnsCycleWithinTheBound) {
  montar(t);
  TLista l;
  abrir(l, t);
  struct Caso {
    int colunas;
    std::vector<int> fixas;
  };
  // With 4 columns the count climbs to 3, falls to 0 and climbs again. With 2 it alternates
  // between 1 and 0. With 1 the bound is 0 and clicks change nothing.
  for (const Caso& c : {Caso{4, {1, 2, 3, 2, 1, 0, 1}}, Caso{2, {1, 0, 1}}, Caso{1, {0, 0}}}) {
    // The frozen count is cleared before the columns shrink: the second case ends with 1 frozen,
    // and the third has just 1 column in total.
    l.QWGrid1->SetFixedCols(0);
    l.QWGrid1->SetColCount(c.colunas);
    // The direction is remembered between clicks, so it is reset to keep one case from steering
    // the next.
    l.FixasCrescendo = true;
    std::vector<int> vistas;
    for (std::size_t i = 0; i < c.fixas.size(); ++i) {
      l.BitBtn10Click();
      vistas.push_back(l.QWGrid1->FixedCols());
    }
    EXPECT_EQ(vistas, c.fixas) << c.colunas;
  }
}

TEST_F(TListaGui, CtrlKShadesTheOddDataRowsOnly) {
  montar(t);
  gravar(t, 5);
  TLista l;
  abrir(l, t);
  QTest::keyClick(l.QWGrid1, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(l.Zebras);
  std::vector<int> sombreadas;
  for (int r = 0; r <= 5; ++r) {
    // semCor marks a colour the handler has not set, so a changed background means the row was
    // shaded.
    uint32_t texto = QWGrid::semCor, fundo = QWGrid::semCor;
    bool selecao = false;
    std::string s;
    // The handler is called directly, which tests the colour it picks without reading painted
    // pixels. Row 0 is included to show that the heading stays unshaded.
    l.QWGrid1->OnDrawGridCell(r, 0, texto, fundo, selecao, &l.QWDS, s);
    if (fundo != QWGrid::semCor) sombreadas.push_back(r);
  }
  EXPECT_EQ(sombreadas, (std::vector<int>{1, 3, 5}));
}

TEST_F(TListaGui, AnEmptyTableShowsTwoRowsAndATransferTakesNothing) {
  montar(t);
  TLista l;
  abrir(l, t);
  EXPECT_EQ(l.QWGrid1->RowCount(), 2);
  // Return on the blank row closes the form but reports no transfer, so a caller cannot take the
  // blank row for a record.
  QTest::keyClick(l.QWGrid1, Qt::Key_Return);
  EXPECT_FALSE(l.Transferiu);
  EXPECT_FALSE(l.isVisible());
  TLista cheia;
  // The records are written after the first form has closed, because the first half needs the
  // table empty.
  gravar(t, 2);
  abrir(cheia, t);
  cheia.BitBtn(4)->click();
  EXPECT_TRUE(cheia.Transferiu);
}

// A record of SVCFILDE.QD as the shared file layer reads it.
std::string registroFiltro(int codigo, bool apagado, const std::string& nome, const std::string& expr) {
  // The record is 457 bytes: an asterisk at both ends, the deletion flag at 1, the code at 2 to 5
  // with its low byte first, the name from 6 and the expression from 106. Code 5 becomes 05 00 00
  // 00. A name over 100 bytes would run into the expression, and one over 350 bytes there would
  // reach the closing mark.
  std::string r(457, '\0');
  r[0] = '*';
  r[1] = apagado ? 1 : 0;
  for (int i = 0; i < 4; ++i) r[2 + i] = static_cast<char>((codigo >> (8 * i)) & 0xFF);
  r.replace(6, nome.size(), nome);
  r.replace(106, expr.size(), expr);
  r[456] = '*';
  return r;
}

TEST_F(TListaGui, AltFCyclesTheTablesSavedFiltersThenNone) {
  montar(t);
  gravar(t, 3);
  {
    // The inner block closes the stream, so the bytes are on disk before the form looks for
    // filters.
    std::ofstream f(dir.path() / "SVCFILDE.QD", std::ios::binary);
    // Records 2, 3 and 4 each miss on one point: deleted, another second name in the key, and
    // another suffix. That leaves 1 and 5 for the cycle.
    f << registroFiltro(1, false, "TBProdDMTesteFILTRO", "Nome = 'A'")
      << registroFiltro(2, true, "TBProdDMTesteFILTRO", "Nome = 'C'")
      << registroFiltro(3, false, "TBProdDMOutroFILTRO", "Nome = 'C'")
      << registroFiltro(4, false, "TBProdDMTesteDESTAQUE", "Nome = 'C'")
      << registroFiltro(5, false, "TBProdDMTesteFILTRO", "Nome = 'B'");
  }
  TLista l;
  abrir(l, t);
  std::vector<std::string> vistos;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(l.QWGrid1, Qt::Key_F, Qt::AltModifier);
    l.Timer1Timer();
    vistos.push_back(l.QWDS.getFiltrado() ? l.QWDS.getFiltroExpr() : "-");
    EXPECT_EQ(l.Label(6)->text().toStdString(), l.QWDS.getFiltrado() ? l.QWDS.getFiltroExpr() : "");
  }
  // Two filters and the unfiltered state make a cycle of three, so the fourth press is back at the
  // first filter.
  EXPECT_EQ(vistos, (std::vector<std::string>{"Nome = 'A'", "Nome = 'B'", "-", "Nome = 'A'"}));
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(TListaGui, ColumnConfigurationIsKeptPerTableInSvclis) {
  montar(t);
  // The byte offsets used below rest on this record size.
  EXPECT_EQ(TabelaColunasLista().getTamanhoRegistro(), 136);
  // Saved rows are matched by field ID, not by position in the file.
  const int idCidade = t.CamposDef[2].ID();
  {
    TLista l;
    abrir(l, t);
    // Hidden, order 0 and width 77 all differ from what Cidade starts with, so they can be
    // recognised both in the file and after reloading.
    t.CamposDef[2].setConsulta(false).setConsOrdem({0});
    t.CamposDef[2].LarguraColunaLista = 77;
    // The definition was changed directly and not through the grid, so the flag is set by hand for
    // reject() to save the layout.
    l.QWGrid1->LayoutAlterado = true;
    l.reject();
  }
  std::string bytes;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("SVCLIS", 0) == 0 && e.path().extension() == ".QD") {
      std::ifstream f(e.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
  ASSERT_EQ(bytes.size(), 4u * 136u);  // one row per listed field
  // Reads n bytes as an unsigned number, low byte first, starting from the highest. Width bytes 77
  // and 0 give 0 * 256 + 77 = 77.
  auto le = [&](std::size_t r, std::size_t off, int n) {
    int v = 0;
    for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(bytes[r * 136 + off + i]);
    return v;
  };
  bool achou = false;
  for (std::size_t r = 0; r < 4; ++r) {
    // The field ID is at 106, the width at 110, the order at 112 and the listed flag at 114.
    if (le(r, 106, 4) != idCidade) continue;
    achou = true;
    EXPECT_EQ(le(r, 110, 2), 77);
    EXPECT_EQ(le(r, 112, 2), 0);
    EXPECT_EQ(le(r, 114, 1), 0);
  }
  EXPECT_TRUE(achou);
  // A fresh definition takes them back; Cidade's saved order 0 meets
  // Codigo's: the later field takes the lowest order no field holds.
  QWTable de_novo{"TBProd", "DMTeste"};
  montar(de_novo);
  TLista l;
  l.QWDS.SetTabela(&de_novo);
  l.CarregaConf();
  EXPECT_FALSE(de_novo.CamposDef[2].getConsulta());
  EXPECT_EQ(de_novo.CamposDef[2].LarguraColunaLista, 77);
  std::vector<int> ordens;
  for (int i = 0; i < 4; ++i) ordens.push_back(de_novo.CamposDef[i].getConsOrdem().Ordem);
  // The other fields hold 0, 1 and 3, so the lowest free order for Cidade is 2.
  EXPECT_EQ(ordens, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(TListaGui, ARowOfAFieldThatNoLongerExistsIsIgnoredAndKept) {
  montar(t);
  TabelaColunasLista tb;
  {
    QWDataSource s("S");
    s.SetTabela(&tb);
    s.Open(false);
    s.Insert();
    // The key is the table's two names joined, so this row belongs to the table under test and is
    // passed over just for its unknown ID.
    s.SV("Chave", "TBProdDMTeste");
    s.SV("ID", 999);
    s.SV("Tamanho", 5);
    s.SV("Ordem", 1);
    s.SV("Ativo", 0);
    s.Post();
    s.Close();
  }
  {
    TLista l;
    abrir(l, t);
    // The planted row has Ativo 0, so applying it to a wrong field would hide a column here.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.CamposDef[i].getConsulta());
    l.QWGrid1->LayoutAlterado = true;
    l.reject();
  }
  QWDataSource s("S");
  s.SetTabela(&tb);
  s.Open(true);
  EXPECT_EQ(s.CountReg(), 5);  // the old row and one per listed field
  s.First();
  EXPECT_EQ(s.GV("ID").inteiro(), 999);
  EXPECT_EQ(s.GV("Tamanho").inteiro(), 5);
  EXPECT_EQ(s.GV("Ordem").inteiro(), 1);
  s.Close();
}

TEST_F(TListaGui, InformationListsTheTwelveLines) {
  montar(t);
  gravar(t, 2);
  TLista l;
  abrir(l, t);
  const std::string texto = l.TextoInformacoes();
  std::vector<std::string> linhas;
  // Text after the last line break is not collected, so a count of twelve also requires the final
  // line to end in one.
  for (std::size_t p = 0, q; (q = texto.find("\r\n", p)) != std::string::npos; p = q + 2)
    linhas.push_back(texto.substr(p, q - p));
  ASSERT_EQ(linhas.size(), 12u);
  EXPECT_EQ(linhas[0], "-Linha Atual: 1");
  EXPECT_EQ(linhas[2], "-Total de Linhas: 2");
  EXPECT_EQ(linhas[9], "-Quantidade de Registros Ativos: 2");
  EXPECT_EQ(linhas[11], "-Quantidade de Registros Excluidos: 0");
  // The size itself is left open and just the label is compared.
  EXPECT_EQ(linhas[5].rfind("-Tamanho: ", 0), 0u);
}

TEST_F(TListaGui, AOneLineMessageIsCentredInA96PixelWindow) {
  qwvcl::TMensagem m;
  m.Label1->setText("Uma linha");
  m.show();
  QApplication::processEvents();
  EXPECT_EQ(m.height(), 96);
  const QRect tela = m.screen()->geometry();
  EXPECT_EQ(m.x(), (tela.width() - m.width()) / 2);
  // On a screen 600 pixels high this gives (600 - 96 - 25) / 2 = 239, slightly above the true
  // centre.
  EXPECT_EQ(m.y(), (tela.height() - 96 - 25) / 2);
  EXPECT_TRUE(m.Label1->alignment() & Qt::AlignHCenter);
}

TEST_F(TListaGui, TenButtonsShowDistinctPicturesAndTheirHints) {
  montar(t);
  gravar(t, 2);
  TLista l;
  abrir(l, t);
  std::vector<QImage> figuras;
  for (int n = 1; n <= 10; ++n) {
    QPushButton* b = l.BitBtn(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(b->toolTip(), b->property("Hint").toString());
    EXPECT_FALSE(b->toolTip().isEmpty());
    // Button 6 carries a letter in place of a picture, so it skips the icon checks.
    if (n == 6) {
      EXPECT_EQ(b->text(), "S") << "the detail switch shows its state";
      continue;
    }
    ASSERT_FALSE(b->icon().isNull());
    const QImage f = b->icon().pixmap(16, 16).toImage();
    // Comparing with the earlier pictures is enough to cover every pair.
    for (const QImage& outra : figuras) EXPECT_NE(f, outra) << "two buttons share a picture";
    figuras.push_back(f);
  }
}

TEST_F(TListaGui, CaptionsShowNoAmpersandAndValuesStartAfterThem) {
  montar(t);
  gravar(t, 2);
  TLista l;
  abrir(l, t);
  for (auto [legenda, valor] : {std::pair{2, 5}, {3, 6}, {4, 7}}) {
    SCOPED_TRACE(legenda);
    const QLabel* c = l.Label(legenda);
    EXPECT_FALSE(c->text().contains('&'));
    // The end is measured from the text and not from the label's width, since a label can be wider
    // than what it draws.
    const int fim = c->x() + c->fontMetrics().horizontalAdvance(c->text());
    EXPECT_LT(fim, l.Label(valor)->x()) << "the value is drawn over its caption";
  }
  EXPECT_EQ(l.Label(2)->text(), "Ordem:");
  EXPECT_EQ(l.Label(3)->text(), "Filtro:");
}

}  // namespace
