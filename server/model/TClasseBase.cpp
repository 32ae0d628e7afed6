// The one unit that instantiates the JSON library for the model: the generic
// mapping over property tables and the helpers the model classes use.

#include "server/model/TClasseBase.h"

#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "server/model/TListaGenerica.h"

using mjson::Json;

void erroIndiceLista(long long indice) {
  throw plat::Exception("Índice da lista fora dos limites (" + std::to_string(indice) + ").");
}

namespace mjson {

// Deleting needs the complete Json type, which is why the deleter is defined in this unit.
void Liberar::operator()(Json* json) const noexcept { delete json; }

JsonPtr novoObjeto() { return JsonPtr(new Json(Json::object())); }
JsonPtr novoArray() { return JsonPtr(new Json(Json::array())); }
// The parentheses matter: with braces the library may take the value as an initializer list and
// wrap it in a one-element array.
JsonPtr copia(const Json& valor) { return JsonPtr(new Json(valor)); }

constexpr std::size_t profundidadeMaxima = 200;

// Returns null for malformed or too deeply nested text, without throwing; the text "null" is valid
// and gives a JSON null value. In {"a":1,"b":{"a":2},"a":3} the root starts at depth 0 and its
// keys arrive at depth 1, so they share set 1; the inner "a" goes to set 2 and is kept, while the
// last "a" is already in set 1 and is dropped with its 3.
JsonPtr parse(std::string_view texto) {
  // nlohmann keeps the last of repeated keys; the readers of this system take
  // the first, so later pairs are dropped while parsing. Keys seen are kept per
  // nesting depth; an object starting at a depth resets the set below it.
  std::vector<std::set<std::string>> vistas;
  bool fundoDemais = false;
  Json::parser_callback_t filtro = [&vistas, &fundoDemais](int profundidade, Json::parse_event_t evento, Json& valor) {
    const auto d = static_cast<std::size_t>(profundidade);
    if (d > profundidadeMaxima) {
      // Writing and freeing a value recurse once per level; a text nested
      // deeper than any model object is refused rather than risk the stack.
      fundoDemais = true;
      return false;
    }
    if (evento == Json::parse_event_t::object_start) {
      if (vistas.size() < d + 2) vistas.resize(d + 2);
      // Siblings share a depth: without this reset the second object of [{"a":1},{"a":2}] would
      // lose its "a".
      vistas[d + 1].clear();
    } else if (evento == Json::parse_event_t::key) {
      if (vistas.size() < d + 1) vistas.resize(d + 1);
      return vistas[d].insert(valor.get<std::string>()).second;
    }
    return true;
  };
  Json resultado = Json::parse(texto.begin(), texto.end(), filtro, false);
  // Refusing a value in the filter merely drops it and parsing goes on, so the flag is what
  // rejects the whole text.
  if (resultado.is_discarded() || fundoDemais) return nullptr;
  return JsonPtr(new Json(std::move(resultado)));
}

// Compact, with non-ASCII characters kept as UTF-8. Invalid UTF-8 bytes become U+FFFD, where the
// library's default would throw.
std::string texto(const Json& valor) { return valor.dump(-1, ' ', false, Json::error_handler_t::replace); }

void remover(Json& objeto, std::string_view chave) {
  if (objeto.is_object()) objeto.erase(std::string(chave));
}

// emplace leaves an existing key untouched, so the old pair has to go first. A replaced key
// therefore moves to the end of the object, which changes the order in the written text.
static void adicionar(Json& objeto, std::string_view chave, Json valor) {
  remover(objeto, chave);
  objeto.emplace(std::string(chave), std::move(valor));
}

void addTexto(Json& objeto, std::string_view chave, std::string_view valor) {
  adicionar(objeto, chave, Json(std::string(valor)));
}
void addInteiro(Json& objeto, std::string_view chave, int64_t valor) { adicionar(objeto, chave, Json(valor)); }
void addReal(Json& objeto, std::string_view chave, double valor) { adicionar(objeto, chave, Json(valor)); }
void addBool(Json& objeto, std::string_view chave, bool valor) { adicionar(objeto, chave, Json(valor)); }
// A null pointer is stored as JSON null, so the key is still present.
void addValor(Json& objeto, std::string_view chave, JsonPtr valor) {
  adicionar(objeto, chave, valor ? std::move(*valor) : Json());
}

void arrayAdd(Json& array, JsonPtr valor) { array.push_back(valor ? std::move(*valor) : Json()); }
void arrayAddTexto(Json& array, std::string_view valor) { array.push_back(std::string(valor)); }

// Null means that the key is absent or that objeto is no object; a key holding JSON null gives a
// valid pointer. The result points into objeto and must not be used after objeto is changed or
// freed.
const Json* par(const Json& objeto, std::string_view chave) {
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(std::string(chave));
  return it == objeto.end() ? nullptr : &*it;
}

const Json& parObrigatorio(const Json& objeto, std::string_view chave) {
  const Json* valor = par(objeto, chave);
  if (!valor) {
    throw plat::Exception("O objeto JSON não contém a chave \"" + std::string(chave) + "\".");
  }
  return *valor;
}

bool ehObjeto(const Json& valor) { return valor.is_object(); }
bool ehArray(const Json& valor) { return valor.is_array(); }

const Json& comoArray(const Json& valor, std::string_view chave) {
  if (!valor.is_array()) {
    throw plat::Exception("O valor de \"" + std::string(chave) + "\" não é uma lista JSON.");
  }
  return valor;
}

const Json& comoObjeto(const Json& valor, std::string_view chave) {
  if (!valor.is_object()) {
    throw plat::Exception("O valor de \"" + std::string(chave) + "\" não é um objeto JSON.");
  }
  return valor;
}

std::size_t tamanho(const Json& array) { return array.is_array() ? array.size() : 0; }
// An index past the end raises the library's own exception, not plat::Exception; callers bound it
// with tamanho.
const Json& item(const Json& array, std::size_t indice) { return array.at(indice); }

std::string valorTexto(const Json& valor) {
  switch (valor.type()) {
    case Json::value_t::string: return valor.get_ref<const std::string&>();
    case Json::value_t::number_integer: return std::to_string(valor.get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(valor.get<uint64_t>());
    case Json::value_t::number_float: {
      // The shortest text that reads back to the same double; a fractional
      // literal such as 12.0 keeps its point, so it never passes for an integer.
      char buffer[64];
      const double d = valor.get<double>();
      auto fim = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
      std::string texto(buffer, fim);
      // The search for "e" leaves exponents alone: 100000.0 is shortest as "1e+05" and stays so.
      if (std::isfinite(d) && texto.find_first_of(".e") == std::string::npos) texto += ".0";
      return texto;
    }
    case Json::value_t::boolean: return valor.get<bool>() ? "true" : "false";
    default: return {};
  }
}

// Fractions, booleans, null, objects and arrays give no value, and neither does a number outside
// 32 bits, such as 2147483648. Parsed non-negative literals are unsigned and negative ones signed,
// hence the two numeric cases.
std::optional<int32_t> inteiro(const Json& valor) {
  switch (valor.type()) {
    case Json::value_t::number_integer: {
      const int64_t v = valor.get<int64_t>();
      if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
      return static_cast<int32_t>(v);
    }
    case Json::value_t::number_unsigned: {
      const uint64_t v = valor.get<uint64_t>();
      if (v > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
      return static_cast<int32_t>(v);
    }
    case Json::value_t::string: return plat::toInt(valor.get_ref<const std::string&>());
    default: return std::nullopt;
  }
}

int32_t inteiroOuZero(const Json& valor) { return inteiro(valor).value_or(0); }

int32_t inteiroObrigatorio(const Json& valor) {
  if (auto v = inteiro(valor)) return *v;
  throw plat::Exception("'" + valorTexto(valor) + "' não é um valor inteiro válido");
}

// Accepts the whole trimmed text or nothing. "1,5" becomes 1.5; "1.234,5" keeps its comma because
// a point is present, so the parse stops there and gives no value, as it does at the colon of
// "12:30:00".
static std::optional<double> realDeTexto(std::string_view bruto) {
  std::string texto = plat::trim(bruto);
  if (texto.empty()) return std::nullopt;
  // A decimal comma is the office's own notation; a text carries one or the
  // other, never thousands separators.
  if (texto.find('.') == std::string::npos) {
    auto virgula = texto.find(',');
    if (virgula != std::string::npos && texto.find(',', virgula + 1) == std::string::npos) {
      texto[virgula] = '.';
    }
  }
  std::size_t inicio = 0;
  // from_chars takes no leading plus, so it is stepped over; "+-5" is refused first, since it
  // would otherwise read as -5.
  if (texto[0] == '+') {
    inicio = 1;
    if (texto.size() > 1 && texto[1] == '-') return std::nullopt;
  }
  double resultado = 0;
  const char* fim = texto.data() + texto.size();
  auto [ptr, erro] = std::from_chars(texto.data() + inicio, fim, resultado);
  // The finite check is needed because from_chars also accepts "inf" and "nan".
  if (erro != std::errc() || ptr != fim || !std::isfinite(resultado)) return std::nullopt;
  return resultado;
}

double realOuZero(const Json& valor) {
  if (valor.is_number()) return valor.get<double>();
  if (valor.is_string()) return realDeTexto(valor.get_ref<const std::string&>()).value_or(0.0);
  return 0.0;
}

// Holds for the boolean true and for the exact text "true"; the number 1 and "True" do not count.
bool ehTrue(const Json& valor) { return valorTexto(valor) == "true"; }

}  // namespace mjson

// Chooses the branch that toJSON and fromJSON take for a property. Neither has one for tjArray,
// tjEnum or tjNULL, so classes with lists or enumerations convert those in their own overrides.
TipoJSON getJSONValueByType(TipoPropriedade tipo) {
  switch (tipo) {
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
    case tkWChar: return tjString;
    case tkArray:
    case tkRecord:
    case tkDynArray:
    case tkLista: return tjArray;
    case tkClass:
    case tkPointer: return tjObject;
    case tkChar: return tjBool;
    case tkFloat: return tjFloat;
    case tkInteger:
    case tkInt64: return tjInteger;
    case tkEnumeration: return tjEnum;
    default: return tjNULL;
  }
}

// The empty end of the chain of tables. Being a local static, each table is built on its first
// call, so a derived table finds its base's ready whatever the order of initialization.
const TListaPropriedades& TClasseBase::listaPropriedades() {
  static const TListaPropriedades vazia;
  return vazia;
}

const TListaPropriedades& TClasseBase::propriedades() const { return listaPropriedades(); }

// propriedades is virtual, so this walks the table of the actual class even when called from an
// override. A property without a reader for its kind is skipped, and if two entries share a name,
// the first one written stays.
mjson::JsonPtr TClasseBase::toJSON() const {
  auto json = mjson::novoObjeto();
  for (const TPropriedade& p : propriedades()) {
    switch (getJSONValueByType(p.tipo)) {
      case tjString:
        if (p.lerTexto) json->emplace(p.nome, p.lerTexto(*this));
        break;
      case tjInteger:
        if (p.lerInteiro) {
          // Integers travel as 32-bit values; anything wider is written as 0.
          const int64_t v = p.lerInteiro(*this);
          // For example, 3000000000 is written as 0, not cut to its low 32 bits.
          json->emplace(p.nome, (v < INT32_MIN || v > INT32_MAX) ? 0 : v);
        }
        break;
      case tjFloat:
        if (p.lerReal) json->emplace(p.nome, p.lerReal(*this));
        break;
      case tjBool:
        if (p.lerInteiro) json->emplace(p.nome, p.lerInteiro(*this) != 0);
        break;
      case tjObject:
        if (p.lerObjeto) {
          // A null nested object leaves its key out instead of writing null.
          if (const TClasseBase* aninhado = p.lerObjeto(*this)) {
            json->emplace(p.nome, std::move(*aninhado->toJSON()));
          }
        }
        break;
      default: break;
    }
  }
  return json;
}

// Keys are strict but values are lenient: a missing key raises an error, while a value of the
// wrong kind becomes 0, an empty text or false. Fields are stored in table order, so those before
// a missing key have already changed when the error is raised.
void TClasseBase::fromJSON(const Json& json) {
  for (const TPropriedade& p : propriedades()) {
    if (!p.temEscrita()) continue;
    const TipoJSON tipo = getJSONValueByType(p.tipo);
    // Tested before the key is looked up, so nested objects, lists and enumerations are not
    // demanded here; an override decides whether they are required.
    if (tipo != tjInteger && tipo != tjFloat && tipo != tjString && tipo != tjBool) continue;
    const Json& valor = mjson::parObrigatorio(json, p.nome);
    switch (tipo) {
      case tjInteger:
        if (p.gravarInteiro) p.gravarInteiro(*this, mjson::inteiroOuZero(valor));
        break;
      case tjFloat:
        if (p.gravarReal) p.gravarReal(*this, mjson::realOuZero(valor));
        break;
      case tjString:
        if (p.gravarTexto) p.gravarTexto(*this, mjson::valorTexto(valor));
        break;
      case tjBool:
        if (p.gravarInteiro) p.gravarInteiro(*this, mjson::ehTrue(valor) ? 1 : 0);
        break;
      default: break;
    }
  }
}

// Copies what toJSON writes and the clone's fromJSON reads, nothing else: TCadastroEmpresas does
// not read sistema, so the clone keeps its own. Overrides that append to a list add to what the
// clone already holds, so pass a fresh object for an equal copy.
void TClasseBase::clonar(TClasseBase& clone) const {
  auto json = toJSON();
  clone.fromJSON(*json);
}
