/*
 * Moves a form field's values between memory, client JSON and INI text. toJSON doubles each
 * backslash and fromJSON halves the pairs, so a round trip gives the same values; the stored INI
 * form goes through this pair, while the run form writes the values undoubled. For a whole task,
 * camposParaColuna gathers the fields into one INI text; camposDaColuna picks the encoding, then
 * lets each field look itself up by its definition's name, which must therefore be set beforehand.
 */
#include "server/model/TCampoFormulario.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "server/model/TPropriedades.h"

// Created at once because getDefinicao, fromJSON and the INI methods rely on a definition being
// there.
TCampoFormulario::TCampoFormulario() : fDefinicao(std::make_unique<TCampoDef>()) {}

const TListaPropriedades& TCampoFormulario::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::objetoExterno("valores"), prop::objeto<&TCampoFormulario::fDefinicao>("definicao")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TCampoFormulario::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TCampoFormulario::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto valores = mjson::novoArray();
  // C:\DADOS becomes C:\\DADOS here, and the JSON writer escapes it again, so the final text shows
  // four backslashes.
  for (const std::string& valor : fValores) mjson::arrayAddTexto(*valores, plat::replaceAll(valor, "\\", "\\\\"));
  mjson::addValor(*json, "valores", std::move(valores));
  return json;
}

void TCampoFormulario::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* definicao = mjson::par(json, "definicao")) {
    fDefinicao->fromJSON(mjson::comoObjeto(*definicao, "definicao"));
  }
  if (const auto* valor = mjson::par(json, "valores")) {
    const auto& valores = mjson::comoArray(*valor, "valores");
    for (std::size_t i = 0; i < mjson::tamanho(valores); ++i) {
      fValores.push_back(plat::replaceAll(mjson::valorTexto(mjson::item(valores, i)), "\\\\", "\\"));
    }
  }
}

std::string TCampoFormulario::getValoresComoJSON() const {
  auto valores = mjson::novoArray();
  for (const std::string& valor : fValores) mjson::arrayAddTexto(*valores, valor);
  return mjson::texto(*valores);
}

namespace {

constexpr const char* secaoCampos = "CAMPOS";

// JSON text for a Windows-1252 INI line: characters the code page lacks become
// \u escapes (they only occur inside strings), so the text reads back whole.
std::string textoParaIni(const nlohmann::ordered_json& json) {
  // This is a single line, as an INI value must be: the writer adds no line breaks and escapes
  // those inside strings.
  const std::string texto = mjson::texto(json);
  std::string saida;
  saida.reserve(texto.size());
  static const char hex[] = "0123456789abcdef";
  auto escapar = [&saida](char32_t unidade) {
    saida += "\\u";
    for (int deslocamento = 12; deslocamento >= 0; deslocamento -= 4) saida += hex[(unidade >> deslocamento) & 0xF];
  };
  std::size_t pos = 0;
  while (pos < texto.size()) {
    const std::size_t inicio = pos;
    const char32_t c = plat::utf8::next(texto, pos);
    if (c < 0x80 || plat::cp1252::fromUnicode(c) >= 0) {
      saida.append(texto, inicio, pos - inicio);
    } else if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      escapar(0xD800 + (v >> 10));
      escapar(0xDC00 + (v & 0x3FF));
    } else {
      escapar(c);
    }
  }
  return saida;
}

}  // namespace

void TCampoFormulario::toIniExecucao(plat::IniFile& ini) const {
  auto valores = mjson::novoArray();
  for (const std::string& valor : fValores) mjson::arrayAddTexto(*valores, valor);
  ini.writeString(secaoCampos, fDefinicao->getNome(), textoParaIni(*valores));
}

void TCampoFormulario::toIniFile(plat::IniFile& ini) const {
  ini.writeString(secaoCampos, fDefinicao->getNome(), textoParaIni(*toJSON()));
}

void TCampoFormulario::fromIniFile(const plat::IniFile& ini) {
  // The key is looked up before reading, since fromJSON may replace the name with the stored one.
  std::string texto = ini.readString(secaoCampos, fDefinicao->getNome(), "");
  if (texto.empty()) texto = mjson::texto(*toJSON());
  auto json = mjson::parse(texto);
  if (!json) return;
  fromJSON(*json);
}

std::string camposParaColuna(const TListaGenerica<TCampoFormulario>& campos) {
  plat::IniFile ini;
  for (int i = 0; i < campos.count(); ++i) campos.get(i)->toIniFile(ini);
  return ini.toBytes();
}

void camposDaColuna(std::string_view bytes, TListaGenerica<TCampoFormulario>& campos) {
  const bool temMarca =
      bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  // Pure ASCII reads the same in both encodings, so the UTF-8 test matters just for bytes from
  // 0x80 up. When it succeeds, the mark put in front tells fromBytes to read UTF-8.
  bool naoAscii = false;
  for (unsigned char c : bytes) naoAscii = naoAscii || c >= 0x80;
  // Rows written by the other writer of the column hold UTF-8 without a mark;
  // a Windows-1252 text with accents is almost never valid UTF-8.
  const plat::IniFile ini = (!temMarca && naoAscii && plat::utf8::isValid(bytes))
                                ? plat::IniFile::fromBytes("\xEF\xBB\xBF" + std::string(bytes))
                                : plat::IniFile::fromBytes(bytes);
  for (int i = 0; i < campos.count(); ++i) {
    if (TCampoFormulario* campo = campos.get(i)) campo->fromIniFile(ini);
  }
}
