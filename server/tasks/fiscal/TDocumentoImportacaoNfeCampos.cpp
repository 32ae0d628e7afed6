// The NF-e import's record conventions: fields, numbers, dates, the record
// count and the readers several records share.
#include <algorithm>
#include <cctype>

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

// A value may come from a supplier's description or a desktop table: a bar
// or a line break inside it would cut the record and shift every later
// field of the file, so bars go and line breaks become blanks. Other control
// characters (a TAB) cut nothing and are written as read.
void acrescentarCampo(std::string& fluxo, std::string_view texto) {
  // Each field brings its leading bar and encerrarRegistro adds the closing one: the fields 9999
  // and 12 give |9999|12| and a line break. An empty field still writes its bar, which keeps the
  // later ones in position.
  fluxo += '|';
  for (const char c : texto) {
    if (c == '|') continue;
    fluxo += (c == '\r' || c == '\n') ? ' ' : c;
  }
}

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

}  // namespace

plat::xml::Node TDocumentoImportacaoNfeRegistros::elementoDocumento(const plat::xml::Document* documento,
                                                                    std::string_view nome) {
  if (documento == nullptr) return {};
  const plat::xml::Node raiz = documento->root();
  // The root can itself be the element asked for, so its name is checked before the search goes
  // below it.
  return raiz.name() == nome ? raiz : raiz.findFirst(nome);
}

void TDocumentoImportacaoNfeRegistros::escreverCampo(std::string_view texto) { acrescentarCampo(Arquivo, texto); }

void TDocumentoImportacaoNfeRegistros::escreverCampo(std::string_view texto, std::string& fluxo) {
  acrescentarCampo(fluxo, texto);
}

void TDocumentoImportacaoNfeRegistros::encerrarRegistro() { encerrarRegistro(Arquivo); }

void TDocumentoImportacaoNfeRegistros::encerrarRegistro(std::string& fluxo) { fluxo += "|\r\n"; }

void TDocumentoImportacaoNfeRegistros::escreverCampoOuVazio(std::string_view texto, bool vazio) {
  escreverCampo(vazio ? std::string_view() : texto);
}

std::string TDocumentoImportacaoNfeRegistros::valorOuVazio(const std::string& texto, bool vazio) {
  return vazio ? std::string() : texto;
}

// Pads with zeros up to n decimals and never cuts: empty text gives 0,00, 5 gives 5,00 and 12,5
// gives 12,50, while extra decimals stay.
std::string TDocumentoImportacaoNfeRegistros::completarDecimais(std::string texto, int n) {
  if (texto.empty()) texto = "0";
  if (texto.size() < 3 || texto.find(',') == std::string::npos) texto += ",00";
  const std::size_t virgula = texto.find(',');
  while (static_cast<int>(texto.size() - virgula - 1) < n) texto += '0';
  return texto;
}

std::string TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(double valor) {
  return completarDecimais(plat::floatToStr(valor), 2);
}

