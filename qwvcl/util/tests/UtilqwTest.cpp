/*
 * Pins helpers for text fields, accents, amounts in words and record sorting, with exact expected
 * results. Literals are UTF-8, but the accent functions take a single Windows-1252 byte and answer
 * with text. The amount function is also run on four threads at once to show that calls do not
 * disturb each other. For sorting, one helper builds raw records and another reads back their
 * tags, so the order appears as a short string.
 */
#include "qwvcl/util/Utilqw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"

namespace {

TEST(Utilqw, DesmStrReadsSemicolonFields) {
  // Fields count from 0, and mais tells whether a semicolon follows the field that was read. "a;"
  // therefore has an empty field 1 with nothing after it. An index outside the text gives an empty
  // field and false.
  struct Caso {
    const char* texto;
    int n;
    const char* campo;
    bool mais;
  } casos[] = {
      {"a;b", 0, "a", true}, {"a;b", 1, "b", false},    {"a;b", 2, "", false},
      {"", 0, "", false},    {"a;", 1, "", false},      {"a;", 0, "a", true},
      {";;", 1, "", true},   {"ação;é", 1, "é", false}, {"a;b", -1, "", false},
  };
  for (const auto& c : casos) {
    // Starting from the opposite of the expected value exposes a call that leaves mais untouched.
    bool mais = !c.mais;
    EXPECT_EQ(DesmStr(c.texto, c.n, mais), c.campo) << c.texto << " " << c.n;
    EXPECT_EQ(mais, c.mais) << c.texto << " " << c.n;
  }
}

TEST(Utilqw, CountStrCountsPartsBetweenDelimiters) {
  // Neighbouring delimiters enclose an empty part that counts too: "a, b" has a comma and a blank,
  // so 2 + 1 = 3 parts. Only the empty text has none.
  struct Caso {
    const char* texto;
    int partes;
  } casos[] = {
      {"", 0}, {"abc", 1}, {"a, b", 3}, {"a´b¨c", 3}, {"a^b`c~d;e", 5}, {"ação", 1}, {"  ", 3},
  };
  for (const auto& c : casos) EXPECT_EQ(CountStr(c.texto), c.partes) << c.texto;
}

TEST(Utilqw, AccentMarksAndBaseLettersOfWindows1252Bytes) {
  // 0xE3 is ã and splits into "~" and "a"; a cedilla is reported as a comma. Letters outside the
  // supported accents, such as Ñ, stay whole and have a blank as their mark, and so does an accent
  // standing alone, 0xB4.
  struct Caso {
    unsigned char byte;
    const char* acento;
    const char* letra;
  } casos[] = {
      {0xE3, "~", "a"}, {0xC0, "`", "A"}, {0xE9, "´", "e"}, {0xD4, "^", "O"}, {0xFC, "¨", "u"},
      {0xC7, ",", "C"}, {0xE7, ",", "c"}, {0xD1, " ", "Ñ"}, {0xDD, " ", "Ý"}, {0xC5, " ", "Å"},
      {'x', " ", "x"},  {0xB4, " ", "´"}, {0x80, " ", "€"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(QualAcento(c.byte), c.acento) << int(c.byte);
    EXPECT_EQ(QualLetra(c.byte), c.letra) << int(c.byte);
  }
}

TEST(Utilqw, AccentsAndMasksAreRemoved) {
  EXPECT_EQ(ConvAcento("Ação Ñandu"), "Acao Ñandu");
  EXPECT_EQ(ConvAcento("ÀÈÌÒÙ àèìòù ÁÉÍÓÚ âêîôû ÃÕ äëïöü Çç"), "AEIOU aeiou AEIOU aeiou AO aeiou Cc");

  // With soDigitos false, letters stay and lose their accents, but Ñ, which cannot be split, is
  // dropped like punctuation.
  struct Caso {
    const char* texto;
    bool soDigitos;
    const char* resultado;
  } casos[] = {
      {"11.222.333/0001-81", true, "11222333000181"},
      {"111.222.333-44", true, "11122233344"},
      {"A-1", true, "1"},
      {"A-1", false, "A1"},
      {"AB.CDE.333/0001-81", true, "ABCDE333000181"},  // a masked CNPJ keeps its letters
      {"  Açaí 42 ", false, "Acai42"},
      {"Ñ-7", false, "7"},
  };
  for (const auto& c : casos) EXPECT_EQ(ConvAlfaDig(c.texto, c.soDigitos), c.resultado) << c.texto;
  EXPECT_EQ(ConvAlfa("Ação-12 b"), "Acaob");
}

TEST(Utilqw, ExtensoMoedaWritesTheAmountInWords) {
  // A part that is zero is not written, so 2.01 has no thousands and 0.21 no reais. "De" appears
  // only when nothing follows the millions. "e" joins words within a group of three digits, not
  // the groups: 1001 is "Um Mil Um Reais". Zero, negative amounts and amounts from 1000000000 up
  // give an empty text.
  struct Caso {
    double valor;
    const char* extenso;
  } casos[] = {
      {0, ""},
      {0.01, "Um Centavo"},
      {0.21, "Vinte e Um Centavos"},
      {0.10, "Dez Centavos"},
      {0.15, "Quinze Centavos"},
      {1, "Um Real"},
      {1.50, "Um Real, Cinquenta Centavos"},
      {2.01, "Dois Reais, Um Centavo"},
      {16, "Dezesseis Reais"},
      {17, "Dezessete Reais"},
      {121, "Cento e Vinte e Um Reais"},
      {100, "Cem Reais"},
      {110, "Cento e Dez Reais"},
      {1000, "Um Mil Reais"},
      {1001, "Um Mil Um Reais"},
      {21500, "Vinte e Um Mil Quinhentos Reais"},
      {999999.99, "Novecentos e Noventa e Nove Mil Novecentos e Noventa e Nove Reais, Noventa e Nove Centavos"},
      {1000000, "Um Milhão De Reais"},
      {2500000, "Dois Milhões Quinhentos Mil Reais"},
      {1000001, "Um Milhão Um Reais"},
      {1234567.89,
       "Um Milhão Duzentos e Trinta e Quatro Mil Quinhentos e Sessenta e Sete Reais, Oitenta e Nove Centavos"},
      {999999999.99,
       "Novecentos e Noventa e Nove Milhões Novecentos e Noventa e Nove Mil Novecentos e Noventa e Nove Reais, "
       "Noventa e Nove Centavos"},
      {1000000000, ""},
      {-5, ""},
      {-0.001, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ExtensoMoeda(c.valor), c.extenso) << c.valor;
}

TEST(Utilqw, ExtensoMoedaWithANegativeControlLeavesOutReais) {
  // The currency name is left out only when there are no cents; with cents, as in 1.05, "Real"
  // stays.
  EXPECT_EQ(ExtensoMoeda(2, -1), "Dois");
  EXPECT_EQ(ExtensoMoeda(1.05, -1), "Um Real, Cinco Centavos");
  EXPECT_EQ(ExtensoMoeda(0.5, -1), "Cinquenta Centavos");
}

TEST(Utilqw, ExtensoMoedaRunsOnSeveralThreadsAtOnce) {
  const double valores[] = {1.5, 21500, 2500000, 0.21};
  const std::string esperado[] = {"Um Real, Cinquenta Centavos", "Vinte e Um Mil Quinhentos Reais",
                                  "Dois Milhões Quinhentos Mil Reais", "Vinte e Um Centavos"};
  std::vector<std::thread> threads;
  // Each thread adds to its own element, so no lock is needed, and the sums are read after the
  // joins.
  std::vector<int> erros(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) erros[t] += ExtensoMoeda(valores[t]) != esperado[t];
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(erros, std::vector<int>(4, 0));
}

// Records of a given width with a 32-bit key at an offset and a tag byte at 0.
std::vector<unsigned char> registros(unsigned largura, unsigned deslocamento, const std::vector<int32_t>& chaves) {
  std::vector<unsigned char> buffer(largura * chaves.size(), 0);
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    buffer[i * largura] = static_cast<unsigned char>('a' + i);
    // The key may lie at an unaligned address, so it is copied bytewise. With width 8 and offset
    // 4, record 2 has its tag at byte 16 and its key at byte 20.
    std::memcpy(&buffer[i * largura + deslocamento], &chaves[i], 4);
  }
  return buffer;
}

// Lists the tags in their current order; "bca" means that the second record now comes first.
std::string etiquetas(const std::vector<unsigned char>& buffer, unsigned largura) {
  std::string s;
  for (std::size_t i = 0; i < buffer.size(); i += largura) s += static_cast<char>(buffer[i]);
  return s;
}

TEST(Utilqw, QSortQWSortsWholeRecordsByTheirKey) {
  auto buffer = registros(8, 4, {5, -1, 3});
  QSortQW(buffer.data(), 3, 8, 4);
  EXPECT_EQ(etiquetas(buffer, 8), "bca");  // keys -1, 3, 5
  int32_t chave;
  // Byte 4 is the key of the first record, which must have moved together with its tag.
  std::memcpy(&chave, &buffer[4], 4);
  EXPECT_EQ(chave, -1);

  // Unaligned keys and keys far apart, which a comparison by difference would get wrong.
  auto extremos = registros(7, 1, {INT32_MAX, INT32_MIN, 0, -7, INT32_MAX});
  QSortQW(extremos.data(), 5, 7, 1);
  // Records a and e share the key INT32_MAX and are expected in their original order.
  EXPECT_EQ(etiquetas(extremos, 7), "bdcae");

  // An empty vector may return a null pointer, which has to be accepted for zero records.
  auto vazio = registros(8, 4, {});
  QSortQW(vazio.data(), 0, 8, 4);
  // A key at offset 5 would end at byte 9, beyond the record's 8 bytes.
  EXPECT_THROW(QSortQW(buffer.data(), 3, 8, 5), plat::Exception);
}

}  // namespace
