/*
 * Converts and checks the texts the server's tasks handle, and adjusts processor affinity and
 * deletes paths. Decimals from XML pass through a chain: lerDecimalXml finds the element,
 * formatarNumeroXml decides whether its text is a plain decimal, converterTextoParaDouble reads it
 * and formatarDecimal writes it back. The CPF and CNPJ entry points choose a formatter or
 * validator by length alone. Unsuitable text mostly comes back empty, unchanged or as false,
 * whereas StrToDouble throws.
 */
#include "server/model/FuncoesGerais.h"

#include <charconv>
#include <filesystem>

#include "platform/affinity/Affinity.h"
#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/Valida.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double StrToDouble(std::string_view texto) {
  // Points become commas first, so the scan knows one separator; "1.234,56" turns into "1,234,56"
  // and stops at the second comma. Error messages quote this comma form.
  const std::string original = plat::replaceAll(std::string(texto), ".", ",");
  const std::string t = plat::trim(original);
  // Sign, digits with at most one decimal comma, optional exponent.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == ',') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  // Digits on either side of the comma are enough: "5," and ",5" both pass, a lone comma does not.
  bool ok = digits > 0;
  if (ok && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    ok = expDigits > 0;
  }
  if (!ok || i != t.size()) {
    throw plat::Exception("'" + original + "' não é um valor de ponto flutuante válido");
  }
  std::string c = plat::replaceAll(t, ",", ".");
  // std::from_chars takes a minus sign but no leading plus.
  if (!c.empty() && c[0] == '+') c.erase(0, 1);
  double value = 0;
  const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), value);
  // The syntax is already checked; this still catches a value out of double's range, such as
  // "1e999".
  if (ec != std::errc() || end != c.data() + c.size()) {
    throw plat::Exception("'" + original + "' não é um valor de ponto flutuante válido");
  }
  return value;
}

double converterTextoParaDouble(std::string_view texto) {
  // The library's reader has the same rule (comma or point, leading number,
  // six decimals) and never depends on the process locale.
  return StrToValor(texto);
}

std::string formatarDecimal(double valor, int decimais) {
  return Redondo(valor, static_cast<short>(decimais < 0 ? 0 : decimais));
}

std::string truncarDecimais(std::string_view texto, int decimais) {
  // A point wins over a comma even when the comma comes first: "1,234.56" is cut after the point.
  auto p = texto.find('.');
  if (p == std::string_view::npos) p = texto.find(',');
  if (p == std::string_view::npos) return std::string(texto);
  // The count includes the separator: "2.829" with 2 decimals keeps 1 + 1 + 2 = 4 characters,
  // "2.82". Zero decimals leave "2." and -1 drops the separator as well. The signed type lets a
  // negative result be caught below.
  const long long count = static_cast<long long>(p) + 1 + decimais;
  if (count <= 0) return {};
  return std::string(texto.substr(0, static_cast<std::size_t>(count)));
}

std::string formatarNumeroXml(std::string_view texto, int decimais) {
  const std::string t = plat::replaceAll(std::string(texto), "|", "");
  int points = 0;
  bool onlyDigits = true;
  for (char c : t) {
    if (c == '.') {
      ++points;
    } else if (!isDigit(c)) {
      onlyDigits = false;
    }
  }
  // "10.5" with two decimals goes on to become "10,50"; "10", "-1.5" and "1.2.3" return here as
  // they are.
  if (points != 1 || !onlyDigits) return t;
  return plat::replaceAll(formatarDecimal(converterTextoParaDouble(t), decimais), ".", ",");
}

std::string lerDecimalXml(const plat::xml::Node& no, std::string_view nome, int decimais) {
  if (!no) return {};
  const plat::xml::Node elemento = no.findFirst(nome);
  if (!elemento) return {};
  const plat::xml::Node primeiro = elemento.firstChild();
  if (!primeiro) return {};
  return formatarNumeroXml(primeiro.text(), decimais);
}

int contarProcessadoresUteis() {
  const int n = plat::affinity::processorCount();
  // 4 processors give 3, 8 give 7, 9 also give 7, and 16 give 14.
  return n - 1 - (n > 8 ? 1 : 0);
}

void ajustarAfinidade() {
  const int k = contarProcessadoresUteis();
  // With fewer than 4 processors the process keeps the set it has.
  if (k < 3) return;
  // The lowest of those the office let us start on, not processors 0 to k-1:
  // under a narrower set those may not be ours at all.
  auto processadores = plat::affinity::startProcessors();
  processadores.resize(static_cast<std::size_t>(k));
  (void)plat::affinity::setProcessProcessors(processadores);
}

std::string formatarCnpj(std::string_view cnpj) {
  using plat::utf8::substr;
  // Cuts by position without checking content: "12345678901234" becomes "12.345.678/9012-34".
  return substr(cnpj, 0, 2) + "." + substr(cnpj, 2, 3) + "." + substr(cnpj, 5, 3) + "/" + substr(cnpj, 8, 4) + "-" +
         substr(cnpj, 12, 2);
}

std::string formatarCpf(std::string_view cpf) {
  using plat::utf8::substr;
  return substr(cpf, 0, 3) + "." + substr(cpf, 3, 3) + "." + substr(cpf, 6, 3) + "-" + substr(cpf, 9, 2);
}

