// The calculator's keys, tapes and memory file, without its window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/CalculadoraFita.h"

namespace {

// Right-aligns a tape line in 25 columns. The text must not be longer than 25 characters, as the
// unsigned subtraction would wrap to a huge count.
std::string em25(const std::string& s) { return std::string(25 - s.size(), ' ') + s; }

class Calculadora : public ::testing::Test {
 protected:
  void SetUp() override {
    // Acumulador and CasasDecimais live outside the calculator object, so a value left by one test
    // would carry into the next; they are reset both here and in TearDown.
    Acumulador = 0;
    CasasDecimais = -1;
    plat::ui::setBeepHandler([this] { ++bips; });
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    calc.iniciar(std::string());
  }
  void TearDown() override {
    plat::ui::setBeepHandler({});
    plat::ui::setMessageHandler({});
    CasasDecimais = -1;
    Acumulador = 0;
  }
  void teclar(const std::string& teclas) {
    for (char k : teclas) calc.tecla(k);
  }
  CalculadoraFita calc;
  int bips = 0;
  std::vector<std::string> mensagens;
};

}  // namespace

TEST_F(Calculadora, KeysPrintTheTapeAndTheTotal) {
  struct Caso {
    const char* teclas;
    std::vector<std::string> fita;  // the short tape's last lines
    const char* total;
  };
  // An entry counts only once an operator takes it: in "2+3=" the total is still 2, while "2+3+="
  // gives 5. A percentage takes the second number as the rate, so "200%5=" is 200 * 5 / 100 = 10.
  const Caso casos[] = {
      {"2+3+=", {"2 + ", "3 + ", "5,00 = "}, "5,00"},
      {"2+3=", {"2 + ", "2,00 = "}, "2,00"},  // the 3 was never added
      {"3*4=", {"3 * ", "4   ", "12,00 = "}, "12,00"},
      {"2+3*4=", {"3 * ", "4   ", "12,00 = "}, "12,00"},  // the entry before * replaces the sum
      {"2+3+*4=", {"5,00 * ", "4   ", "20,00 = "}, "20,00"},
      {"200%5=", {"200 % ", "5   ", "10,00 = "}, "10,00"},
      {"1/0=", {"1 / ", "   ", "1,00 = "}, "1,00"},  // nothing divides by zero
      {"7\r", {}, "0,00"},                           // Enter is '='
      {"1,5+0,25+=", {"1,5 + ", "0,25 + ", "1,75 = "}, "1,75"},
  };
  for (const Caso& k : casos) {
    // SetUp runs once for the whole table, so the total of the case before is cleared by hand.
    Acumulador = 0;
    calc.iniciar(std::string());
    teclar(k.teclas);
    std::vector<std::string> esperada;
    for (const std::string& l : k.fita) esperada.push_back(em25(l));
    const auto& fita = calc.fitaCurta();
    // Stops the test before the iterator arithmetic below could reach in front of the tape's
    // beginning.
    ASSERT_GE(fita.size(), esperada.size()) << k.teclas;
    EXPECT_EQ(std::vector<std::string>(fita.end() - static_cast<std::ptrdiff_t>(esperada.size()), fita.end()), esperada)
        << k.teclas;
    EXPECT_EQ(calc.Label2(), k.total) << k.teclas;
    EXPECT_EQ(calc.OperacaoPendente(), 0) << k.teclas;
  }
  EXPECT_EQ(bips, 0);
}

TEST_F(Calculadora, EntryAsShownAndTheKeysItRefuses) {
  struct Caso {
    const char* teclas;
    const char* visor;
    int bips;
  };
  // A refused key beeps once and leaves the entry as it was: the second comma of "1,," changes
  // nothing. Thousands are grouped once the entry has a decimal part, so "1234" stays plain and
  // "1234,5" becomes "1.234,5".
  const Caso casos[] = {
      {"1234,5", "1.234,5", 0},
      {"1234", "1234", 0},
      {",", "0,", 0},
      {"0", "", 0},      // no leading zero
      {"1,,", "1,", 1},  // a second point
      {"123456789012345", "123456789012345", 0},
      {"1234567890123456", "123456789012345", 1},  // a 16th character
      {"1,1234567", "1,123456", 1},                // a 7th decimal
      {"12.\b", "1", 0},                           // the point goes with the digit before it
      {"1,5\b", "1", 0},
      {"12C", "", 0},
  };
  for (const Caso& k : casos) {
    calc.iniciar(std::string());
    bips = 0;
    teclar(k.teclas);
    EXPECT_EQ(calc.Label1(), k.visor) << k.teclas;
    EXPECT_EQ(bips, k.bips) << k.teclas;
  }
}

