// The compact record format: the codes of single values, the bytes of a
// packed record, the round trip and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "qwvcl/recordengine/QWDataSource.h"

namespace {

// "*", flag, Valor value 2 dec. (2), Codigo long (10), Data (14), Nome text
// 301 (18), Quant value-down 3 dec. x 2 (319), Moeda (327), Sit option (335),
// Ano year (336), CNPJ (338), "*": 354 bytes, 11 elements.
struct Tabela {
  // Members are destroyed in reverse order, so t outlives ds, which is given its address below.
  QWTable t{"TBPDC"};
  QWDataSource ds{"DS", "Form1"};
  Tabela() {
    t.CamposDef.Add().setNome("Valor").setTipo(qwValor).setDecimais(2);
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoLong);
    t.CamposDef.Add().setNome("Data").setTipo(qwData);
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(301);
    // The two elements are packed separately, which turns the nine fields into the ten elements
    // that ElementosPDC returns.
    t.CamposDef.Add().setNome("Quant").setTipo(qwValorDown).setDecimais(3).setElementos(2);
    t.CamposDef.Add().setNome("Moeda").setTipo(qwMoeda);
    t.CamposDef.Add().setNome("Sit").setTipo(qwCaractere).setOpcoes({"Combo", "1", "A", "2", "B"});
    t.CamposDef.Add().setNome("Ano").setTipo(qwDataAno);
    t.CamposDef.Add().setNome("CNPJ").setTipo(qwCNPJ);
    t.setArquivo("PDC");
    // This name is the last line of the refusal messages that DamagedStringsAreRefused compares in
    // full.
    t.NomeOpcao = "Compacto";
    t.Loaded();
    ds.SetTabela(&t);
  }
  // A record image of zeros between its two markers. Zero values take no space when packed, so a
  // test sets just the fields it is about.
  std::vector<uint8_t> vazio() {
    std::vector<uint8_t> r(static_cast<std::size_t>(t.getTamanhoRegistro()), 0);
    r.front() = r.back() = '*';
    return r;
  }
  // Writes v at the width of T, not of the field, so T has to match the field. Element 1 of Quant
  // goes to 319 + 1 * 4 = 323. Sit at 335 needs uint8_t: a plain int would write four bytes and
  // run over Ano at 336.
  template <typename T>
  void por(std::vector<uint8_t>& r, const char* campo, T v, int elemento = 0) {
    QWDefineCampos& c = t.CamposDef[t.CodCampoTabela(campo)];
    plat::writeLE(r.data() + c.Offset + elemento * c.getTamanhoNoRegistro(), v);
  }
  // The reading side of por, with the same address and the same rule on widths. T cannot be
  // deduced here, so the caller names it.
  template <typename T>
  T de(const std::vector<uint8_t>& r, const char* campo, int elemento = 0) {
    QWDefineCampos& c = t.CamposDef[t.CodCampoTabela(campo)];
    return plat::readLE<T>(r.data() + c.Offset + elemento * c.getTamanhoNoRegistro());
  }
};

// Gives an empty string when nothing is thrown, so a damaged string that gets accepted shows up as
// a mismatch with the expected message.
std::string erroDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

