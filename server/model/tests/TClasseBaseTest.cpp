/*
 * Checks the generic JSON mapping of model objects, the JSON parser under it and the owning list.
 * A sample class publishes a property table, and the base class walks that table to write, read
 * and clone the object, so table order decides both the key order written and how far a failed
 * read gets. The parser tests cover repeated keys and nesting depth. The list tests count
 * destructor calls to show when elements are freed.
 */
#include "server/model/TClasseBase.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TPropriedades.h"
#include "server/model/TSistema.h"
#include "server/model/tests/TesteJson.h"

namespace {

// A model class with one property of each generic kind, a read-only one, a
// nested model object and the kinds the generic mapping leaves alone.
class TExemplo : public TClasseBase {
 public:
  int32_t fNumero = 0;
  int64_t fGrande = 0;
  double fReal = 0;
  std::string fTexto;
  std::string fSomenteLeitura = "fixo";
  // Published as a tkChar property, which appears in JSON as true or false.
  char fMarca = 0;
  bool fFlag = false;
  std::unique_ptr<TSistema> fSistema;
  // Stays null, to show that a raw object pointer without a target writes no pair.
  TSistema* fNulo = nullptr;

  const TListaPropriedades& propriedades() const override {
    // Built on the first call and then shared by all instances, so the accessors take the object
    // as a parameter instead of capturing one. The order here is the order in the JSON.
    static const TListaPropriedades lista =
        juntar({prop::inteiro<&TExemplo::fNumero>("numero"), prop::inteiro<&TExemplo::fGrande>("grande"),
                prop::real<&TExemplo::fReal>("real"), prop::texto<&TExemplo::fTexto>("texto"),
                prop::somenteLeitura(prop::texto<&TExemplo::fSomenteLeitura>("somenteLeitura")), marca(),
                prop::enumeracao("flag"), prop::objeto<&TExemplo::fSistema>("sistema"),
                prop::objeto<&TExemplo::fNulo>("nulo"), prop::lista("itens")},
               TClasseBase::listaPropriedades());
    return lista;
  }

 private:
  // Builds by hand a property whose char is reached through the integer accessors. The downcasts
  // hold because only TExemplo publishes this entry.
  static TPropriedade marca() {
    TPropriedade p;
    p.nome = "marca";
    p.tipo = tkChar;
    p.lerInteiro = [](const TClasseBase& o) -> int64_t { return static_cast<const TExemplo&>(o).fMarca; };
    p.gravarInteiro = [](TClasseBase& o, int64_t v) { static_cast<TExemplo&>(o).fMarca = static_cast<char>(v); };
    return p;
  }
};

// Holds every key that a read of TExemplo demands, plus a value for the read-only one. The nested
// objects are absent, and reading accepts that.
const char* const jsonCompleto = R"({"numero":1,"grande":2,"real":0.5,"texto":"t","somenteLeitura":"x","marca":true})";

TEST(TClasseBase, EmptyClassWritesEmptyObjectAndReadsAnything) {
  TClasseBase vazio;
  EXPECT_EQ(jsonDe(vazio), "{}");
  vazio.fromJSON(*lerJson(R"({"a":1})"));
  // Even an array in place of an object is accepted when there are no properties to look up.
  vazio.fromJSON(*lerJson("[]"));
}

TEST(TClasseBase, WritesGenericKindsInPropertyOrder) {
  TExemplo e;
  e.fNumero = 7;
  e.fGrande = 5000000000;  // outside 32 bits: written as 0
  e.fReal = 3.14159;
  e.fTexto = "olá \"aspas\"";
  e.fMarca = 1;
  // Set, yet no "flag" key is expected below: enumerations are left out of the generic mapping, as
  // is the "itens" list.
  e.fFlag = true;
  // The lookup ignores case: "dpqw" finds the system whose code is DPQW.
  e.fSistema = getNewSistemaPorSigla("dpqw");
  EXPECT_EQ(jsonDe(e), R"({"numero":7,"grande":0,"real":3.14159,"texto":"olá \"aspas\"","somenteLeitura":"fixo",)"
                       R"("marca":true,"sistema":{"id":10002,"sigla":"DPQW","nome":"DPQW-Folha de Pagamento",)"
                       R"("visivel":true}})");
}

