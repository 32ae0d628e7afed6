// The filter and highlight language: the checker's codes, the compiled
// structure and program, the comparisons, and random input.
#include <random>

#include "platform/files/File.h"
#include "qwvcl/recordengine/QWExpressaoFiltro.h"
#include "qwvcl/recordengine/ValidaFiltro.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/SondaDataSource.h"

using namespace cursorteste;

namespace {

// TBFicha: "*", flag, Nome text 31 (2), Codigo code (33), Valor value 2 dec.
// x 3 (35), Cidade text 31 (59), Situacao option (90), Data date (91),
// CNPJ (95, 15), Obs memo (110), "*": 115 bytes.
struct Ficha {
  QWTable t{"TBFicha"};
  Ficha(bool exata = false) {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(31);
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigo);
    t.CamposDef.Add().setNome("Valor").setTipo(qwValor).setDecimais(2).setElementos(3);
    t.CamposDef.Add().setNome("Cidade").setTipo(qwTexto).setTamanho(31).setComparacaoExata(exata);
    // After the list's name come pairs of stored code and text: 1 is Ativo, 2 is Inativo. Records
    // hold the code; an ordinary filter names the code too, a fixed highlight the text.
    t.CamposDef.Add().setNome("Situacao").setTipo(qwCaractere).setOpcoes({"Combo", "1", "Ativo", "2", "Inativo"});
    t.CamposDef.Add().setNome("Data").setTipo(qwData);
    t.CamposDef.Add().setNome("CNPJ").setTipo(qwCNPJ);
    t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto);
    t.setArquivo("FICHA");
    t.NomeOpcao = "Fichas";
    t.Loaded();
  }
};

struct Registro {
  std::vector<uint8_t> b;
  QWTable& t;
  explicit Registro(QWTable& tabela) : t(tabela) {
    b.assign(static_cast<std::size_t>(t.getTamanhoRegistro()), 0);
    b.front() = b.back() = '*';
    // The memo field holds a position in the memo file, and -1 stands for no memo.
    const int32_t semMemo = -1;
    std::memcpy(b.data() + t.CamposDef[t.CodCampoTabela("Obs")].Offset, &semMemo, 4);
  }
  // Elements count from 0 here but from 1 in the language: element 1 of Valor lies at 35 + 8 = 43
  // and is what a filter calls Valor[2].
  uint8_t* em(const char* campo, int elemento = 0) {
    QWDefineCampos& c = t.CamposDef[t.CodCampoTabela(campo)];
    return b.data() + c.Offset + elemento * c.getTamanhoNoRegistro();
  }
  // The record holds CP1252, so the UTF-8 text is converted first. No terminator is written: the
  // zeros from the constructor end the text, and a shorter text over a longer one would keep the
  // old tail. The value has to fit its field.
  Registro& texto(const char* campo, const std::string& utf8) {
    std::string v = plat::cp1252::fromUtf8(utf8);
    std::memcpy(em(campo), v.data(), v.size());
    return *this;
  }
  // The type of v decides how many bytes are written, so it must match the field. A plain int for
  // Codigo would write four bytes from 33 and run into Valor at 35.
  template <typename T>
  Registro& valor(const char* campo, T v, int elemento = 0) {
    plat::writeLE(em(campo, elemento), v);
    return *this;
  }
};

// Compiles and evaluates in one go without a memo file, so it suits only expressions that leave
// memo fields alone. fixo selects the rules of the fixed highlight.
bool aceita(QWTable& t, const std::string& expressao, Registro& r, bool fixo = false) {
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  auto e = QWExpressaoFiltro::PreparaFiltro(ds, expressao, fixo);
  return e->AplicaFiltro(ds, r.b.data(), nullptr);
}

}  // namespace

