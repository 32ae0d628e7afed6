#pragma once
// JSON helpers of the model. Headers of the model see only the forward
// declaration of nlohmann's ordered_json; every operation on a JSON value lives
// in the one mapping unit (TClasseBase.cpp), so its templates compile once.
// Code outside the model that handles the values includes nlohmann/json.hpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace mjson {

using Json = nlohmann::ordered_json;

struct Liberar {
  void operator()(Json* json) const noexcept;
};
// A JSON value owned by whoever holds the pointer.
using JsonPtr = std::unique_ptr<Json, Liberar>;

JsonPtr novoObjeto();
JsonPtr novoArray();
JsonPtr copia(const Json& valor);

// Parses a JSON text. When an object repeats a key, the first pair is kept and
// the later ones dropped (the client's readers take the first). Answers null
// when the text is not valid JSON or nests deeper than 200 levels.
JsonPtr parse(std::string_view texto);
// Compact JSON text (UTF-8; invalid bytes become U+FFFD rather than failing).
std::string texto(const Json& valor);

// Writing pairs into an object: each call appends the pair at the end, after
// removing a pair of the same name.
void addTexto(Json& objeto, std::string_view chave, std::string_view valor);
void addInteiro(Json& objeto, std::string_view chave, int64_t valor);
void addReal(Json& objeto, std::string_view chave, double valor);
void addBool(Json& objeto, std::string_view chave, bool valor);
void addValor(Json& objeto, std::string_view chave, JsonPtr valor);
void remover(Json& objeto, std::string_view chave);
// Appending to an array.
void arrayAdd(Json& array, JsonPtr valor);
void arrayAddTexto(Json& array, std::string_view valor);

// Reading. `par` answers the value of the key (exact case), or null when the
// key is absent or `objeto` is no object; `parObrigatorio` raises
// plat::Exception for an absent key.
const Json* par(const Json& objeto, std::string_view chave);
const Json& parObrigatorio(const Json& objeto, std::string_view chave);
bool ehObjeto(const Json& valor);
bool ehArray(const Json& valor);
// The array under the key, raising plat::Exception when it is no array.
const Json& comoArray(const Json& valor, std::string_view chave);
// The object under the key, raising plat::Exception when it is no object.
const Json& comoObjeto(const Json& valor, std::string_view chave);
std::size_t tamanho(const Json& array);
const Json& item(const Json& array, std::size_t indice);

// The value's text: a string's content, a number's digits, "true"/"false";
// empty for null, objects and arrays.
std::string valorTexto(const Json& valor);
// A 32-bit integer: a JSON integer literal in range, or a string whose whole
// text is one; anything else (12.0, 1e2, 3000000000, "10:30:00") is empty.
std::optional<int32_t> inteiro(const Json& valor);
// The same, 0 when there is no integer.
int32_t inteiroOuZero(const Json& valor);
// The same, raising the conversion error of the value's text.
int32_t inteiroObrigatorio(const Json& valor);
// A number: any JSON number, or a string whose whole text is a decimal number
// (point, or a lone decimal comma); 0 otherwise. Independent of the locale.
double realOuZero(const Json& valor);
// True exactly when the value's text is "true".
bool ehTrue(const Json& valor);

}  // namespace mjson