TEST(TClasseBase, FloatsKeepFullPrecision) {
  TExemplo e;
  for (double v : {0.5, 123456.5, 3.14159, 0.1, 1.0 / 3.0, 45678.123456789012, -2.5e-300}) {
    e.fReal = v;
    TExemplo lido;
    e.clonar(lido);
    // Exact equality is intended: the number must be written with enough digits to read back as
    // the same double, even for 1.0 / 3.0.
    EXPECT_EQ(lido.fReal, v) << jsonDe(e);
  }
}

TEST(TClasseBase, ReadsValuesByTheirText) {
  struct Caso {
    const char* valor;
    int32_t numero;
    double real;
    const char* texto;
  };
  // Each value is turned into text first, and each property then converts that text. So 12.0 is no
  // integer and gives 0, 1e2 reaches the string as "100.0", and 3000000000 exceeds 32 bits and
  // gives 0. A decimal comma is accepted, as in "3,25", but not together with a thousands point.
  const Caso casos[] = {
      {"12", 12, 12, "12"},
      {R"("12")", 12, 12, "12"},
      {R"(" 12")", 12, 12, " 12"},
      {R"("12.5")", 0, 12.5, "12.5"},
      {"12.5", 0, 12.5, "12.5"},
      {"12.0", 0, 12, "12.0"},
      {"1e2", 0, 100, "100.0"},
      {"3000000000", 0, 3e9, "3000000000"},
      {"-2147483648", INT32_MIN, -2147483648.0, "-2147483648"},
      {"2147483647", INT32_MAX, 2147483647.0, "2147483647"},
      {R"("abc")", 0, 0, "abc"},
      {R"("10:30:00")", 0, 0, "10:30:00"},
      {R"("3,25")", 0, 3.25, "3,25"},
      {R"("1.000,5")", 0, 0, "1.000,5"},
      {R"("inf")", 0, 0, "inf"},
      {"true", 0, 0, "true"},
      {"null", 0, 0, ""},
      {"[1]", 0, 0, ""},
      {"{}", 0, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    const std::string v = c.valor;
    TExemplo e;
    // The same value goes to three properties. "grande" and "marca" are there because a missing
    // key would stop the read with an exception.
    e.fromJSON(
        *lerJson(R"({"numero":)" + v + R"(,"grande":0,"real":)" + v + R"(,"texto":)" + v + R"(,"marca":false})"));
    EXPECT_EQ(e.fNumero, c.numero);
    EXPECT_EQ(e.fReal, c.real);
    EXPECT_EQ(e.fTexto, c.texto);
  }
}

TEST(TClasseBase, ReadsIndependentlyOfTheProcessLocale) {
  // Qt programs set the process locale from the environment.
  const char* anterior = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the string it returned.
  std::string salvo = anterior ? anterior : "C";
  // Both candidates use a decimal comma. If neither is installed, the locale is unchanged and the
  // test is skipped.
  if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    GTEST_SKIP() << "sem locale com vírgula decimal";
  }
  TExemplo e;
  e.fReal = 2.75;
  const std::string texto = jsonDe(e);
  TExemplo lido;
  lido.fromJSON(*lerJson(texto));
  lido.fromJSON(*lerJson(R"({"numero":0,"grande":0,"real":"0.125","texto":"","marca":false})"));
  // Restored before the checks, so that a failed one does not leave the comma locale to later
  // tests.
  std::setlocale(LC_ALL, salvo.c_str());
  EXPECT_NE(texto.find("\"real\":2.75"), std::string::npos) << texto;
  EXPECT_EQ(lido.fReal, 0.125);
}