// Rounds by way of the two-decimal text, so the number kept equals the one that would be printed.
double TDocumentoImportacaoNfeRegistros::arredondar(double valor) {
  return converterTextoParaDouble(formatarDecimal(valor, 2));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistro9999() {
  // Raised before the count is written, so the total includes this record.
  incrementarQuantidadeRegistros();
  escreverCampo("9999");
  escreverCampo(std::to_string(QuantidadeRegistros));
  encerrarRegistro();
}

std::string TDocumentoImportacaoNfeRegistros::obterSituacaoDocumento(const plat::xml::Node& ide, bool cancelado) {
  // The tests run in order of precedence: cancellation outranks the series, and the series
  // outranks the direction. A cancelled note of series 895 is 02, not 08.
  if (cancelado) return "02";
  const std::string texto = plat::trim(ler(ide, "serie"));
  int32_t serie = 0;
  if (!texto.empty()) {
    serie = plat::strToInt(texto);
  }
  if ((serie >= 890 && serie <= 899) || (serie >= 910 && serie <= 919)) return "08";
  // Entries stop here; only an exit is checked for a reference to a fiscal printer coupon, which
  // makes it 08.
  if (isEntrada()) return "00";
  const plat::xml::Node ecf = ide ? ide.findFirst("refECF") : plat::xml::Node();
  return !ler(ecf, "nECF").empty() ? "08" : "00";
}

// Judges by the first detPag alone. An indPag of 0 gives 1, any other value gives 2, and a missing
// group or indicator gives 3.
int TDocumentoImportacaoNfeRegistros::obterIndicadorPagamento() const {
  const plat::xml::Node pag = Documento ? Documento->root().findFirst("pag") : plat::xml::Node();
  const plat::xml::Node det = pag ? pag.findFirst("detPag") : plat::xml::Node();
  if (!det) return 3;
  const std::string ind = ler(det, "indPag");
  if (ind.empty()) return 3;
  return ind == "0" ? 1 : 2;
}

// Returns the upper-cased text after the word FUNRURAL, looking in infAdFisco first and in infCpl
// only if that lacks it. Upper case lets callers search for keys such as VALOR however the note
// was typed.
std::string TDocumentoImportacaoNfeRegistros::obterTextoFunrural() const {
  const plat::xml::Node adic = Documento ? Documento->root().findFirst("infAdic") : plat::xml::Node();
  if (!adic) return {};
  for (const char* nome : {"infAdFisco", "infCpl"}) {
    const std::string texto = plat::utf8::upper(ler(adic, nome));
    if (plat::trim(texto).empty()) continue;
    const std::size_t p = texto.find("FUNRURAL");
    if (p == std::string::npos) continue;
    // The word and the one character after it are skipped.
    std::size_t pos = p + 8;
    // Steps over a whole UTF-8 character, so an accented letter or a symbol is not cut in half.
    if (pos < texto.size()) plat::utf8::next(texto, pos);
    return texto.substr(std::min(pos, texto.size()));
  }
  return {};
}

// Reads the first number after the key in the FUNRURAL text, or 0 when the key is absent. From
// VALOR R$ 1.234,50 it skips to the 1, collects 1.234,50, splits it at the comma and returns
// 1234.50.
double TDocumentoImportacaoNfeRegistros::extrairValorFunrural(const std::string& chave) const {
  const std::string texto = obterTextoFunrural();
  const std::size_t p = texto.empty() ? std::string::npos : texto.find(chave);
  if (p == std::string::npos) return 0;
  const auto digito = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = p + chave.size();
  while (i < texto.size() && !digito(texto[i])) ++i;
  std::string numero;
  for (; i < texto.size(); ++i) {
    const char c = texto[i];
    if (digito(c) || c == ',' || c == '.')
      numero += c;
    else if (c == ' ' && i + 1 < texto.size() && digito(texto[i + 1]))
      numero += c;
    else
      break;
  }
  std::string inteiros = numero, decimais;
  const std::size_t sep = numero.find_last_of(",.");
  if (sep != std::string::npos) {
    const std::string depois = numero.substr(sep + 1);
    // The last separator marks decimals only when one or two digits follow it. In 1.234 three
    // follow, so the point groups thousands and the result is 1234.
    if (!depois.empty() && depois.size() <= 2 && std::all_of(depois.begin(), depois.end(), digito)) {
      inteiros = numero.substr(0, sep);
      decimais = depois;
    }
  }
  std::string digitos;
  for (const char c : inteiros)
    if (digito(c)) digitos += c;
  if (digitos.empty()) digitos = "0";
  while (decimais.size() < 2) decimais += '0';
  return arredondar(converterTextoParaDouble(digitos + "." + decimais));
}

void TDocumentoImportacaoNfeRegistros::calcularValorFunrural() {
  // On exits the value is 0, which also keeps gerarRegistro300 from writing its record.
  ValorFunrural = isEntrada() ? extrairValorFunrural("VALOR") : 0;
}
