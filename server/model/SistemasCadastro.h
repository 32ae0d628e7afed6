#pragma once
// The desktop systems that keep a company registry, numbered 1 to 5 in the
// order of their ids in the systems table (10000 + the number): ATQW, DPQW,
// EFQW, SCQW, GEQW. The one list of them; a caller with its own order (a
// list shown to users) keeps that order itself.

#include <string_view>

// The acronym of `numero` (a literal), or "" outside 1..5.
const char* siglaSistemaCadastro(int numero);
// The number of one of those five acronyms, compared as given (upper case);
// 0 for any other text.
int numeroSistemaCadastro(std::string_view sigla);
