/*
 * Resolves a system's acronym to its id, name and visibility through a fixed table, and reads and
 * writes systems as JSON. Setting the acronym is the central step: the constructor, the factory,
 * the property table and the JSON reading all go through it, so they share one upper-casing and
 * lookup. Two free functions use the first rows of the same table to convert between a registry
 * system's number and its acronym.
 */
#include "server/model/TSistema.h"

#include "platform/base/Utf8.h"
#include "server/model/SistemasCadastro.h"
#include "server/model/TPropriedades.h"

namespace {

struct LinhaSistema {
  const char* sigla;
  int32_t id;
  const char* nome;
  bool visivel;
};

// Write acronyms here in upper case, since the lookup compares them with upper-cased input. The
// OUTRO row is matched like any other and is not a fallback for unknown acronyms.
constexpr LinhaSistema tabelaSistemas[] = {
    {"ATQW", 10001, "ATQW-Correção/Depreciação", true},
    {"DPQW", 10002, "DPQW-Folha de Pagamento", true},
    {"EFQW", 10003, "EFQW-Escrita Fiscal", true},
    {"SCQW", 10004, "SCQW-Contabilidade", true},
    {"GEQW", 10005, "GEQW-Gerenciador de Escritórios", true},
    {"ESQW", 10006, "ESQW-Editor de Arquivos da EFD", false},
    {"VORN", 10007, "VORN-Robô", true},
    {"BKP", 10008, "Backup", false},
    {"ATU", 10009, "Atualização", false},
    {"INT", 10010, "Interligação", false},
    {"VNCLIENTE", 10011, "VORN-Cliente", false},
    {"OUTRO", 11000, "Outro - Sistema não identificado", false},
};

// The first five rows are the systems with a company registry, by number.
constexpr int kSistemasCadastro = 5;
// Stops the build if a row is inserted or moved among the first five, because the functions below
// turn positions into numbers. Only the ids are checked: index 0 must hold 10001 and index 4 must
// hold 10005.
static_assert([] {
  for (int i = 0; i < kSistemasCadastro; ++i)
    if (tabelaSistemas[i].id != 10001 + i) return false;
  return true;
}());

}  // namespace

// Number 3 reads index 2 and gives "EFQW"; 0 or 6 gives an empty text. The pointer refers to
// static storage, so the caller must not free it.
const char* siglaSistemaCadastro(int numero) {
  if (numero < 1 || numero > kSistemasCadastro) return "";
  return tabelaSistemas[numero - 1].sigla;
}

// The inverse of the function above, with 0 for no match. The comparison is exact, so "EFQW" gives
// 3 but "efqw" gives 0, unlike setSigla.
int numeroSistemaCadastro(std::string_view sigla) {
  for (int i = 0; i < kSistemasCadastro; ++i)
    if (sigla == tabelaSistemas[i].sigla) return i + 1;
  return 0;
}

TSistema::TSistema() { setSigla("VORN"); }

void TSistema::setSigla(std::string_view sigla) {
  fSigla = plat::utf8::upper(sigla);
  for (const LinhaSistema& linha : tabelaSistemas) {
    if (fSigla == linha.sigla) {
      fId = linha.id;
      fNome = linha.nome;
      fVisivel = linha.visivel;
      return;
    }
  }
}

std::unique_ptr<TSistema> getNewSistemaPorSigla(std::string_view sigla) {
  auto sistema = std::make_unique<TSistema>();
  sistema->setSigla(sigla);
  return sistema;
}

const TListaPropriedades& TSistema::listaPropriedades() {
  static const TListaPropriedades lista = [] {
    TPropriedade sigla = prop::texto<&TSistema::fSigla>("sigla");
    // Replaces the plain member write, so that a generic write of the acronym also looks up the
    // table.
    sigla.gravarTexto = [](TClasseBase& o, const std::string& v) { static_cast<TSistema&>(o).setSigla(v); };
    return juntar({prop::inteiro<&TSistema::fId>("id"), sigla,
                   prop::somenteLeitura(prop::texto<&TSistema::fNome>("nome")), prop::enumeracao("visivel")},
                  TClasseBase::listaPropriedades());
  }();
  return lista;
}

const TListaPropriedades& TSistema::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TSistema::toJSON() const {
  auto json = TClasseBase::toJSON();
  // The table only names this property as an enumeration; its value is written here as a JSON
  // boolean.
  mjson::addBool(*json, "visivel", fVisivel);
  return json;
}

void TSistema::fromJSON(const nlohmann::ordered_json& json) {
  // Not the generic reading: only the four keys of a system, in this order, so
  // a known acronym sets the id from the table while name and visibility come
  // from the JSON.
  fId = mjson::inteiroObrigatorio(mjson::parObrigatorio(json, "id"));
  // Must follow the id and precede the name: with id 5, sigla "efqw" and nome "X", the id becomes
  // 10003 and the name ends as "X". An unknown acronym keeps the 5.
  setSigla(mjson::valorTexto(mjson::parObrigatorio(json, "sigla")));
  fNome = mjson::valorTexto(mjson::parObrigatorio(json, "nome"));
  fVisivel = mjson::ehTrue(mjson::parObrigatorio(json, "visivel"));
}
