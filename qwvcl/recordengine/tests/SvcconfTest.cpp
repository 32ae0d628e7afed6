// The form layout store on a plain form: first save, restore, the limits of
// what is applied, several keys, and the report request dialog's options.
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/Svcconf.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace cursorteste;

namespace {

// A form held in memory: SetSize, SetPos and SetPosition write to the public fields, so a test
// sees what a load applied by reading them. The screen is fixed at 1024 by 768, and the expected
// limits and centred positions are worked out from that size.
struct Form : QWFormConf {
  std::string nome = "Busca1";
  int tag = 0, altura = 300, largura = 400, top = 10, left = 20;
  bool redimensionavel = true, temParent = false;
  TPosition posicao = poDesigned;
  TFormStyle estilo = fsNormal;
  OpcoesPedeRel pedeRel;
  // Tells options really handed over by a load from fields that merely kept their initial values.
  bool aplicou = false;

  std::string Name() const override { return nome; }
  int Tag() const override { return tag; }
  int Height() const override { return altura; }
  int Width() const override { return largura; }
  int Top() const override { return top; }
  int Left() const override { return left; }
  void SetSize(int a, int l) override { altura = a, largura = l; }
  void SetPos(int t, int l) override { top = t, left = l; }
  bool Redimensionavel() const override { return redimensionavel; }
  TPosition Position() const override { return posicao; }
  void SetPosition(TPosition p) override { posicao = p; }
  TFormStyle FormStyle() const override { return estilo; }
  bool TemParent() const override { return temParent; }
  int ScreenHeight() const override { return 768; }
  int ScreenWidth() const override { return 1024; }
  OpcoesPedeRel LerPedeRel() const override { return pedeRel; }
  void AplicarPedeRel(const OpcoesPedeRel& o) override {
    pedeRel = o;
    aplicou = true;
  }
};

class LayoutForm : public CursorTeste {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 7;
  }
  void TearDown() override {
    // vg outlives the test, and its user number picks the layout file, 7 giving SVCFRM007.QD.
    vg.NumeroUsuario = 0;
    CursorTeste::TearDown();
  }
};

}  // namespace

TEST_F(LayoutForm, SavedGeometryComesBackPerKeyAndUser) {
  Form f;
  f.tag = 5;
  SalvaConfForm(f, "EMPRESAS");
  EXPECT_TRUE(plat::fileExists(arquivo("SVCFRM007.QD")));
  f.top = 100, f.left = 200, f.altura = 500, f.largura = 600;
  SalvaConfForm(f, "EMPRESAS");  // updates the same record
  Form outra;
  outra.top = 1, outra.left = 2;
  SalvaConfForm(outra, "FOLHA");
  EXPECT_EQ(plat::fileSize(arquivo("SVCFRM007.QD")), 2 * 427);  // two records

  Form g;
  // g has tag 0 while the layout was saved from a form with tag 5; the record is expected to be
  // found all the same.
  CarregaConfForm(g, "empresas");  // keys compare folded, as a filter would
  EXPECT_EQ(g.top, 100);
  EXPECT_EQ(g.left, 200);
  EXPECT_EQ(g.altura, 500);
  EXPECT_EQ(g.largura, 600);
  // A key holding an apostrophe is just a key.
  Form h;
  h.top = 3;
  SalvaConfForm(h, "D'Avila");
  Form i;
  CarregaConfigForm(i, "D'Avila");
  EXPECT_EQ(i.top, 3);
}

TEST_F(LayoutForm, WhatIsNotApplied) {
  // A fresh Form has top 10 and height 300, so those expected values mean the saved one was
  // ignored. Position and size are judged separately: a saved height of 800 is dropped while top
  // 50 from the same record is applied. The first row sits right on the limit, 768 - 10 = 758.
  const struct {
    int top, left, altura, largura;
    bool redimensionavel;
    int topEsperado, alturaEsperada;
  } casos[] = {
      {758, 20, 300, 400, true, 10, 300},  // 10 pixels from the bottom
      {-1, 20, 300, 400, true, 10, 300},   // negative
      {50, 20, 800, 400, true, 50, 300},   // taller than the screen
      {50, 20, 500, 400, false, 50, 300},  // fixed border
      {50, 20, 500, 400, true, 50, 500},
  };
  for (const auto& c : casos) {
    Form salvo;
    salvo.top = c.top, salvo.left = c.left, salvo.altura = c.altura, salvo.largura = c.largura;
    // The cases share the key "T", so the load depends on each save replacing the layout of the
    // case before.
    SalvaConfForm(salvo, "T");
    Form f;
    f.redimensionavel = c.redimensionavel;
    CarregaConfForm(f, "T");
    EXPECT_EQ(f.top, c.topEsperado) << c.top;
    EXPECT_EQ(f.altura, c.alturaEsperada) << c.altura;
  }
}

TEST_F(LayoutForm, WithoutARecordAScreenCentredFormIsCentred) {
  Form f;
  f.posicao = poScreenCenter;
  CarregaConfForm(f, "NADA");
  // The position mode must change along with the coordinates: (768 - 300) / 2 = 234 for top and
  // (1024 - 400) / 2 = 312 for left.
  EXPECT_EQ(f.posicao, poDesigned);
  EXPECT_EQ(f.top, (768 - 300) / 2);
  EXPECT_EQ(f.left, (1024 - 400) / 2);
  Form p;
  p.posicao = poScreenCenter;
  p.temParent = true;
  CarregaConfForm(p, "NADA");
  // A form inside a parent is not centred on the screen, which would have given 234.
  EXPECT_EQ(p.top, 0);
  Form d;
  CarregaConfForm(d, "NADA");
  // A form that did not ask for centring keeps its own top when no record exists.
  EXPECT_EQ(d.top, 10);
}

TEST_F(LayoutForm, ReportRequestOptions) {
  // The last three columns are what a load must give, which can differ from what was saved: height
  // 2800 comes back as 2794.
  const struct {
    int modo;
    const char* altura;
    const char* margem;
    int modoLido;
    const char* alturaLida;
    const char* margemLida;
  } casos[] = {
      {1, "2800", "1200", 1, "2794", "0"},
      {3, "3302", "150", 3, "3302", "150"},
      {-1, "0", "0", 0, "0", "0"},  // none checked: nothing stored, read as text mode
  };
  for (const auto& c : casos) {
    Form f;
    f.nome = "PedeRel1";
    f.pedeRel.modo = c.modo;
    f.pedeRel.altura = c.altura;
    f.pedeRel.margemTop = c.margem;
    f.pedeRel.vertical = true;
    f.pedeRel.pdf = 2;
    // Gives each mode its own key, -1 ending in A, 1 in C and 3 in E, so that no case reads
    // options stored by another.
    const std::string chave = std::string("Balancete") + static_cast<char>('B' + c.modo);
    SalvaConfForm(f, chave);
    Form g;
    g.nome = "PedeRel1";
    CarregaConfForm(g, chave);
    ASSERT_TRUE(g.aplicou);
    EXPECT_EQ(g.pedeRel.modo, c.modoLido);
    EXPECT_EQ(g.pedeRel.altura, c.alturaLida);
    EXPECT_EQ(g.pedeRel.margemTop, c.margemLida);
    EXPECT_TRUE(g.pedeRel.vertical);
    EXPECT_FALSE(g.pedeRel.frenteVerso);
    EXPECT_EQ(g.pedeRel.pdf, 2);
  }
}