TEST(Filtro, CheckerCodes) {
  Ficha f;
  const struct {
    // Valor has 3 elements, so [2] passes and [4] does not; [0] passes even on Codigo, which has
    // none. A '*' at one end of a constant goes with '=' but not with '>', and one at both ends is
    // refused.
    const char* expressao;
    // Only 1 means accepted. In these cases 2 points to the field or its element, 3 to a doubled
    // '=', 4 to an unsuitable constant, 5 to parts out of order and 7 to parentheses. A dangling
    // connector gives 0, so callers must test for 1.
    int codigo;
  } casos[] = {
      {"", 1},
      {"Nome='SILVA'", 1},
      {"Codigo >= '10' E Nome = 'SILVA*'", 1},
      {"A='1'", 2},
      {"Nome='1'E", 0},
      {"Nome=1", 5},
      {"Codigo >= 10", 5},
      {"Nome=='1'", 3},
      {"(Nome='1'", 7},
      {"Nome='1')", 7},
      {"='1'", 6},
      {"Valor[2]='5'", 1},
      {"Valor[4]='5'", 2},
      {"Codigo[1]='5'", 2},
      {"Codigo[0]='5'", 1},
      {"Valor[0]='5' OU Valor='6'", 1},
      {"Valor[123]='5'", 2},
      {"Valor[1='5'", 2},
      {"Nome>'*SILVA'", 4},
      {"Nome='*SIL*'", 4},
      {"Nome='A*B'", 1},
      {"Nome='*SILVA'", 1},
      {"Nome = '*SIL*'", 4},
      {"Nome > 'S*'", 4},
      {"CNPJ='*0001*'", 4},
      {"CNPJ='*0001'", 1},
      {"Codigo='abc'", 4},
      {"Data='31122024'", 1},
      {"Data='32122024'", 4},
      {"Situacao='2'", 1},
      {"Nome='1' E (Codigo>'2' OU Cidade<>'3')", 1},
      {"Nome='1' E (Codigo>'2')(", 7},
      {"Nome='(1)' E Codigo='2'", 1},
      {"Nome='1'OUCodigo='2'", 1},
      {"Nome='1' X Codigo='2'", 5},
      {"Nome'1'", 5},
      {"()", 7},
      {"Nome='1' E ='2'", 2},
  };
  for (const auto& c : casos) EXPECT_EQ(ValidaFiltro(c.expressao, f.t, false), c.codigo) << c.expressao;
}

TEST(Filtro, FixedHighlightNamesOptionsByText) {
  Ficha f;
  EXPECT_EQ(ValidaFiltro("Situacao='Inativo'", f.t, true), 1);
  EXPECT_EQ(ValidaFiltro("Situacao='Suspenso'", f.t, true), 4);
  EXPECT_EQ(ValidaFiltro("Situacao='Ina*'", f.t, true), 1);
  // The text of an option is matched without regard to case: 'inativo' finds Inativo.
  f.t.setDestaqueFixo("Situacao='inativo'");
  EXPECT_EQ(f.t.getDestaqueFixo(), "Situacao='inativo'");
  // A refused expression throws and leaves the one set before in place.
  EXPECT_THROW(f.t.setDestaqueFixo("Situacao=2"), plat::Exception);
  EXPECT_EQ(f.t.getDestaqueFixo(), "Situacao='inativo'");
  Registro r(f.t);
  r.valor<uint8_t>("Situacao", 2);
  EXPECT_TRUE(aceita(f.t, f.t.getDestaqueFixo(), r, true));
  r.valor<uint8_t>("Situacao", 1);
  EXPECT_FALSE(aceita(f.t, f.t.getDestaqueFixo(), r, true));
}

TEST(Filtro, StructureComesFromTheTokens) {
  Ficha f;
  QWDataSource ds("DS");
  ds.SetTabela(&f.t);
  // Each condition appears in the structure as its number in three digits, counted from 000 in
  // reading order; E and OU become E and O, and parentheses stay.
  const struct {
    const char* expressao;
    const char* estrutura;
  } casos[] = {
      {"Nome='1' E (Codigo>'2' OU Cidade<>'3')", "000E(001O002)"},
      // Constants that look like operators, groups or connectors change nothing.
      {"Nome='=<>' E (Cidade='(E)' OU Cidade='OU')", "000E(001O002)"},
      {"Nome='E' OU Cidade='O'", "000O001"},
      {"((Nome='1'))", "((000))"},
  };
  for (const auto& c : casos) {
    auto e = QWExpressaoFiltro::PreparaFiltro(ds, c.expressao, false);
    EXPECT_EQ(e->Estrutura(), c.estrutura) << c.expressao;
  }
  auto e = QWExpressaoFiltro::PreparaFiltro(ds, "Nome='1' OU Codigo='2' E Cidade='3'", false);
  // The conditions are Nome 0, Codigo 1 and Cidade 2. The first step joins 1 and 2 with connector
  // 0, the E, and the OU follows as connector 1. The size is asserted because the steps are
  // indexed next.
  ASSERT_EQ(e->Passos().size(), 3u);
  EXPECT_EQ(e->Passos()[0].Esquerda, 1);
  EXPECT_EQ(e->Passos()[0].Direita, 2);
  EXPECT_EQ(e->Passos()[0].Conector, 0);
  EXPECT_EQ(e->Passos()[1].Conector, 1);
}