TEST(TClasseBase, ReadOnlyPropertyIsNotRead) {
  TExemplo e;
  e.fromJSON(*lerJson(jsonCompleto));
  EXPECT_EQ(e.fSomenteLeitura, "fixo");
  EXPECT_EQ(e.fMarca, 1);
  // Leaving out the read-only key is no error. The text "True" does not count as true, so the mark
  // set by the previous read drops to 0.
  e.fromJSON(*lerJson(R"({"numero":1,"grande":2,"real":0.5,"texto":"t","marca":"True"})"));
  EXPECT_EQ(e.fMarca, 0);
}

TEST(TClasseBase, MissingKeyFailsAfterReadingThePropertiesBeforeIt) {
  TExemplo e;
  e.fTexto = "antigo";
  try {
    // "real" is missing. The properties before it in the table are already stored, while "texto"
    // comes after it and keeps its old value although its key is present. A failed read therefore
    // leaves the object half updated.
    e.fromJSON(*lerJson(R"({"numero":5,"grande":6,"texto":"novo","marca":true})"));
    FAIL() << "esperava erro";
  } catch (const plat::Exception& erro) {
    EXPECT_STREQ(erro.what(), "O objeto JSON não contém a chave \"real\".");
  }
  EXPECT_EQ(e.fNumero, 5);
  EXPECT_EQ(e.fGrande, 6);
  EXPECT_EQ(e.fTexto, "antigo");
}

TEST(TClasseBase, NullNestedObjectWritesNoPairAndUnknownKeysAreIgnored) {
  TExemplo e;
  const std::string texto = jsonDe(e);
  EXPECT_EQ(texto.find("sistema"), std::string::npos);
  EXPECT_EQ(texto.find("nulo"), std::string::npos);
  e.fromJSON(*lerJson(R"({"extra":[1,2],"numero":1,"grande":2,"real":0.5,"texto":"t","marca":1})"));
  EXPECT_EQ(e.fNumero, 1);
}

TEST(TClasseBase, ClonarCopiesThroughJson) {
  TExemplo e;
  e.fromJSON(*lerJson(jsonCompleto));
  TExemplo clone;
  e.clonar(clone);
  EXPECT_EQ(jsonDe(clone), jsonDe(e));
}

