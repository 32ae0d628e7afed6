#pragma once
// The base of every model object: a class declares its properties once, in a
// table (name, kind, accessors), and the base turns any object into a JSON
// object and back through that table. A subclass writes by hand only what the
// generic rules leave out (enumerations, booleans, lists, dates), using the
// helpers of ModeloJson.h, so the JSON library is compiled in one unit only.

#include <cstdint>
#include <string>
#include <vector>

#include "server/model/ModeloJson.h"

// The JSON class a property kind is mapped to.
enum TipoJSON {
  tjString = 0,
  tjArray = 1,
  tjObject = 2,
  tjNULL = 3,
  tjBool = 4,
  tjFloat = 5,
  tjInteger = 6,
  tjEnum = 7,
  tjTime = 8,  // never produced
  tjDate = 9,  // never produced
};

// Kinds of a declared property. tkLista is a property holding a TListaGenerica.
enum TipoPropriedade {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,  // enumerations and booleans
  tkFloat,        // TDateTime included
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
  tkLista,
};

class TClasseBase;

// One declared property. Only the accessors of its kind are set; a null
// writer makes the property read-only. Tables are built once per class (see
// TPropriedades.h) and never change afterwards.
struct TPropriedade {
  const char* nome = "";
  TipoPropriedade tipo = tkUnknown;
  std::string (*lerTexto)(const TClasseBase&) = nullptr;
  void (*gravarTexto)(TClasseBase&, const std::string&) = nullptr;
  int64_t (*lerInteiro)(const TClasseBase&) = nullptr;
  void (*gravarInteiro)(TClasseBase&, int64_t) = nullptr;
  double (*lerReal)(const TClasseBase&) = nullptr;
  void (*gravarReal)(TClasseBase&, double) = nullptr;
  // Objects: the referenced object when it is a model object, else null.
  const TClasseBase* (*lerObjeto)(const TClasseBase&) = nullptr;

  bool temEscrita() const { return gravarTexto || gravarInteiro || gravarReal; }
};

using TListaPropriedades = std::vector<TPropriedade>;

TipoJSON getJSONValueByType(TipoPropriedade tipo);

class TClasseBase {
 public:
  TClasseBase() = default;
  virtual ~TClasseBase() = default;
  TClasseBase(const TClasseBase&) = delete;
  TClasseBase& operator=(const TClasseBase&) = delete;

  // Fills this object from a JSON object (which stays the caller's): every
  // writable text, integer, floating and boolean-character property from the
  // key of its name. A missing key raises plat::Exception at that property;
  // the properties read before it keep their new values.
  virtual void fromJSON(const nlohmann::ordered_json& json);
  // A new JSON object of this object's properties, in property-list order.
  virtual mjson::JsonPtr toJSON() const;
  // Copies this object into `clone` by letting the clone read this object's
  // JSON, so the clone's class decides how it is read.
  virtual void clonar(TClasseBase& clone) const;

  // This class's properties: its own in declaration order, then its base's.
  virtual const TListaPropriedades& propriedades() const;
  static const TListaPropriedades& listaPropriedades();
};
