#pragma once
// Test helpers: JSON text of a model object and parsing of literal texts.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/model/TClasseBase.h"

inline std::string jsonDe(const TClasseBase& objeto) { return mjson::texto(*objeto.toJSON()); }

inline mjson::JsonPtr lerJson(const std::string& texto) {
  auto json = mjson::parse(texto);
  if (!json) ADD_FAILURE() << "JSON inválido no teste: " << texto;
  return json ? std::move(json) : mjson::novoObjeto();
}