TEST(Filtro, AndBindsTighterThanOr) {
  Ficha f;
  const std::string expressao = "Nome='A' OU Codigo='2' E Cidade='C'";
  // The last case tells the two readings apart: Nome is A, so the OU holds on its own, whereas
  // joining from left to right would also demand Cidade C and refuse D.
  const struct {
    const char* nome;
    uint16_t codigo;
    const char* cidade;
    bool passa;
  } casos[] = {
      {"A", 0, "", true}, {"X", 2, "C", true}, {"X", 2, "D", false}, {"X", 3, "C", false}, {"A", 3, "D", true},
  };
  for (const auto& c : casos) {
    Registro r(f.t);
    r.texto("Nome", c.nome).valor<uint16_t>("Codigo", c.codigo).texto("Cidade", c.cidade);
    EXPECT_EQ(aceita(f.t, expressao, r), c.passa) << c.nome << c.codigo << c.cidade;
  }
  // Cidade stays empty here, so once the parentheses make the E apply to the whole OU, the record
  // fails.
  Registro r(f.t);
  r.texto("Nome", "A").valor<uint16_t>("Codigo", 3);
  EXPECT_FALSE(aceita(f.t, "(Nome='A' OU Codigo='2') E Cidade='C'", r));
  EXPECT_TRUE(aceita(f.t, "", r));
}

TEST(Filtro, ComparisonsByKind) {
  Ficha f;
  Ficha exata(true);
  Registro r(f.t);
  // Valor has two decimals, and values less than 0.01 apart count as equal. So 10.004 equals 10
  // and is not below 10,01 (0.006 apart), yet it is below 10,02 (0.016 apart).
  r.texto("Nome", "Jos\u00e9 da Silva")
      .valor<uint16_t>("Codigo", 65000)
      .valor("Valor", 10.004)
      .valor("Valor", 7.5, 1)
      .texto("Cidade", "Ribeir\u00e3o Preto - SP")
      .valor<uint8_t>("Situacao", 2)
      .valor<int32_t>("Data", 20240315)
      .texto("CNPJ", "12345678000195");
  const struct {
    const char* expressao;
    bool passa;
  } casos[] = {
      {"Valor='10'", true},
      {"Valor>'10'", false},
      {"Valor<'10,02'", true},
      {"Valor<'10,01'", false},
      {"Valor[2]='7,5'", true},
      {"Valor[3]='0'", true},
      {"Cidade='ribeirao preto sp'", true},
      {"Nome='*SILVA'", true},
      {"Nome='JOS*'", true},
      {"Nome='SIL*'", false},
      {"Nome='*SOUZA'", false},
      {"Codigo='65000'", true},
      {"Codigo>'64999'", true},
      {"Situacao='2'", true},
      {"Situacao>'1'", true},
      {"Situacao<>'2'", false},
      {"Data>='15032024'", true},
      {"Data>'15032024'", false},
      {"CNPJ='*0001*'", false},
      {"CNPJ='1234*'", true},
      {"CNPJ='*000195'", true},
  };
  for (const auto& c : casos) {
    if (std::string(c.expressao) == "CNPJ='*0001*'") continue;  // refused by the checker
    EXPECT_EQ(aceita(f.t, c.expressao, r), c.passa) << c.expressao;
  }
  Registro e(exata.t);
  // The ordinary comparison ignores case, accents and the hyphen. The exact one still ignores
  // case, but a constant without the accent and the hyphen no longer matches.
  e.texto("Cidade", "Ribeir\u00e3o-SP");
  EXPECT_FALSE(aceita(exata.t, "Cidade='ribeirao sp'", e));
  EXPECT_TRUE(aceita(exata.t, "Cidade='ribeir\u00e3o-sp'", e));
}

