/*
 * Runs the calculator as a state machine fed one key at a time through tecla. The entry is kept as
 * raw text and the result in the global Acumulador; both labels are formatted from these, and the
 * tape lines are built from the labels, so a label must be refreshed before its line is printed.
 * Printing to the memory tape also rewrites its file. iniciar comes first, because it sets that
 * file and loads the earlier tape.
 */
#include "qwvcl/controls/CalculadoraFita.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"
#include "qwvcl/util/MiscelanMensagens.h"

double Acumulador = 0;
int CasasDecimais = -1;

namespace {

double v(const std::string& x) { return StrToValor(x); }

constexpr const char* kSeparador = "-----------------------";

}  // namespace

std::string textoGeralReal(double valor) {
  // In fixed notation the smallest doubles need more than 320 characters, so the buffer must be
  // far larger than ordinary values suggest.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed);
  std::string t(buf, r.ptr);
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

void CalculadoraFita::iniciar(const std::string& arquivoMemoria) {
  fitaCurta_.clear();
  fitaMemoria_.clear();
  arquivo_ = arquivoMemoria;
  if (!arquivo_.empty() && plat::fileExists(arquivo_)) {
    std::ifstream f(plat::resolveFileName(arquivo_), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // As a string list loads them: a final line end adds no empty line.
    std::vector<std::string> linhas = plat::split(bytes, '\n');
    if (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
    for (std::string& l : linhas) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      fitaMemoria_.push_back(plat::cp1252::toUtf8(l));
    }
  }
  limparEntrada();
  MostraTotal();
  // Printed on the short tape only, so reopening the calculator does not add the same total to the
  // saved tape each time. A result within 9.9e-06 of zero counts as zero.
  if (std::fabs(Acumulador) > 9.9e-06) AdicionaLinha(label2_ + " = ", true);
  operacao_ = 0;
}

void CalculadoraFita::preCarregar(double valor, char operacao) {
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(valor > 9.9e-06)) return;
  SeparaMemoria();
  AdicionaLinha(textoGeralReal(valor) + " " + operacao + " ", false);
  // As if typed on a cleared calculator: 5 with '-' leaves -5.
  Acumulador = operacao == '-' ? -valor : valor;
  MostraTotal();
  operacao_ = operacao;
}

void CalculadoraFita::tecla(char k) {
  if (k == 13) k = '=';
  if (k == ',' || k == '.') {
    if (entrada_.find('.') != std::string::npos)
      Bip();
    else
      entrada_ += '.';
  }
  if (k >= '0' && k <= '9') {
    const std::size_t ponto = entrada_.find('.');
    // The 15 characters include the decimal point; at most six digits may follow it.
    if (entrada_.size() >= 15) {
      Bip();
    } else if (ponto != std::string::npos && entrada_.size() - ponto - 1 >= 6) {
      // A zero on an empty entry is dropped, so no leading zeros build up; after a point it is
      // kept.
      Bip();
    } else if (k != '0' || !entrada_.empty()) {
      entrada_ += k;
    }
  }
  if (k == 8 && !entrada_.empty()) {
    // A trailing point goes with the digit before it: "12." leaves "1".
    const bool terminaEmPonto = entrada_.back() == '.';
    entrada_.pop_back();
    // A point left bare goes in the same stroke: "12.5" becomes "12".
    if (!entrada_.empty() && (terminaEmPonto || entrada_.back() == '.')) entrada_.pop_back();
  }
  if (k == 'Z' || k == 'z') {
    fitaCurta_.clear();
    SeparaMemoria();
    entrada_.clear();
    Acumulador = 0;
    MostraTotal();
  }
  if (k == 'C' || k == 'c') entrada_.clear();

  if (!entrada_.empty()) {
    const std::size_t ponto = entrada_.find('.');
    // Decimals typed so far: "12.34" has its point at 2, so 5 - 2 - 1 = 2. With a bare point the
    // count is 0 and the comma is added by hand, so the user sees that it was taken.
    const short h = ponto == std::string::npos ? 0 : static_cast<short>(entrada_.size() - ponto - 1);
    label1_ = FormValor(entrada_, 2, h);
    if (ponto != std::string::npos && h == 0) label1_ += ",";
  } else {
    label1_.clear();
  }

  // Needs an entry: without one these keys change neither the result nor the pending operation.
  if ((k == '+' || k == '-') && !entrada_.empty()) {
    Acumulador += k == '+' ? v(entrada_) : -v(entrada_);
    AdicionaLinha(label1_ + " " + k + " ", false);
    operacao_ = k;
    limparEntrada();
  }
  if (k == '*' || k == '/' || k == '%') {
    operacao_ = k;
    // An entry replaces the accumulator as first operand; without one the shown result is carried
    // on.
    if (!entrada_.empty()) {
      Acumulador = v(entrada_);
      AdicionaLinha(label1_ + " " + k + " ", false);
    } else {
      AdicionaLinha(label2_ + " " + k + " ", false);
    }
    limparEntrada();
  }
  if (k == '=') {
    const double e = v(entrada_);
    // For example 200 % 15 = gives 15 * 200 / 100 = 30. A divisor not above 9.9e-06 leaves the
    // result as it was, which avoids a division by zero.
    if (operacao_ == '*')
      Acumulador = e * Acumulador;
    else if (operacao_ == '/' && e > 9.9e-06)
      Acumulador = Acumulador / e;
    else if (operacao_ == '%')
      Acumulador = e * Acumulador / 100;
    Acumulador = v(Redondo(Acumulador, 6));
    // With nothing pending, '=' prints no line and keeps the entry.
    if (operacao_ != 0) {
      if (operacao_ != '+' && operacao_ != '-') AdicionaLinha(label1_ + "   ", false);
      MostraTotal();
      AdicionaLinha(label2_ + " = ", false);
      limparEntrada();
    }
    operacao_ = 0;
  }
  if (Acumulador > 99999999999.9999) {
    ShowMensagem("Estourou Capacidade da Calculadora.");
    Acumulador = 0;
    fitaCurta_.clear();
    fitaMemoria_.push_back(">> OverFlow <<");
    // The blank line closes the section, so the SeparaMemoria call below finds it and adds no
    // separator.
    fitaMemoria_.push_back(std::string());
    salvarMemoria();
    SeparaMemoria();
    limparEntrada();
  }
  MostraTotal();
}

void CalculadoraFita::AdicionaLinha(const std::string& x, bool soCurta) {
  const std::string linha = x.size() < 25 ? std::string(25 - x.size(), ' ') + x : x;
  fitaCurta_.push_back(linha);
  if (soCurta) return;
  // A padded line has at least 25 characters, so the memory tape gets 22 or more, cut at 100.
  fitaMemoria_.push_back(linha.substr(std::min<std::size_t>(3, linha.size()), 100));
  if (fitaMemoria_.size() > MaxLinhasMemoria)
    fitaMemoria_.erase(fitaMemoria_.begin(),
                       fitaMemoria_.begin() + static_cast<std::ptrdiff_t>(fitaMemoria_.size() - MaxLinhasMemoria));
  salvarMemoria();
}

void CalculadoraFita::MostraTotal() {
  short d = 6;
  if (CasasDecimais != -1) {
    // Fixed decimals round the accumulator itself and not just its display, so later steps go on
    // from the rounded value.
    Acumulador = v(Redondo(Acumulador, static_cast<short>(CasasDecimais)));
    d = static_cast<short>(CasasDecimais);
  }
  std::string t = FormValor(textoGeralReal(Acumulador), 2, d);
  const std::size_t virgula = t.find(',');
  if (virgula != std::string::npos)
    while (t.size() > virgula + 3 && t.back() == '0') t.pop_back();
  label2_ = t;
}

void CalculadoraFita::SeparaMemoria() {
  // A blank last line means the section is already closed, so repeated calls do not stack
  // separators.
  if (fitaMemoria_.empty() || fitaMemoria_.back().empty()) return;
  fitaMemoria_.push_back(kSeparador);
  fitaMemoria_.push_back(std::string());
  salvarMemoria();
}

void CalculadoraFita::salvarMemoria() const {
  if (arquivo_.empty()) return;
  std::string bytes;
  for (const std::string& l : fitaMemoria_) bytes += plat::cp1252::fromUtf8(l) + "\r\n";
  std::ofstream f(plat::resolveFileName(arquivo_), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CalculadoraFita::limparMemoria() {
  if (!arquivo_.empty()) plat::removeFile(plat::resolveFileName(arquivo_));
  fitaMemoria_.clear();
}

void CalculadoraFita::ciclarDecimais() {
  // Steps through -1, 0, 1, 2, 3, 4 and back to -1.
  ++CasasDecimais;
  if (CasasDecimais > 4) CasasDecimais = -1;
}

std::string CalculadoraFita::legendaDecimais() {
  switch (CasasDecimais) {
    case -1: return "0,n";
    case 0: return "0";
    default: return "0," + std::string(static_cast<std::size_t>(CasasDecimais), 'x');
  }
}
