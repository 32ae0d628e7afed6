#include "qwvcl/report/DigitosBarCode.h"

#include "platform/base/Exception.h"

namespace {

// The value of one character, as the string-to-integer conversion of the
// original reads it: anything but a digit is its conversion error.
int digito(char c) {
  if (c < '0' || c > '9') throw plat::Exception("'" + std::string(1, c) + "' não é um valor inteiro válido");
  return c - '0';
}

// The collection layout: `mod` gives the general check digit (inserted as
// the fourth character) and the check digit of each 11-digit block.
template <typename Mod>
std::string linhaArrecadacao(const std::string& s, Mod mod) {
  if (s.size() != 43) return s;
  std::string codigo = s;
  codigo.insert(3, 1, static_cast<char>('0' + mod(s)));
  std::string linha;
  for (std::size_t bloco = 0; bloco < 4; ++bloco) {
    const std::string parte = codigo.substr(bloco * 11, 11);
    linha += parte;
    linha += static_cast<char>('0' + mod(parte));
  }
  return linha;
}

}  // namespace

int CalcMod10(std::string_view s) {
  int soma = 0;
  int peso = 2;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    const int produto = digito(*it) * peso;
    soma += produto / 10 + produto % 10;  // the digits of the product, as written out
    peso = peso == 2 ? 1 : 2;
  }
  return soma % 10 == 0 ? 0 : 10 - soma % 10;
}

int CalcMod11(std::string_view s, bool arrecadacao) {
  int soma = 0;
  int peso = 2;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    soma += digito(*it) * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  if (arrecadacao) return resto <= 1 ? 0 : 11 - resto;
  return (resto <= 1 || resto == 10) ? 1 : 11 - resto;
}

std::string CalculaDigitosBarCodeDraw(const std::string& s) {
  if (s.size() != 43) return s;
  std::string codigo = s;
  codigo.insert(4, 1, static_cast<char>('0' + CalcMod11(s, false)));
  return codigo;
}

std::string CalculaDigitosBarCodeDig(const std::string& s) {
  if (s.size() != 43) return s;
  auto comDigito = [](const std::string& campo) { return campo + static_cast<char>('0' + CalcMod10(campo)); };
  const std::string campo1 = comDigito(s.substr(0, 4) + s.substr(18, 5));
  const std::string campo2 = comDigito(s.substr(23, 10));
  const std::string campo3 = comDigito(s.substr(33, 10));
  const char campo4 = static_cast<char>('0' + CalcMod11(s, false));
  const std::string campo5 = s.substr(4, 4) + s.substr(8, 10);
  return campo1 + campo2 + campo3 + campo4 + campo5;
}

std::string CalculaDigitosBarCode(const std::string& s) {
  return linhaArrecadacao(s, [](std::string_view t) { return CalcMod10(t); });
}

std::string CalculaDigitosBarCodeGuias(const std::string& s, int seletor) {
  if (seletor == 999) return CalculaDigitosBarCode(s);
  return linhaArrecadacao(s, [](std::string_view t) { return CalcMod11(t, true); });
}