std::string formatarCpfCnpj(std::string_view texto) {
  // Counts characters, not bytes, and leaves the check digits to validarCpfCnpj.
  const std::size_t n = plat::utf8::length(texto);
  if (n == 11) return formatarCpf(texto);
  if (n == 14) return formatarCnpj(texto);
  return std::string(texto);
}

bool validarCpfCnpj(std::string_view texto) {
  const std::size_t n = plat::utf8::length(texto);
  if (n == 11) return validarCpf(texto);
  if (n == 14) return validarCnpj(texto);
  return false;
}

// The library's check, which reads letters as the alphanumeric CNPJ allows
// and nothing else as a digit; the all-zero text stays valid here.
bool validarCnpj(std::string_view cnpj) { return ValCNPJ(cnpj, true); }

bool validarCpf(std::string_view cpf) {
  // This counts bytes, so 11 characters with an accented one among them fail here.
  if (cpf.size() != 11) return false;
  for (char c : cpf) {
    if (!isDigit(c)) return false;
  }
  if (cpf.find_first_not_of('0') == std::string_view::npos) return true;
  auto d = [&](std::size_t i) { return cpf[i] - '0'; };
  int soma = 0;
  // Weights run 10 down to 2, then 11 down to 3 with the first check digit weighing 2. For
  // 123456789 the first sum is 210, remainder 1, digit 0; the second is 255, remainder 2, digit 9;
  // so the text must end in 09.
  for (std::size_t i = 0; i < 9; ++i) soma += d(i) * static_cast<int>(10 - i);
  int r = soma % 11;
  const int d1 = r < 2 ? 0 : 11 - r;
  soma = 0;
  for (std::size_t i = 0; i < 9; ++i) soma += d(i) * static_cast<int>(11 - i);
  soma += 2 * d1;
  r = soma % 11;
  const int d2 = r < 2 ? 0 : 11 - r;
  return d(9) * 10 + d(10) == d1 * 10 + d2;
}

bool separarTipoLogradouro(std::string& endereco, std::string& tipo, std::string& nome) {
  endereco = plat::trim(endereco);
  // Positions and the letter test are those of the Windows-1252 text.
  const std::string b = plat::cp1252::fromUtf8(endereco);
  auto isLetter = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // The range also takes in the six signs between 'Z' and 'a', such as '_'; accented letters lie
    // above it and end the type.
    return u >= 65 && u <= 122;
  };
  std::size_t inicio = 0;
  std::string t;
  // "RUA DAS FLORES, 10" gives type "RUA " and name "DAS FLORES". With no such character among the
  // first nine, the type stays empty and the name starts at the beginning.
  for (std::size_t i = 0; i < b.size() && i < 9; ++i) {
    if (!isLetter(b[i])) {
      t = b.substr(0, i + 1);
      inicio = i + 1;
      break;
    }
  }
  // Searching from inicio skips a comma that itself closed the type.
  const auto virgula = b.find(',', inicio);
  const std::string n = b.substr(inicio, virgula == std::string::npos ? std::string::npos : virgula - inicio);
  // One byte is one character in Windows-1252, so this is a limit of 40 characters. The address
  // stays trimmed even on failure.
  if (n.size() > 40) {
    tipo.clear();
    nome.clear();
    return false;
  }
  tipo = plat::cp1252::toUtf8(t);
  nome = plat::cp1252::toUtf8(n);
  return true;
}

std::string contarNiveisCaminho(std::string_view caminho) {
  if (!caminho.empty() && caminho.back() == '\\') caminho.remove_suffix(1);
  std::size_t n = 0;
  // "C:\a\b" and "C:\a\b\" both give 2.
  for (char c : caminho) n += c == '\\' ? 1 : 0;
  return std::to_string(n);
}

std::string cortarNiveisCaminho(std::string_view caminho, int niveis) {
  if (!caminho.empty() && caminho.back() == '\\') caminho.remove_suffix(1);
  std::size_t fim = caminho.size();
  for (int i = 0; i < niveis; ++i) {
    if (fim == 0) return {};
    const auto barra = caminho.substr(0, fim).rfind('\\');
    if (barra == std::string_view::npos) return {};
    fim = barra;  // the next level is searched before this backslash
  }
  // The backslash found is kept: "C:\a\b\c" cut by 1 gives "C:\a\b\", by 2 "C:\a\". Zero or
  // negative levels keep the whole path, less its trailing backslash.
  const std::size_t keep = niveis > 0 ? fim + 1 : caminho.size();
  return plat::trimRight(caminho.substr(0, keep));
}

void excluirPeloShell(const std::string& caminho) {
  std::string p = caminho;
  // "pasta/" would name what a link points to; the link itself is meant.
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
}

std::string converterUtf8ParaAnsi(std::string_view bytes) {
  // The result is UTF-8 again, despite the name; the round trip only limits the characters.
  return plat::trim(plat::cp1252::toUtf8(plat::cp1252::fromUtf8(bytes)));
}

std::optional<std::string> converterParaCodePage(int codePage, const std::string* texto) {
  if (texto == nullptr) return std::nullopt;
  switch (codePage) {
    // These bytes are no longer UTF-8, so the result must not go to helpers that expect it.
    case 1252: return plat::cp1252::fromUtf8(*texto);
    case 65001: return *texto;
    default: return std::nullopt;
  }
}
