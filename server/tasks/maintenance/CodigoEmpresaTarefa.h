#pragma once
// A company code of a task's list as a number, for the tasks of this folder
// that run per company.

#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

// Raises "'<text>' não é um valor inteiro válido" for a text that is not one.
inline int codigoEmpresaTarefa(const std::string& texto) {
  const auto codigo = plat::toInt(texto);
  if (!codigo) throw plat::Exception("'" + texto + "' não é um valor inteiro válido");
  return *codigo;
}
