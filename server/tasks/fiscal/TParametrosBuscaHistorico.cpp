/*
 * Normalises the two texts at each reading, so the fields keep what the setters were given.
 */
#include "server/tasks/fiscal/TParametrosBuscaHistorico.h"

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"

std::string TParametrosBuscaHistorico::getNaturezaOperacao() const {
  return plat::utf8::upper(plat::trim(NaturezaOperacao));
}

std::string TParametrosBuscaHistorico::getUf() const { return plat::trim(plat::utf8::upper(Uf)); }
