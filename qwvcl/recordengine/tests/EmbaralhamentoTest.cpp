/*
 * Checks that a record scrambled in place comes back byte for byte, that an altered one is refused
 * with a coded message, and that a table file is verified before it takes over. A plain record
 * starts and ends with '*' and holds 0 or 1 in its second byte; a scrambled one must start with
 * another byte. The helpers build a plain record and catch the refusal text, and the tests compare
 * the bytes before and after. The tables in use are shared by the whole process, so a file loaded
 * by one test also serves those that run after it.
 */
#include "qwvcl/recordengine/Embaralhamento.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace {

using Registro = std::vector<uint8_t>;

// Fills the record four bytes at a time and cuts the last copy to what is left, so n = 50 ends
// with a copy of 2. The marks and the flag go in afterwards because the fill covers them.
Registro registroPlano(std::size_t n, std::mt19937& g, bool excluido = false) {
  Registro r(n);
  for (std::size_t i = 0; i < n; i += 4) {
    uint32_t v = g();
    std::memcpy(r.data() + i, &v, std::min<std::size_t>(4, n - i));
  }
  r[0] = '*';
  r[1] = excluido ? 1 : 0;
  r[n - 1] = '*';
  return r;
}

// Takes the record by reference, so a caller can also check what a refused call left in it. An
// empty result means that nothing was thrown.
std::string erroDe(Registro& r, const std::string& contexto = "Arquivo:X.QD") {
  try {
    DesembaralhaRegistro(r.data(), static_cast<int>(r.size()), contexto);
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return {};
}

std::vector<unsigned char> arquivoPadrao() {
  std::ifstream in(VORN_TABELA_EMBARALHAMENTO, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kCodigo55 =
    "QWErroFinalATEN\u00c7\u00c3O: Erro de acesso a dados, possivelmente por interfer\u00eancia "
    "externa aos sistemas QW. C\u00f3digo(55)";

}  // namespace

TEST(Embaralhamento, RandomRecordsSurviveTheRoundTrip) {
  // A cheap generator: the records are many and the test build unoptimised.
  uint64_t x = 0x9E3779B97F4A7C15u;
  auto proximo = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  Registro plano;
  for (int i = 0; i < 100000; ++i) {
    // Lengths run from 4 to 4650, since the remainder is at most 4646.
    plano.resize(4 + proximo() % 4647);
    for (std::size_t k = 0; k < plano.size(); k += 8) {
      uint64_t v = proximo();
      std::memcpy(plano.data() + k, &v, std::min<std::size_t>(8, plano.size() - k));
    }
    plano[0] = plano.back() = '*';
    plano[1] = i % 7 == 0 ? 1 : 0;
    Registro r = plano;
    EmbaralhaRegistro(r.data(), static_cast<int>(r.size()));
    ASSERT_NE(r[0], '*');
    DesembaralhaRegistro(r.data(), static_cast<int>(r.size()), "Arquivo:X.QD");
    ASSERT_EQ(r, plano) << "record " << i;
  }
}

TEST(Embaralhamento, PlainAndShortRecordsPassUnchanged) {
  std::mt19937 g(1);
  for (bool excluido : {false, true}) {
    Registro plano = registroPlano(148, g, excluido);
    Registro r = plano;
    DesembaralhaRegistro(r.data(), 148, "");
    EXPECT_EQ(r, plano);
  }
  // Three bytes hold only the two marks and the flag. Both directions leave such a record alone,
  // the second one even though its lead is 7 and not '*'.
  Registro curto = {'*', 0, '*'};
  EmbaralhaRegistro(curto.data(), 3);
  EXPECT_EQ(curto, (Registro{'*', 0, '*'}));
  Registro curtoEmbaralhado = {7, 0, 9};
  DesembaralhaRegistro(curtoEmbaralhado.data(), 3, "");
  EXPECT_EQ(curtoEmbaralhado, (Registro{7, 0, 9}));
}

TEST(Embaralhamento, OnlyPlainRecordsAreScrambled) {
  std::mt19937 g(2);
  // Each of these two breaks one mark of a plain record, the flag or the closing '*'. Either is
  // enough for the record to be left as it is.
  Registro flag2 = registroPlano(40, g);
  flag2[1] = 2;
  Registro semFim = registroPlano(40, g);
  semFim[39] = 'x';
  for (Registro r : {flag2, semFim}) {
    Registro antes = r;
    EmbaralhaRegistro(r.data(), 40);
    EXPECT_EQ(r, antes);
  }
}

TEST(Embaralhamento, DeletedFlagComesBack) {
  std::mt19937 g(3);
  for (uint8_t flag : {0, 1}) {
    Registro r = registroPlano(100, g, flag == 1);
    EmbaralhaRegistro(r.data(), 100);
    // The bound is read from the tables in use because a loaded file may carry another one. A
    // scrambled flag byte above it means a deleted record.
    const int limite = tabelasEmbaralhamento().limite;
    EXPECT_EQ(r[1] > limite, flag == 1);
    DesembaralhaRegistro(r.data(), 100, "");
    EXPECT_EQ(r[1], flag);
  }
}

TEST(Embaralhamento, DifferentLeadsGiveDifferentImagesOfOneRecord) {
  std::mt19937 g(4);
  const Registro plano = registroPlano(60, g);
  Registro a = plano, b = plano;
  EmbaralhaRegistro(a.data(), 60);
  // The lead byte can change from one call to the next, so scrambling is repeated until it does.
  // Each try starts from the plain bytes again, because the previous one overwrote b.
  do {
    b = plano;
    EmbaralhaRegistro(b.data(), 60);
  } while (b[0] == a[0]);
  EXPECT_NE(a, b);
  DesembaralhaRegistro(a.data(), 60, "");
  DesembaralhaRegistro(b.data(), 60, "");
  EXPECT_EQ(a, plano);
  EXPECT_EQ(b, plano);
}

TEST(Embaralhamento, AlteredEndByteIsCodigo44) {
  std::mt19937 g(5);
  Registro r = registroPlano(148, g);
  EmbaralhaRegistro(r.data(), 148);
  const int esperado = r[147];
  // Flipping one bit guarantees a byte other than the right one. The message gives the found value
  // before the expected one, both in decimal: a right byte of 32 would read 48<>32.
  r[147] = static_cast<uint8_t>(esperado ^ 0x10);
  const Registro antes = r;
  EXPECT_EQ(erroDe(r, "Arquivo:/dados/DIST0324.QD"),
            "QWErroFinalATEN\u00c7\u00c3O: Houve um problema de convers\u00e3o de dados interno. "
            "C\u00f3digo(44).\r\n" +
                std::to_string(esperado ^ 0x10) + "<>" + std::to_string(esperado) +
                " :::Tamanho: 148 :: Arquivo:/dados/DIST0324.QD");
  EXPECT_EQ(r, antes);
}

TEST(Embaralhamento, AlteredFieldByteIsCodigo55) {
  // All-zero fields: the sum is 0, so any change of a field byte changes the
  // check value.
  Registro r(50, 0);
  r[0] = r[49] = '*';
  EmbaralhaRegistro(r.data(), 50);
  // Byte 2 is the first field byte. The lead and end bytes stay as scrambled, so the record gets
  // past the end-byte check and fails on the fields.
  r[2] ^= 1;
  EXPECT_EQ(erroDe(r), kCodigo55);
}

TEST(Embaralhamento, ShippedTablesPassTheCheck) {
  auto dados = arquivoPadrao();
  ASSERT_EQ(dados.size(), TabelasEmbaralhamento::kTamanhoArquivo);
  TabelasEmbaralhamento t;
  // The empty text stands for no objection. The file is then compared with the built-in tables, so
  // that the two cannot drift apart.
  EXPECT_EQ(TabelasEmbaralhamento::ler(dados.data(), dados.size(), t), "");
  EXPECT_EQ(t.chave, tabelasEmbaralhamentoPadrao().chave);
  EXPECT_EQ(t.direta, tabelasEmbaralhamentoPadrao().direta);
  carregarTabelasEmbaralhamento(VORN_TABELA_EMBARALHAMENTO);
}

TEST(Embaralhamento, BadTableFilesAreRefused) {
  struct Caso {
    const char* nome;
    std::function<void(std::vector<unsigned char>&)> estraga;
    const char* motivo;
  };
  // Byte offsets into the file. The end rule takes 256 bytes, 292 + 256 = 548, and each row after
  // it takes 512: 256 for the permutation and 256 for its inverse. The inverse of row 256
  // therefore starts at 548 + 256 * 512 + 256 = 131876.
  constexpr std::size_t kPassos = 264, kRetorno = 289, kLimite = 291, kFim = 292, kLinhas = 548;
  const Caso casos[] = {
      {"short", [](auto& d) { d.pop_back(); }, "formato desconhecido"},
      {"magic", [](auto& d) { d[0] = 'X'; }, "formato desconhecido"},
      {"end rule", [&](auto& d) { d[kFim + 1] = d[kFim]; },
       "a regra do byte final n\u00e3o \u00e9 uma permuta\u00e7\u00e3o de 0 a 255"},
      {"row", [&](auto& d) { d[kLinhas + 1] = d[kLinhas]; },
       "a linha 0 n\u00e3o \u00e9 uma permuta\u00e7\u00e3o de 0 a 255"},
      {"inverse", [&](auto& d) { std::swap(d[kLinhas + 256 * 512 + 256], d[kLinhas + 256 * 512 + 257]); },
       "a inversa da linha 256 n\u00e3o desfaz a linha"},
      {"negative step", [&](auto& d) { d[kPassos + 3] = 0xFE; },
       "os passos e o retorno levam o cursor para fora de 0 a 255"},
      {"small wrap",
       [&](auto& d) {
         d[kRetorno] = 1;
         d[kRetorno + 1] = 0;
       },
       "os passos e o retorno levam o cursor para fora de 0 a 255"},
      {"bound 128", [&](auto& d) { d[kLimite] = 128; }, "o limite de verifica\u00e7\u00e3o deve ir de 1 a 127"},
      {"bound 0", [&](auto& d) { d[kLimite] = 0; }, "o limite de verifica\u00e7\u00e3o deve ir de 1 a 127"},
  };
  vorn_test::TempDir dir;
  // A refused file leaves whatever tables were in use (another test may
  // have loaded the shipped file before this one).
  const auto* emUso = &tabelasEmbaralhamento();
  for (const auto& c : casos) {
    auto dados = arquivoPadrao();
    c.estraga(dados);
    const std::string arquivo = dir / "tabela.tab";
    // The stream is a temporary that closes at the end of the statement, so the whole file is
    // written before it is loaded.
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(dados.data()), static_cast<std::streamsize>(dados.size()));
    try {
      carregarTabelasEmbaralhamento(arquivo);
      ADD_FAILURE() << c.nome << " accepted";
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Tabela de embaralhamento inv\u00e1lida em '" + arquivo + "': " + c.motivo)
          << c.nome;
    }
    // The address is compared, not the contents: a refused load must not even swap in an equal
    // copy.
    EXPECT_EQ(&tabelasEmbaralhamento(), emUso) << c.nome;
  }
  EXPECT_THROW(carregarTabelasEmbaralhamento(dir / "nada.tab"), plat::Exception);
}

TEST(Embaralhamento, ReplacementTablesTakeOver) {
  std::mt19937 g(6);
  const Registro plano = registroPlano(80, g);
  Registro r = plano;
  EmbaralhaRegistro(r.data(), 80);

  // The same tables with rows 0 and 1 exchanged read the record differently.
  auto dados = arquivoPadrao();
  // Rows trade places whole, permutation and inverse together, so each inverse still undoes its
  // row and the file passes the check.
  std::swap_ranges(dados.begin() + 548, dados.begin() + 548 + 512, dados.begin() + 548 + 512);
  vorn_test::TempDir dir;
  std::ofstream(dir / "outra.tab", std::ios::binary)
      .write(reinterpret_cast<const char*>(dados.data()), static_cast<std::streamsize>(dados.size()));
  carregarTabelasEmbaralhamento(dir / "outra.tab");
  EXPECT_NE(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
  Registro s = plano;
  EmbaralhaRegistro(s.data(), 80);
  DesembaralhaRegistro(s.data(), 80, "");
  EXPECT_EQ(s, plano);
}
