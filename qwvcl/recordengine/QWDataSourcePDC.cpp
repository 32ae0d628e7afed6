// The compact record format (PDC): a record image packed into a presence
// bitmap, four-bit format codes and the present elements' data. FORMAT.md
// has the layout.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Miscelan.h"

namespace {

// Magnitudes below this count as zero, so the element is left out of the packed record. It sits
// just under 0.000001, the smallest step that survives the rounding to six decimals, so that value
// itself is still stored.
constexpr double kMinimo = 9.9e-7;
// The integer formats carry at most five bytes, so whole numbers from 2^40 up go out as an
// eight-byte double instead.
constexpr uint64_t kLimiteInteiro = uint64_t{1} << 40;

// The ways an element's bytes are read from the record image. Packing and unpacking both choose by
// this kind, so the two directions must keep agreeing on it.
enum class Leitura { Byte, Palavra, Longo, Data, Simples, Duplo, Texto, Nenhuma };

// The width matters for qwTexto alone: one byte has no room for a character plus a terminating
// zero, so it is handled as a plain byte. Types that fall to the default make FormatToPDC raise an
// error.
Leitura leituraDo(QWTiposCampos tipo, int largura) {
  switch (tipo) {
    case qwCodigoChar:
    case qwCaractere: return Leitura::Byte;
    case qwTexto: return largura == 1 ? Leitura::Byte : Leitura::Texto;
    case qwCodigo:
    case qwCodigoAutoInc:
    case qwDataAno: return Leitura::Palavra;
    case qwCodigoLong:
    case qwCodigoAutoIncLong:
    case qwDataMesAno:
    case qwHiperTexto: return Leitura::Longo;
    case qwData: return Leitura::Data;
    case qwValorDown: return Leitura::Simples;
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: return Leitura::Duplo;
    case qwCNPJ:
    case qwCPF:
    case qwCEI:
    case qwPIS:
    case qwInscricaoMista:
    case qwInscricaoEstadual:
    case qwCRC:
    case qwTelefone:
    case qwCEP:
    case qwUF:
    case qwClassificacao: return Leitura::Texto;
    default: return Leitura::Nenhuma;
  }
}

// A double outside the single range becomes an infinity of its sign rather
// than an undefined conversion.
float paraFloat(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (std::fabs(v) > std::numeric_limits<float>::max())
    return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Rounds by way of decimal text: Redondo writes the number with the wanted decimals and StrToValor
// reads it back.
double arredondar(double v, int decimais) { return StrToValor(Redondo(v, static_cast<short>(decimais))); }

}  // namespace

// Positions run from 1 to 8, with 1 the lowest bit: position 3 uses mask 4. Outside that range the
// byte stays as it was. The result is the position to use next, going back to 1 after 8.
int QWDataSource::FormatToPDCBitByte(uint8_t& byte, int posicao, bool bit) {
  if (posicao >= 1 && posicao <= 8) {
    const auto mascara = static_cast<uint8_t>(1u << (posicao - 1));
    byte = bit ? static_cast<uint8_t>(byte | mascara) : static_cast<uint8_t>(byte & ~mascara);
  }
  return posicao >= 8 ? 1 : posicao + 1;
}

// Uses the same numbering as FormatToPDCBitByte; a position out of range reads as an absent
// element.
int QWDataSource::BitBytePDC(uint8_t byte, int posicao) {
  if (posicao < 1 || posicao > 8) return 0;
  return (byte >> (posicao - 1)) & 1;
}

// Gives the number of bits the presence bitmap needs. A field that declares no elements still
// takes one, and the loops that pack and unpack apply the same minimum, so the three must change
// together.
int QWDataSource::ElementosPDC() const {
  if (!tabela_) return 0;
  int n = 0;
  for (int k = 0; k < tabela_->CamposDef.Count(); ++k) n += std::max(1, tabela_->CamposDef[k].getElementos());
  return n;
}

// Picks the shortest suitable format and returns its code: 0 nothing to store, 1 and 2 text with a
// one- or two-byte length, 3 to 7 an integer of one to five bytes, 8 to 12 the same plus a byte of
// hundredths, 13 a single, 14 a double. A text that isn't empty takes precedence over valor.
int QWDataSource::FormatToPDCFormato(double valor, const std::string& texto, std::vector<uint8_t>& dados) {
  dados.clear();
  if (!texto.empty()) {
    const std::size_t n = texto.size();
    if (n <= 255) {
      dados.push_back(static_cast<uint8_t>(n));
    } else {
      dados.push_back(static_cast<uint8_t>(n & 0xFF));
      dados.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
    }
    dados.insert(dados.end(), texto.begin(), texto.end());
    return n <= 255 ? 1 : 2;
  }
  // NaN gets past this test, because comparisons with it are false, and is then stored as a double
  // by the finite check below.
  if (std::fabs(valor) < kMinimo) return 0;
  auto duplo = [&] {
    dados.resize(8);
    plat::writeLE(dados.data(), valor);
    return 14;
  };
  if (!std::isfinite(valor)) return duplo();
  // The choice rests on how many decimals are really used, so trailing zeros go first: 12.500000
  // is cut to 12.5 and splits into "12" and "5".
  std::string t = Redondo(valor, 6);
  while (!t.empty() && t.back() == '0') t.pop_back();
  const auto ponto = t.find('.');
  std::string inteiro = t.substr(0, ponto);
  std::string decimais = ponto == std::string::npos ? std::string() : t.substr(ponto + 1, 7);
  // The integer formats have no sign and hold hundredths at most, so negative numbers and longer
  // fractions need floating point.
  if (valor < -kMinimo || decimais.size() > 2) {
    // A single keeps six significant decimal digits, so short numbers fit it. The minus sign
    // counts as a character: 1.234 has four and becomes a single, while 123.456 has six and
    // becomes a double.
    if (decimais.size() + inteiro.size() < 6) {
      dados.resize(4);
      plat::writeLE(dados.data(), static_cast<float>(valor));
      return 13;
    }
    return duplo();
  }
  // 2^40 has 13 digits, so a longer number is over the limit anyway, and stopping here keeps
  // strtoull from overflowing.
  if (inteiro.size() > 13) return duplo();
  const uint64_t numero = std::strtoull(inteiro.c_str(), nullptr, 10);
  if (numero >= kLimiteInteiro) return duplo();
  // At least one byte is written, even for zero, as 0.5 needs an integer part of 0. For 300 the
  // loop stops at two bytes, 2C 01, which gives code 4.
  int bytes = 1;
  while (bytes < 5 && (numero >> (8 * bytes)) != 0) ++bytes;
  for (int i = 0; i < bytes; ++i) dados.push_back(static_cast<uint8_t>(numero >> (8 * i)));
  if (!decimais.empty()) {
    // The byte counts hundredths, so a single decimal is padded: 12.5 is stored as 12 and 50 with
    // code 8, not as 12 and 5.
    if (decimais.size() == 1) decimais += '0';
    dados.push_back(static_cast<uint8_t>(std::stoi(decimais)));
    return bytes + 7;
  }
  return bytes + 2;
}

// Walks the elements in table order, letting FormatToPDCFormato encode each one, and gathers
// bitmap, codes and data separately because their sizes are known only at the end. The old
// contents of compactado are replaced only after every element has been encoded, so an error
// leaves them untouched. Returns the packed size in bytes.
int QWDataSource::FormatToPDC(const uint8_t* registro, std::vector<uint8_t>& compactado) {
  exigirTabela();
  tabela_->getTamanhoRegistro();
  const int n = ElementosPDC();
  // Eight elements share a bitmap byte and two codes share a format byte, both rounded up: 10
  // elements take 2 bitmap bytes and reserve 5 format bytes, enough if all are present.
  const std::size_t p = static_cast<std::size_t>((n + 7) / 8);
  const std::size_t reservado = static_cast<std::size_t>((n + 1) / 2);
  auto contexto = [&] {
    std::string nome = nomeArquivo;
    if (nome.empty()) {
      try {
        nome = MontaNomeArq(".QD");
      } catch (const std::exception&) {
        // Only for the error's text: it goes on without the file's name.
      }
    }
    return "\r\n'" + nome + "'\r\n" + tabela_->NomeOpcao;
  };
  // The zero fill matters: only present elements set a bit, and an odd number of codes leaves the
  // last high nibble at zero.
  std::vector<uint8_t> bitmap(p, 0), nibbles(reservado, 0), dados;
  std::size_t presentes = 0;
  // j counts elements across all fields, absent ones too, and selects the bitmap bit. presentes
  // counts the stored ones and selects the nibble.
  int j = 0;
  std::vector<uint8_t> elemento;
  for (int k = 0; k < tabela_->CamposDef.Count(); ++k) {
    QWDefineCampos& c = tabela_->CamposDef[k];
    const int largura = c.getTamanhoNoRegistro();
    const Leitura leitura = leituraDo(c.getTipo(), largura);
    // A type with no reading stops the whole record, even if the field is empty.
    if (leitura == Leitura::Nenhuma)
      throw plat::Exception("QWErroFinalErro preparando formato PDC. Tipo n\u00e3o encontrado: " + contexto());
    for (int e = 0; e < std::max(1, c.getElementos()); ++e, ++j) {
      const uint8_t* q = registro + c.Offset + e * largura;
      double valor = 0;
      std::string texto;
      bool presente = false;
      switch (leitura) {
        case Leitura::Byte:
          valor = q[0];
          presente = q[0] != 0;
          break;
        case Leitura::Palavra:
          valor = plat::readLE<uint16_t>(q);
          presente = valor != 0;
          break;
        case Leitura::Longo:
          valor = plat::readLE<uint32_t>(q);
          presente = valor != 0;
          break;
        case Leitura::Data: {
          uint32_t d = plat::readLE<uint32_t>(q);
          // Taking off 10000000 lets current dates fit three bytes: 20240315 needs four, but
          // 10240315 is below 2^24. FormatPDCTo adds it back. Zero means no date and is left
          // alone.
          if (d != 0) d -= 10000000u;
          valor = d;
          presente = d != 0;
          break;
        }
        case Leitura::Simples:
          valor = static_cast<double>(plat::readLE<float>(q));
          // Written as a negated "less than" so that NaN counts as present, in step with
          // FormatToPDCFormato, which gives it a code.
          presente = !(std::fabs(valor) < kMinimo);
          break;
        case Leitura::Duplo:
          valor = plat::readLE<double>(q);
          presente = !(std::fabs(valor) < kMinimo);
          break;
        case Leitura::Texto: {
          // Text ends at its first zero. Bytes after that are not packed and come back as zeros.
          const uint8_t* fim = std::find(q, q + largura, 0);
          texto.assign(q, fim);
          presente = !texto.empty();
          break;
        }
        case Leitura::Nenhuma: break;
      }
      const int codigo = FormatToPDCFormato(valor, texto, elemento);
      // A present element must have a code and an absent one must not. Otherwise bitmap and codes
      // would get out of step and every later element would be read wrongly.
      if ((codigo == 0) == presente)
        throw plat::Exception("QWErroFinalErro preparando formato PDC. Conte\u00fado/Formato: " + contexto());
      if (!presente) continue;
      FormatToPDCBitByte(bitmap[static_cast<std::size_t>(j / 8)], j % 8 + 1, true);
      uint8_t& nib = nibbles[presentes / 2];
      // The first of each pair goes in the low nibble and the second in the high one: codes 3 and
      // 8 make the byte 0x83.
      nib = static_cast<uint8_t>(presentes % 2 == 0 ? (nib & 0xF0) | codigo : (nib & 0x0F) | (codigo << 4));
      ++presentes;
      dados.insert(dados.end(), elemento.begin(), elemento.end());
    }
  }
  // The format area takes only the bytes the present elements need.
  compactado.clear();
  // An asterisk at each end lets FormatPDCTo detect a string that was cut or is not in this
  // format. With 10 elements, 3 of them present with 7 bytes of data, the total is 1 + 2 + 2 + 7 +
  // 1 = 13.
  compactado.push_back('*');
  compactado.insert(compactado.end(), bitmap.begin(), bitmap.end());
  compactado.insert(compactado.end(), nibbles.begin(),
                    nibbles.begin() + static_cast<std::ptrdiff_t>((presentes + 1) / 2));
  compactado.insert(compactado.end(), dados.begin(), dados.end());
  compactado.push_back('*');
  return static_cast<int>(compactado.size());
}

// Reverses FormatToPDC using the same table definition, so elementos must equal ElementosPDC.
// registro needs room for the table's full record size and must not overlap compactado, since it
// is cleared before the input is read. Bad input raises an exception rather than returning false,
// and may leave the record partly filled.
bool QWDataSource::FormatPDCTo(const uint8_t* compactado, int tamanho, uint8_t* registro, int elementos) {
  exigirTabela();
  const int tamReg = tabela_->getTamanhoRegistro();
  auto contexto = [&] {
    std::string nome = nomeArquivo;
    if (nome.empty()) {
      try {
        nome = MontaNomeArq(".QD");
      } catch (const std::exception&) {
        // Only for the error's text: it goes on without the file's name.
      }
    }
    return "\r\n'" + nome + "'\r\n" + tabela_->NomeOpcao;
  };
  auto erroFormato = [&]() {
    return plat::Exception("QWErroFinalErro de indicador de formato descompactando PDC: " + contexto());
  };
  // Absent elements are skipped later on, so their zeros come from this fill, as do the
  // terminating zeros of texts.
  std::memset(registro, 0, static_cast<std::size_t>(tamReg));
  if (tamReg >= 2) {
    registro[0] = '*';
    registro[1] = 0;
    registro[tamReg - 1] = '*';
  }
  // The length test comes before the marker tests so that one lone asterisk can't serve as both
  // ends.
  if (compactado == nullptr || tamanho < 2 || compactado[0] != '*' || compactado[tamanho - 1] != '*')
    throw plat::Exception("QWErroFinalErro de marcadores descompactando formato PDC: " + contexto());
  const int n = ElementosPDC();
  const int p = (std::max(elementos, 0) + 7) / 8;
  // Bitmap and format area must lie inside the string, before its end marker.
  const int fimDados = tamanho - 1;
  // The bitmap has no stored length of its own; its size follows from the element count, so a
  // count that differs from the table would misplace everything after it.
  if (elementos != n || 1 + p > fimDados)
    throw plat::Exception("QWErroFinalErro de indicador de quantidade de campos descompactando formato PDC: " +
                          contexto());
  int k = 0;
  // Each set bit has one format nibble, so the number of set bits gives the size of the format
  // area and the place where the data starts.
  for (int i = 0; i < p; ++i) k += __builtin_popcount(compactado[1 + i]);
  const int f = (k + 1) / 2;
  if (elementos < f || 1 + p + f > fimDados)
    throw plat::Exception("QWErroFinalErro de indicador de quantidade de campos descompactando formato PDC: " +
                          contexto());
  const uint8_t* bitmap = compactado + 1;
  const uint8_t* formatos = bitmap + p;
  int pos = 1 + p + f;
  int nibble = 0;
  // The data area is read through this one function, which refuses to pass the end marker and
  // moves pos along. Elements must therefore be taken strictly in the order they were packed.
  auto pegar = [&](int bytes) -> const uint8_t* {
    if (bytes < 0 || pos + bytes > fimDados) throw erroFormato();
    const uint8_t* q = compactado + pos;
    pos += bytes;
    return q;
  };
  int j = 0;
  for (int c = 0; c < tabela_->CamposDef.Count(); ++c) {
    QWDefineCampos& campo = tabela_->CamposDef[c];
    const QWTiposCampos tipo = campo.getTipo();
    const int largura = campo.getTamanhoNoRegistro();
    const Leitura leitura = leituraDo(tipo, largura);
    // Money types are rounded to two decimals whatever the field declares.
    const int decimais = tipo == qwMoeda || tipo == qwMoedaSigned ? 2 : campo.getDecimais();
    for (int e = 0; e < std::max(1, campo.getElementos()); ++e, ++j) {
      // An absent element uses no nibble and no data, so nibble must not advance here.
      if (!BitBytePDC(bitmap[j / 8], j % 8 + 1)) continue;
      const uint8_t byteFormato = formatos[nibble / 2];
      const int codigo = nibble % 2 == 0 ? byteFormato & 0x0F : byteFormato >> 4;
      ++nibble;
      if (codigo < 1 || codigo > 14) throw erroFormato();
      uint8_t* destino = registro + campo.Offset + e * largura;
      // Checked before anything is written, so an element whose place ends beyond the record is
      // refused.
      if (campo.Offset + (e + 1) * largura > tamReg) throw erroFormato();
      if (codigo <= 2) {
        if (leitura != Leitura::Texto) throw erroFormato();
        // The code is also the size of the length prefix: one byte for code 1, two for code 2.
        const uint8_t* l = pegar(codigo);
        const int n2 = codigo == 1 ? l[0] : plat::readLE<uint16_t>(l);
        // The element keeps its terminating zero: a longer text is refused.
        if (n2 > largura - 1) throw erroFormato();
        std::memcpy(destino, pegar(n2), static_cast<std::size_t>(n2));
        continue;
      }
      if (leitura == Leitura::Texto) throw erroFormato();
      double valor = 0;
      bool inteiroComDecimais = false;
      if (codigo <= 12) {
        // Codes 3 to 7 and 8 to 12 both mean one to five bytes: code 4 gives 4 - 2 = 2 and code 9
        // gives 9 - 7 = 2.
        const int bytes = codigo <= 7 ? codigo - 2 : codigo - 7;
        const uint8_t* q = pegar(bytes);
        uint64_t numero = 0;
        for (int i = 0; i < bytes; ++i) numero |= static_cast<uint64_t>(q[i]) << (8 * i);
        int centesimos = 0;
        if (codigo >= 8) centesimos = *pegar(1);
        inteiroComDecimais = centesimos != 0;
        valor = static_cast<double>(numero) + centesimos / 100.0;
        if (leitura == Leitura::Simples) {
          plat::writeLE(destino, paraFloat(arredondar(valor, decimais)));
          continue;
        }
        if (leitura == Leitura::Duplo) {
          plat::writeLE(destino, arredondar(valor, decimais));
          continue;
        }
        // Integer and date fields have nowhere to keep hundredths, so the record is refused rather
        // than silently cut. A hundredths byte of zero is accepted.
        if (inteiroComDecimais)
          throw plat::Exception("QWErroFinalErro de indicador de decimais descompactando PDC: " + contexto());
        if (leitura == Leitura::Data && numero != 0) numero += 10000000u;
        // The width decides how the number is written, and a number too large for it keeps its low
        // bytes.
        switch (largura) {
          case 1: destino[0] = static_cast<uint8_t>(numero); break;
          case 2: plat::writeLE(destino, static_cast<uint16_t>(numero)); break;
          case 4: plat::writeLE(destino, static_cast<uint32_t>(numero)); break;
          case 8: plat::writeLE(destino, arredondar(valor, decimais)); break;
          default: throw erroFormato();
        }
        continue;
      }
      if (codigo == 13) {
        valor = static_cast<double>(plat::readLE<float>(pegar(4)));
        if (leitura == Leitura::Simples) {
          plat::writeLE(destino, paraFloat(arredondar(valor, decimais)));
          continue;
        }
      } else {
        valor = arredondar(plat::readLE<double>(pegar(8)), decimais);
        if (leitura == Leitura::Duplo) {
          plat::writeLE(destino, valor);
          continue;
        }
        // A single-precision field keeps its kind: written as an integer of
        // its width the value would be lost.
        if (leitura == Leitura::Simples) {
          plat::writeLE(destino, paraFloat(valor));
          continue;
        }
      }
      // The narrower targets are integers, so the value is rounded to a whole number before the
      // cast would cut its fraction.
      if (largura != 8) valor = arredondar(valor, 0);
      // Converting an infinity or NaN to an integer is undefined in C++, so they become zero
      // first.
      if (!std::isfinite(valor)) valor = 0;
      switch (largura) {
        // The remainder by 2^32 leaves the low 32 bits as they are and makes the value fit
        // int64_t, which keeps the cast defined. Negatives wrap, so -1 is written as 255 here, and
        // 300 as 44.
        case 1: destino[0] = static_cast<uint8_t>(static_cast<int64_t>(std::fmod(valor, 4294967296.0))); break;
        case 2:
          plat::writeLE(destino, static_cast<uint16_t>(static_cast<int64_t>(std::fmod(valor, 4294967296.0))));
          break;
        case 4:
          plat::writeLE(destino, static_cast<uint32_t>(static_cast<int64_t>(std::fmod(valor, 4294967296.0))));
          break;
        case 8: plat::writeLE(destino, valor); break;
        default: throw erroFormato();
      }
    }
  }
  return true;
}