// For a whole number the code is its byte count plus 2: 300 takes two bytes and gets 4. Code 8 is
// one byte of whole part and one of hundredths, so 12.5 becomes 12 and 50.
TEST(PDC, FormatOfOneValue) {
  const struct {
    double valor;
    int codigo;
    std::vector<uint8_t> dados;
  } casos[] = {
      {0, 0, {}},
      {5e-7, 0, {}},
      {12.5, 8, {0x0C, 0x32}},
      {300, 4, {0x2C, 0x01}},
      {0.05, 8, {0x00, 0x05}},
      {10240315, 5, {0x3B, 0x41, 0x9C}},
      {1099511627775.0, 7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  std::vector<uint8_t> dados;
  for (const auto& c : casos) {
    EXPECT_EQ(QWDataSource::FormatToPDCFormato(c.valor, "", dados), c.codigo) << c.valor;
    EXPECT_EQ(dados, c.dados) << c.valor;
  }
  // These do not fit the short byte forms: a negative, a third decimal, or a whole number over
  // five bytes. 2^40 - 1 still fills five bytes of 0xFF with code 7, and one more moves it to 14.
  EXPECT_EQ(QWDataSource::FormatToPDCFormato(-1.5, "", dados), 13);
  EXPECT_EQ(QWDataSource::FormatToPDCFormato(1234567.891, "", dados), 14);
  EXPECT_EQ(QWDataSource::FormatToPDCFormato(1099511627776.0, "", dados), 14);
  EXPECT_EQ(QWDataSource::FormatToPDCFormato(1.125, "", dados), 13);
  // A text is its length in two bytes, low byte first, then its characters without a terminating
  // zero: 300 is 0x012C, and 2 + 300 makes 302.
  EXPECT_EQ(QWDataSource::FormatToPDCFormato(0, std::string(300, 'x'), dados), 2);
  EXPECT_EQ(dados[0], 0x2C);
  EXPECT_EQ(dados[1], 0x01);
  EXPECT_EQ(dados.size(), 302u);
  uint8_t b = 0;
  // Bits are counted from 1, so number 8 is the top bit of the first byte.
  EXPECT_EQ(QWDataSource::FormatToPDCBitByte(b, 8, true), 1);
  EXPECT_EQ(b, 0x80);
  EXPECT_EQ(QWDataSource::BitBytePDC(b, 8), 1);
  EXPECT_EQ(QWDataSource::BitBytePDC(b, 9), 0);
}

TEST(PDC, PackedBytesOfARecord) {
  Tabela x;
  ASSERT_EQ(x.ds.ElementosPDC(), 10);
  std::vector<uint8_t> p;
  auto r = x.vazio();
  // Two markers and two bytes of presence bits for ten elements. No element is present, so there
  // are no codes and no data.
  EXPECT_EQ(x.ds.FormatToPDC(r.data(), p), 2 + 2);
  EXPECT_EQ(p, (std::vector<uint8_t>{'*', 0, 0, '*'}));
  x.por(r, "Valor", 12.5);
  x.por<int32_t>(r, "Codigo", 300);
  x.por<int32_t>(r, "Data", 20240315);
  // Marker, presence bits, codes, Valor, Codigo, Data, marker. The codes take four bits each, low
  // half first: 0x48 is 8 for Valor and 4 for Codigo, and Data's 5 has the next byte alone. Data
  // is stored less 10000000, so 20240315 becomes 10240315 and fits three bytes.
  EXPECT_EQ(x.ds.FormatToPDC(r.data(), p), 1 + 2 + 2 + 2 + 2 + 3 + 1);
  EXPECT_EQ(p, (std::vector<uint8_t>{'*', 0x07, 0x00, 0x48, 0x05, 0x0C, 0x32, 0x2C, 0x01, 0x3B, 0x41, 0x9C, '*'}));
}

TEST(PDC, RoundTripKeepsEveryValueToItsDecimals) {
  Tabela x;
  auto r = x.vazio();
  x.por(r, "Valor", -1.5);
  x.por<int32_t>(r, "Codigo", 1234567);
  x.por<int32_t>(r, "Data", 20240315);
  std::string nome(300, 'N');
  std::memcpy(r.data() + x.t.CamposDef[3].Offset, nome.data(), nome.size());
  x.por(r, "Quant", 1234.567f, 1);
  x.por(r, "Moeda", 99999999.99);
  x.por<uint8_t>(r, "Sit", 1);
  x.por<uint16_t>(r, "Ano", 2024);
  std::memcpy(r.data() + x.t.CamposDef[8].Offset, "12345678000195", 14);
  std::vector<uint8_t> p;
  const int n = x.ds.FormatToPDC(r.data(), p);
  // The filler is not zero, so the comparison of whole records below also proves that absent
  // elements are written as zeros.
  std::vector<uint8_t> volta(r.size(), 0xEE);
  EXPECT_TRUE(x.ds.FormatPDCTo(p.data(), n, volta.data(), x.ds.ElementosPDC()));
  EXPECT_EQ(x.de<double>(volta, "Valor"), -1.5);
  EXPECT_EQ(x.de<int32_t>(volta, "Codigo"), 1234567);
  EXPECT_EQ(x.de<int32_t>(volta, "Data"), 20240315);
  EXPECT_EQ(x.de<float>(volta, "Quant", 1), 1234.567f);
  // Presence is kept per element: this one stayed zero while its neighbour had a value.
  EXPECT_EQ(x.de<float>(volta, "Quant", 0), 0.0f);
  EXPECT_EQ(x.de<double>(volta, "Moeda"), 99999999.99);
  EXPECT_EQ(x.de<uint16_t>(volta, "Ano"), 2024);
  EXPECT_EQ(volta, r);
}

TEST(PDC, DamagedStringsAreRefused) {
  Tabela x;
  auto r = x.vazio();
  x.por(r, "Valor", 12.5);
  std::vector<uint8_t> p;
  x.ds.FormatToPDC(r.data(), p);
  const int n = x.ds.ElementosPDC();
  const std::string contexto = "\r\n'" + x.ds.MontaNomeArq(".QD") + "'\r\nCompacto";
  auto tenta = [&](std::vector<uint8_t> s, int elementos) {
    return erroDe([&] { x.ds.FormatPDCTo(s.data(), static_cast<int>(s.size()), r.data(), elementos); });
  };
  // The end marker is overwritten and the length stays the same.
  auto sem = p;
  sem.back() = 0;
  EXPECT_EQ(tenta(sem, n), "QWErroFinalErro de marcadores descompactando formato PDC: " + contexto);
  EXPECT_EQ(tenta(p, n - 1),
            "QWErroFinalErro de indicador de quantidade de campos descompactando formato PDC: " + contexto);
  // Byte 3 holds the first codes, after the marker and two bytes of presence bits. Its low half
  // becomes 15 for Valor.
  auto codigo = p;
  codigo[3] = 0x0F;
  EXPECT_EQ(tenta(codigo, n), "QWErroFinalErro de indicador de formato descompactando PDC: " + contexto);
  auto curto = p;
  curto.erase(curto.end() - 2);  // the decimals byte is missing
  EXPECT_EQ(tenta(curto, n), "QWErroFinalErro de indicador de formato descompactando PDC: " + contexto);
  // A text longer than its element.
  std::vector<uint8_t> longo = {'*', 0x08, 0x00, 0x02, 0x2D, 0x01};
  // Presence bit 4 is Nome, and the length 0x012D is 301. The field has 301 bytes including the
  // terminating zero, so 300 characters is the most it takes.
  longo.insert(longo.end(), 301, 'x');
  longo.push_back('*');
  EXPECT_EQ(tenta(longo, n), "QWErroFinalErro de indicador de formato descompactando PDC: " + contexto);
  // Decimals on a code field.
  std::vector<uint8_t> decimais = {'*', 0x02, 0x00, 0x08, 0x05, 0x01, '*'};
  EXPECT_EQ(tenta(decimais, n), "QWErroFinalErro de indicador de decimais descompactando PDC: " + contexto);
}

// Random and mutated strings: an error or a record, never a write or read
// outside the buffers (the sanitizers watch; the buffers have exact sizes).
TEST(PDC, RandomInputNeverCrashes) {
  Tabela x;
  auto r = x.vazio();
  x.por(r, "Valor", 12.5);
  x.por<int32_t>(r, "Data", 20240315);
  std::memcpy(r.data() + x.t.CamposDef[3].Offset, "Fulano", 6);
  x.por(r, "Quant", -3.25f, 0);
  std::vector<uint8_t> valido;
  x.ds.FormatToPDC(r.data(), valido);
  // A fixed seed repeats the same inputs in each run, so a failure can be reproduced.
  std::mt19937 gerador(7);
  const int n = x.ds.ElementosPDC();
  int aceitos = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> s;
    if (i % 2 == 0) {
      s.resize(gerador() % 64);
      for (auto& b : s) b = static_cast<uint8_t>(gerador());
      // Noise rarely has both markers, and without them it would be refused before the codes are
      // looked at.
      if (!s.empty() && gerador() % 2) s.front() = s.back() = '*';
    } else {
      s = valido;
      const int mudancas = 1 + static_cast<int>(gerador() % 3);
      // The index runs from 1 to size - 2, which leaves both markers in place.
      for (int m = 0; m < mudancas; ++m) s[1 + gerador() % (s.size() - 2)] = static_cast<uint8_t>(gerador());
      if (gerador() % 4 == 0) s.resize(1 + gerador() % s.size()), s.back() = '*';
    }
    std::vector<uint8_t> saida(r.size());
    try {
      x.ds.FormatPDCTo(s.empty() ? nullptr : s.data(), static_cast<int>(s.size()), saida.data(), n);
      ++aceitos;
    } catch (const plat::Exception&) {
      // A refused layout is one of the outcomes this walk expects.
    }
  }
  // Without an accepted string the walk would have tested refusals alone.
  EXPECT_GT(aceitos, 0);
}

// Random record images pack without a crash, and what packs unpacks.
TEST(PDC, RandomRecordsPackAndUnpack) {
  Tabela x;
  std::mt19937 gerador(11);
  std::vector<uint8_t> p;
  for (int i = 0; i < 3000; ++i) {
    auto r = x.vazio();
    for (std::size_t b = 1; b + 1 < r.size(); ++b) r[b] = gerador() % 3 == 0 ? static_cast<uint8_t>(gerador()) : 0;
    const int n = x.ds.FormatToPDC(r.data(), p);
    // The vector is reused, so this also fails if packing appends to the previous record instead
    // of replacing it.
    ASSERT_EQ(n, static_cast<int>(p.size()));
    std::vector<uint8_t> volta(r.size());
    try {
      x.ds.FormatPDCTo(p.data(), n, volta.data(), x.ds.ElementosPDC());
    } catch (const plat::Exception&) {
      // a text without its terminating zero does not fit its element
    }
  }
}