TEST_F(Calculadora, FixedDecimalsRoundTheAccumulatorItself) {
  CasasDecimais = 2;
  teclar("10/3=");
  EXPECT_EQ(calc.Label2(), "3,33");
  // With two decimals the stored value itself is 3.33, not 3.3333 shown short, so later sums
  // continue from the rounded number.
  EXPECT_EQ(Acumulador, 3.33);
  CasasDecimais = -1;
  Acumulador = 0;
  teclar("10/3=");
  EXPECT_EQ(calc.Label2(), "3,333333");
  // The cycle starts from the -1 set above, goes through 0 to 4 and returns to -1, the setting
  // without fixed decimals.
  const std::pair<int, const char*> ciclo[] = {{0, "0"},     {1, "0,x"},    {2, "0,xx"},
                                               {3, "0,xxx"}, {4, "0,xxxx"}, {-1, "0,n"}};
  for (const auto& [casas, legenda] : ciclo) {
    CalculadoraFita::ciclarDecimais();
    EXPECT_EQ(CasasDecimais, casas);
    EXPECT_EQ(CalculadoraFita::legendaDecimais(), legenda);
  }
}

TEST_F(Calculadora, OverflowEmptiesTheShortTapeAndMarksTheMemory) {
  // The first + is accepted; the second would bring the sum to 100000000000 and overflows. Had the
  // first one overflowed, the 1 typed after it would be left in the accumulator instead of 0.
  teclar("99999999999+1+");
  ASSERT_EQ(mensagens, std::vector<std::string>{"Estourou Capacidade da Calculadora."});
  EXPECT_TRUE(calc.fitaCurta().empty());
  EXPECT_EQ(Acumulador, 0);
  const auto& m = calc.fitaMemoria();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], ">> OverFlow <<");
  EXPECT_EQ(m.back(), "");
  EXPECT_EQ(calc.Label2(), "0,00");
}

TEST_F(Calculadora, PreloadFromAValueEdit) {
  calc.preCarregar(150, '-');
  EXPECT_EQ(calc.fitaCurta().back(), em25("150 - "));
  // The memory tape's line is the same text in 22 columns, three fewer than on the short tape.
  EXPECT_EQ(calc.fitaMemoria().back(), em25("150 - ").substr(3));
  EXPECT_EQ(calc.Label2(), "-150,00");
  EXPECT_EQ(calc.OperacaoPendente(), '-');
  // Each operator key applies to the entry typed before it, so + adds 50 to -150 although '-' was
  // pending.
  teclar("50+");
  EXPECT_EQ(Acumulador, -100);
  EXPECT_EQ(textoGeralReal(2.5), "2,5");
  EXPECT_EQ(textoGeralReal(0.1), "0,1");
  EXPECT_EQ(textoGeralReal(100000000000.0), "100000000000");
}

TEST_F(Calculadora, MemoryTapeFileKeepsTheLastThousandLines) {
  vorn_test::TempDir dir;
  const std::string arquivo = dir / "__MCAL3.QD";
  calc.iniciar(arquivo);
  // One line more than the tape keeps: the oldest is dropped, yet its 1 still counts in the total
  // of 1.001,00 checked below.
  for (int i = 0; i < 1001; ++i) teclar("1+");
  const auto& m = calc.fitaMemoria();
  ASSERT_EQ(m.size(), 1000u);
  std::string esperado;
  for (const std::string& l : m) esperado += l + "\r\n";
  // Binary mode keeps the "\r\n" pairs as stored. The file is read while calc is still alive, so
  // its content cannot depend on a write at destruction.
  std::ifstream f(arquivo, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), esperado);

  // Opened again, the tape comes back and the total is printed on the short tape.
  CalculadoraFita outra;
  outra.iniciar(arquivo);
  EXPECT_EQ(outra.fitaMemoria(), m);
  EXPECT_EQ(outra.fitaCurta(), std::vector<std::string>{em25("1.001,00 = ")});
  outra.tecla('Z');  // clears everything and separates the memory
  // The separator is the last line but one, since another line follows it on the tape.
  EXPECT_EQ(outra.fitaMemoria()[outra.fitaMemoria().size() - 2], "-----------------------");
  EXPECT_EQ(Acumulador, 0);
  outra.limparMemoria();
  EXPECT_TRUE(outra.fitaMemoria().empty());
  // The open has to fail: clearing the memory removes the file instead of leaving it empty.
  EXPECT_FALSE(std::ifstream(arquivo).good());
}