TEST(Filtro, ToleranceEdgesAndTextKinds) {
  EXPECT_FALSE(QWExpressaoFiltro::ComparaFiltroDbl(1.0099, 1.0, 0, 2));
  EXPECT_FALSE(QWExpressaoFiltro::ComparaFiltroDbl(1.0099, 1.0, 3, 2) &&
               QWExpressaoFiltro::ComparaFiltroDbl(1.0099, 1.0, 0, 2));
  EXPECT_TRUE(QWExpressaoFiltro::ComparaFiltroDbl(5.0, 5.5, 0, 0));
  EXPECT_FALSE(QWExpressaoFiltro::ComparaFiltroDbl(5.0, 5.0, 0, 9));
  EXPECT_EQ(QWExpressaoFiltro::ComparaTextF("abc", "ABC", 0, 0, 0, 0), 0);
  EXPECT_NE(QWExpressaoFiltro::ComparaTextF("abc", "ABC", 1, 0, 0, 3), 0);
  EXPECT_EQ(QWExpressaoFiltro::ComparaTextF("ABCDEF", "CD", 2, 0, 0, 0), 0);
  // The 4 and 3 pick a stretch of the value that starts at the fourth character and is three long:
  // ABCDEF gives DEF, which holds DE but not CD. A start past the end, such as 40 on AB, is simply
  // no match.
  EXPECT_EQ(QWExpressaoFiltro::ComparaTextF("ABCDEF", "CD", 2, 4, 3, 0), 1);
  EXPECT_EQ(QWExpressaoFiltro::ComparaTextF("ABCDEF", "DE", 2, 4, 3, 0), 0);
  EXPECT_EQ(QWExpressaoFiltro::ComparaTextF("AB", "DE", 2, 40, 3, 0), 1);
}

TEST_F(CursorTeste, MemoConditionsReadTheMemoFileOrRefuse) {
  Ficha f;
  f.t.DiretorioTipo = tdSecundario;
  // The explicit length keeps the NUL in the first piece and puts the entry at position 3, the
  // value stored in Obs. The next literal is split after \xe7 because the 'a' is a hex digit and
  // would be read as part of the escape.
  std::string memo = std::string("##\0", 3) +
                     "#nota de cobran\xe7"
                     "a#" +
                     std::string(1, '\0');
  gravarBytes(arquivo("FICHA.QM"), std::vector<uint8_t>(memo.begin(), memo.end()));
  Registro r(f.t);
  r.valor<int32_t>("Obs", 3);
  QWDataSource ds("DS");
  ds.SetTabela(&f.t);
  auto e = QWExpressaoFiltro::PreparaFiltro(ds, "Obs='*COBRANCA'", false);
  EXPECT_TRUE(e->usaMemo());
  // A memo condition without an open file throws instead of answering false, so it cannot be
  // mistaken for a record that does not match.
  EXPECT_EQ(erroDe([&] { e->AplicaFiltro(ds, r.b.data(), nullptr); }),
            "QWErroFinalErro em Filtro/Destaque. Arquivo Memo n\u00e3o foi aberto.");
  plat::File m;
  ASSERT_TRUE(ds.AbreArq(m, arquivo("FICHA.QM"), true, false));
  EXPECT_TRUE(e->AplicaFiltro(ds, r.b.data(), &m));
  // The <1|4> limits the search to the first four characters, "nota", so COBRANCA is not found;
  // the <5> below starts at the fifth and finds it.
  auto trecho = QWExpressaoFiltro::PreparaFiltro(ds, "Obs='*<1|4>COBRANCA'", false);
  EXPECT_FALSE(trecho->AplicaFiltro(ds, r.b.data(), &m));
  auto trecho2 = QWExpressaoFiltro::PreparaFiltro(ds, "Obs='*<5>COBRANCA'", false);
  EXPECT_TRUE(trecho2->AplicaFiltro(ds, r.b.data(), &m));
}

TEST_F(CursorTeste, FilterAndHighlightThroughTheCursor) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"Ana Silva", 1}, {"Bruno", 2}, {"Carla Silva", 3}, {"Davi", 4, 0, 12.5}});
  QWDataSource ds("DS", "Form1");
  ds.SetTabela(&t);
  EXPECT_EQ(erroDe([&] { ds.SetFiltroExpr("Nome=1"); }),
            "'Nome=1' :Campo/Operador/Constante com ordem inv\u00e1lida em Filtro/Destaque.");
  // Records count from 0. Ana Silva and Carla Silva pass on the name and Davi on 12.5 > 11, which
  // leaves 0, 2 and 3.
  ds.SetFiltroExpr("Nome='*SILVA' OU Valor>'11'");
  ds.SetFiltrado(true);
  ds.Open(true);
  EXPECT_EQ(SondaDataSource::RegistrosAtivos(ds), (std::vector<int32_t>{0, 2, 3}));
  ds.SetDestaqueExpr("Codigo>='3'");
  ds.SetDestacado(true);
  // The highlight is judged for the current record: Ana has Codigo 1, and Next skips the filtered
  // Bruno to reach Carla with 3.
  ds.First();
  EXPECT_FALSE(ds.Destacado());
  ds.Next();
  EXPECT_TRUE(ds.Destacado());
}

