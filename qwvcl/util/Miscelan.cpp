#include "qwvcl/util/Miscelan.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/IoFaults.h"

namespace {

// Adds one unit in the last place of a decimal text such as "-0.12" or "99".
void somaUmNaUltimaCasa(std::string& t) {
  std::size_t i = t.size();
  while (i > 0) {
    --i;
    if (t[i] == '.') continue;
    if (t[i] == '-') break;
    if (t[i] != '9') {
      ++t[i];
      return;
    }
    t[i] = '0';
  }
  // Every digit carried: 99.9 became 00.0, the new leading digit goes after the sign.
  t.insert(t.empty() || t[0] != '-' ? 0 : 1, 1, '1');
}

bool ehBranco(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ehDigito(char c) { return c >= '0' && c <= '9'; }

// Reads what atof would read from t at i: digits, an optional point and
// digits, an optional exponent. Returns the end of the number, or i when no
// digit was found.
std::size_t fimDoNumero(const std::string& t, std::size_t i) {
  std::size_t digitos = 0;
  while (i < t.size() && ehDigito(t[i])) ++i, ++digitos;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && ehDigito(t[i])) ++i, ++digitos;
  }
  if (digitos == 0) return std::string::npos;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && ehDigito(t[j])) {
      while (j < t.size() && ehDigito(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

// For a number that from_chars refused as out of range: true when it is too
// large (rather than too small) for a double.
bool grandeDemais(std::string_view numero) {
  long long magnitude = 0;  // digits before the point, or minus the zeros after it
  std::size_t i = 0;
  while (i < numero.size() && numero[i] == '0') ++i;
  if (i < numero.size() && ehDigito(numero[i])) {
    while (i < numero.size() && ehDigito(numero[i])) ++i, ++magnitude;
  } else if (i < numero.size() && numero[i] == '.') {
    ++i;
    while (i < numero.size() && numero[i] == '0') ++i, --magnitude;
  }
  const auto e = numero.find_first_of("eE");
  if (e != std::string_view::npos) {
    long long expoente = 0;
    std::from_chars(numero.data() + e + 1 + (numero[e + 1] == '+'), numero.data() + numero.size(), expoente);
    magnitude += expoente;
  }
  return magnitude > 0;
}

}  // namespace

std::string Redondo(double valor, short decimais) {
  if (std::isnan(valor)) return "nan";
  if (std::isinf(valor)) return valor < 0 ? "-inf" : "inf";
  const int n = decimais < 0 ? 6 : decimais;
  // A double written in fixed notation has at most 309 integer digits.
  std::string buffer(static_cast<std::size_t>(n) + 320, '\0');
  auto fixo = [&](int precisao) {
    const auto r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor, std::chars_format::fixed, precisao);
    return std::string(buffer.data(), r.ptr);
  };
  // Only a value with at most n + 1 binary fraction digits can end exactly in a
  // 5 at decimal n + 1; its decimal expansion then has at most n + 1 decimals,
  // so the text at n + 1 decimals is exact and shows whether it is a tie.
  // to_chars would break such a tie to even; here it goes away from zero.
  const double escalado = std::ldexp(valor, n + 1);
  if (escalado == std::floor(escalado)) {
    std::string t = fixo(n + 1);
    if (t.back() == '5') {
      t.pop_back();
      if (t.back() == '.') t.pop_back();
      somaUmNaUltimaCasa(t);
      return t;
    }
  }
  return fixo(n);
}

double StrToValor(std::string_view texto) {
  std::string t(texto);
  for (char& c : t)
    if (c == ',') c = '.';
  std::size_t i = 0;
  while (i < t.size() && ehBranco(t[i])) ++i;
  bool negativo = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
  const std::size_t fim = fimDoNumero(t, i);
  if (fim == std::string::npos) return 0.0;

  double valor = 0.0;
  const auto r = std::from_chars(t.data() + i, t.data() + fim, valor);
  if (r.ec == std::errc::result_out_of_range)
    valor = grandeDemais(std::string_view(t).substr(i, fim - i)) ? HUGE_VAL : 0.0;
  if (negativo) valor = -valor;
  if (!std::isfinite(valor)) return valor;

  // Six decimals, as the desktop programs' text round trip gives them.
  const std::string seis = Redondo(valor, 6);
  double arredondado = 0.0;
  std::from_chars(seis.data() + (seis[0] == '-'), seis.data() + seis.size(), arredondado);
  return seis[0] == '-' ? -arredondado : arredondado;
}

int CalcDigitos(int codigo, short metodo) {
  if (metodo < 0 || metodo > 3) return codigo;
  if (codigo < 0) throw plat::Exception("Código negativo não recebe dígito verificador: " + std::to_string(codigo));
  const int64_t c = codigo;
  int64_t digito = 0;
  switch (metodo) {
    case 0: digito = (c * 10) % 9 + 1; break;
    case 1: digito = (c * 130) % 9; break;
    case 2: {
      // The weight keeps growing past 9: long codes differ from the usual modulus 11.
      int64_t soma = 0, peso = 2;
      for (int64_t resto = c; resto > 0; resto /= 10) soma += (resto % 10) * peso++;
      const int64_t r = soma % 11;
      digito = r <= 1 ? 0 : 11 - r;
      break;
    }
    case 3: {
      int64_t soma = 0, peso = 2;
      for (int64_t resto = c; resto > 0; resto /= 10) {
        soma += (resto % 10) * peso;
        peso = peso == 2 ? 1 : 2;
      }
      const int64_t r = soma % 10;
      digito = r == 0 ? 0 : 10 - r;
      break;
    }
  }
  const int64_t resultado = c * 10 + digito;
  if (resultado > std::numeric_limits<int>::max())
    throw plat::Exception("Código grande demais para receber dígito verificador: " + std::to_string(codigo));
  return static_cast<int>(resultado);
}

int DigFormClassif(std::string_view padrao) {
  const std::u32string p = plat::utf8::decode(padrao);
  int total = 0;
  for (std::size_t i = 0; i < p.size(); i += 2)
    if (p[i] >= U'0' && p[i] <= U'9') total += static_cast<int>(p[i] - U'0');
  return total;
}

int NivFormClassif(std::string_view padrao) { return static_cast<int>((plat::utf8::length(padrao) + 1) / 2); }

int NivClassif(std::string_view padrao, std::string_view codigo) {
  if (padrao.empty()) return 0;
  const std::size_t tamanho = plat::utf8::length(codigo);
  int nivel = 1;
  std::size_t digitos = 0;
  const std::u32string p = plat::utf8::decode(padrao);
  for (char32_t c : p) {
    if (c == U',') {
      ++nivel;
      continue;
    }
    if (c >= U'0' && c <= U'9') digitos += c - U'0';
    if (digitos >= tamanho) break;
  }
  return nivel;
}

int DelTree(std::string_view) { return 0; }

int QWFileRead(int fd, void* buffer, int count) {
  if (count < 0) return -1;
  auto* p = static_cast<char*>(buffer);
  int total = 0;
  while (total < count) {
    const ssize_t r = ::read(fd, p + total, static_cast<std::size_t>(count - total));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    total += static_cast<int>(r);
  }
  return total;
}

int QWFileRead(int fd, void* buffer, int count, std::string_view) { return QWFileRead(fd, buffer, count); }

int QWFileWrite(int fd, const void* buffer, int count) {
  if (count < 0) return -1;
  return plat::io::writeAll(fd, buffer, static_cast<std::size_t>(count)) ? count : -1;
}

int QWFileWrite(int fd, const void* buffer, int count, std::string_view) { return QWFileWrite(fd, buffer, count); }

TColor HexToTColor(std::string_view texto) {
  if (texto.size() < 6)
    throw plat::Exception("'" + std::string(texto) + "' não é uma cor hexadecimal válida (esperados 6 dígitos)");
  TColor cor = 0;
  for (int parte = 0; parte < 3; ++parte) {
    const std::string par(texto.substr(static_cast<std::size_t>(parte) * 2, 2));
    const auto valor = plat::toInt("$" + par);
    if (!valor) throw plat::Exception("'" + par + "' não é um valor hexadecimal válido");
    cor |= (*valor & 0xFF) << (8 * parte);
  }
  return cor;
}

std::string subirNivelDiretorio(std::string_view caminho, int niveis) {
  auto separador = [](char c) { return c == '\\' || c == '/'; };
  std::string s(caminho);
  if (!s.empty() && separador(s.back())) s.pop_back();
  int contador = 0;
  for (std::size_t i = s.size(); i-- > 0;) {
    if (separador(s[i])) ++contador;
    if (contador == niveis) break;
    s[i] = ' ';
  }
  return plat::trimRight(s);
}

int Fpr(std::FILE* arquivo, const char* formato, ...) {
  va_list args;
  va_start(args, formato);
  const int escritos = std::vfprintf(arquivo, formato, args);
  va_end(args);
  if (escritos < 0) throw plat::Exception("Erro de gravação. (Disco cheio ou com defeito)");
  return escritos;
}
