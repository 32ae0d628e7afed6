#pragma once
// The sample server class the dispatcher's tests and its fuzz target both
// serve: one method of each kind of parameter the server's classes declare
// (text, integer, boolean, JSON object and array, several at once), a
// procedure, a method that fails, one that answers accented text, and the
// login pair (login sets the session's user, quemSou answers it).
//
// "updateGravar" is left to the caller: the tests declare it without
// parameters, to see which method each HTTP verb reaches, the fuzz target
// with an object, so a request body reaches a parameter.

#include "platform/datasnap/Registry.h"

namespace plat::datasnap::test {

// Declares on `c` (normally "TTesteMetodos"): eco(texto), soma(a, b),
// inverte(valor), objeto(obj), lista(itens), misto(id, data, obj),
// nulo(texto), acceptGravar, cancelGravar, Gravar, nada, falha, acentos,
// login(usuario), quemSou. Answers `c`.
ServerClass& addSampleMethods(ServerClass& c);

}  // namespace plat::datasnap::test