TEST(ModeloJson, FirstOfRepeatedKeysWins) {
  struct Caso {
    const char* entrada;
    const char* esperado;
  };
  // Repeats are judged within one object only: in the second case the inner "b" does not hide the
  // outer one. A dropped repeat goes with its whole value, object or not.
  const Caso casos[] = {
      {R"({"a":1,"a":2})", R"({"a":1})"},
      {R"({"a":{"b":1,"b":2},"a":3,"b":4})", R"({"a":{"b":1},"b":4})"},
      {R"({"a":1,"a":{"x":1,"x":2},"c":[{"k":1,"k":2},{"k":3}]})", R"({"a":1,"c":[{"k":1},{"k":3}]})"},
      {R"([{"a":1},{"a":2,"a":3}])", R"([{"a":1},{"a":2}])"},
      {R"({"o":{"a":1},"p":{"a":2,"a":5}})", R"({"o":{"a":1},"p":{"a":2}})"},
  };
  for (const Caso& c : casos) {
    auto json = mjson::parse(c.entrada);
    ASSERT_TRUE(json) << c.entrada;
    EXPECT_EQ(mjson::texto(*json), c.esperado);
  }
  EXPECT_FALSE(mjson::parse("{\"a\":"));
  // Nesting has a limit: 200 levels parse, while 100000 are refused with an empty result.
  EXPECT_TRUE(mjson::parse(std::string(200, '[') + std::string(200, ']')));
  EXPECT_FALSE(mjson::parse(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_FALSE(mjson::parse("texto"));
}

TEST(ModeloJson, RepeatedKeyReadsTheFirstIntoAModel) {
  TExemplo e;
  e.fromJSON(*lerJson(R"({"numero":1,"numero":2,"grande":0,"real":0,"texto":"a","texto":"b","marca":0})"));
  EXPECT_EQ(e.fNumero, 1);
  EXPECT_EQ(e.fTexto, "a");
}

// Adds one to an outside counter when destroyed; the counter must outlive every instance.
struct Contado {
  explicit Contado(int* liberados) : liberados(liberados) {}
  ~Contado() { ++*liberados; }
  int* liberados;
};

TEST(TListaGenerica, OwnsAndFreesItsElements) {
  int liberados = 0;
  {
    TListaGenerica<Contado> lista;
    EXPECT_EQ(lista.add(std::make_unique<Contado>(&liberados)), 0);
    Contado* segundo = lista.get(lista.add(std::make_unique<Contado>(&liberados)));
    lista.add(std::make_unique<Contado>(&liberados));
    lista.add(nullptr);
    EXPECT_EQ(lista.count(), 4);
    // Removing the first of four entries frees it and moves the rest down: the second is now at 0,
    // the null one at 2, and index 3 is out of range.
    lista.remove(0);
    EXPECT_EQ(liberados, 1);
    EXPECT_EQ(lista.get(0), segundo);
    EXPECT_EQ(lista.get(2), nullptr);
    EXPECT_THROW(lista.get(3), plat::Exception);
    EXPECT_THROW(lista.get(-1), plat::Exception);
    EXPECT_THROW(lista.remove(3), plat::Exception);
    EXPECT_EQ(lista.count(), 3);
  }
  // One was freed by remove and two by the list's destructor; the null entry adds nothing.
  EXPECT_EQ(liberados, 3);
  TListaGenerica<Contado> vazia;
  vazia.clear();
  EXPECT_EQ(vazia.count(), 0);
}

TEST(TListaGenerica, MovingHandsTheElementsOverAndFreesTheOldOnes) {
  int liberados = 0;
  TListaGenerica<Contado> destino;
  destino.add(std::make_unique<Contado>(&liberados));
  TListaGenerica<Contado> origem;
  Contado* movido = origem.get(origem.add(std::make_unique<Contado>(&liberados)));
  // The assignment frees what the target held and takes over the pointers, so the moved element
  // keeps its address and is not destroyed.
  destino = std::move(origem);
  EXPECT_EQ(liberados, 1);  // the element destino held before
  ASSERT_EQ(destino.count(), 1);
  EXPECT_EQ(destino.get(0), movido);
  EXPECT_EQ(origem.count(), 0);  // NOLINT(bugprone-use-after-move): left empty on purpose
  TListaGenerica<Contado> construido(std::move(destino));
  EXPECT_EQ(construido.get(0), movido);
  EXPECT_EQ(destino.count(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(liberados, 1);
}

TEST(TClasseBase, KindsMapToTheirJsonClass) {
  EXPECT_EQ(getJSONValueByType(tkUString), tjString);
  EXPECT_EQ(getJSONValueByType(tkWChar), tjString);
  EXPECT_EQ(getJSONValueByType(tkLista), tjArray);
  // Records share the array class with lists. Kinds without a JSON counterpart, such as variants
  // and sets, fall to tjNULL.
  EXPECT_EQ(getJSONValueByType(tkRecord), tjArray);
  EXPECT_EQ(getJSONValueByType(tkPointer), tjObject);
  EXPECT_EQ(getJSONValueByType(tkChar), tjBool);
  EXPECT_EQ(getJSONValueByType(tkInt64), tjInteger);
  EXPECT_EQ(getJSONValueByType(tkEnumeration), tjEnum);
  EXPECT_EQ(getJSONValueByType(tkVariant), tjNULL);
  EXPECT_EQ(getJSONValueByType(tkSet), tjNULL);
}

}  // namespace