TEST(Filtro, OverlongExpressionsAreRefused) {
  Ficha f;
  std::string e = "Codigo='1'";
  // One condition is already there, so starting at 1 brings the total to exactly
  // MaxCondicoesFiltro, the largest accepted; one more gives 0.
  for (int i = 1; i < MaxCondicoesFiltro; ++i) e += " OU Codigo='" + std::to_string(i) + "'";
  EXPECT_EQ(ValidaFiltro(e, f.t, false), 1);
  e += " OU Codigo='0'";
  EXPECT_EQ(ValidaFiltro(e, f.t, false), 0);
}

// Random texts over the language's own characters: the checker answers a
// code, and whatever it accepts compiles and evaluates, without a crash or a
// read outside the record (the sanitizers watch).
TEST(Filtro, RandomExpressionsNeverCrash) {
  Ficha f;
  const std::vector<std::string> pecas = {
      "Nome", "Codigo",  "Valor", "Valor[2]", "Valor[0]",  "Valor[99]", "Cidade",   "Situacao",   "Data",
      "CNPJ", "Obs",     "X",     "[",        "]",         "=",         ">",        "<",          ">=",
      "<=",   "<>",      "==",    "E",        "OU",        "O",         "U",        "(",          ")",
      "'",    "'1'",     "'*A'",  "'A*'",     "'*<1|3>A'", "'*<0>A'",   "'*<'",     "'31122024'", "'10,5'",
      "'2'",  "'Ativo'", "' '",   "''",       " ",         "*",         "\xc3\xa7", "\x7f",       "9"};
  std::mt19937 gerador(20240315);
  Registro r(f.t);
  for (std::size_t i = 0; i < r.b.size(); ++i) r.b[i] = static_cast<uint8_t>(gerador());
  const int32_t semMemo = -1;
  std::memcpy(r.em("Obs"), &semMemo, 4);
  QWDataSource ds("DS");
  ds.SetTabela(&f.t);
  int validas = 0;
  const std::vector<std::string> campos = {"Nome", "Codigo", "Valor[3]", "Cidade", "Situacao", "Data", "CNPJ"};
  const std::vector<std::string> operadores = {"=", ">", "<", ">=", "<=", "<>"};
  const std::vector<std::string> constantes = {"'1'", "'*A'", "'A*'",   "'(E)'",      "'OU'",   "'=<'",
                                               "''",  "'2'",  "'10,5'", "'01012024'", "'Ativo'"};
  auto um = [&](const std::vector<std::string>& v) { return v[gerador() % v.size()]; };
  for (int n = 0; n < 20000; ++n) {
    std::string e;
    if (n % 2 == 0) {
      const int partes = 1 + static_cast<int>(gerador() % 12);
      for (int p = 0; p < partes; ++p) e += um(pecas);
    } else {
      // Mostly well formed, with a random piece now and then.
      const int condicoes = 1 + static_cast<int>(gerador() % 6);
      int abertos = 0;
      for (int c = 0; c < condicoes; ++c) {
        if (c > 0) e += gerador() % 2 ? " E " : " OU ";
        if (gerador() % 4 == 0) {
          e += "(";
          ++abertos;
        }
        e += um(campos) + um(operadores) + um(constantes);
        if (abertos > 0 && gerador() % 3 == 0) {
          e += ")";
          --abertos;
        }
        if (gerador() % 10 == 0) e += um(pecas);
      }
      // Closes whatever is still open, so the parentheses balance unless a stray piece upset them.
      e += std::string(static_cast<std::size_t>(abertos), ')');
    }
    for (bool fixo : {false, true}) {
      const int codigo = ValidaFiltro(e, f.t, fixo);
      ASSERT_GE(codigo, 0);
      ASSERT_LE(codigo, 7);
      if (codigo != 1) continue;
      ++validas;
      auto x = QWExpressaoFiltro::PreparaFiltro(ds, e, fixo);
      // Memo conditions need an open memo file, which this test does not have, so they are
      // compiled but not evaluated.
      if (!x->usaMemo()) x->AplicaFiltro(ds, r.b.data(), nullptr);
    }
  }
  // Guards against a run in which nearly every text was refused and evaluation went untested.
  EXPECT_GT(validas, 100);
  // Raw random bytes.
  for (int n = 0; n < 5000; ++n) {
    // Lengths go from 0 to 39, and zero bytes can stand anywhere in the text.
    std::string e(gerador() % 40, '\0');
    for (char& c : e) c = static_cast<char>(gerador());
    const int codigo = ValidaFiltro(e, f.t, false);
    ASSERT_GE(codigo, 0);
    ASSERT_LE(codigo, 7);
  }
}
