#pragma once
// The checker of the filter and highlight language. An expression is a
// sequence of conditions `field operator 'constant'` joined by E (and) and OU
// (or), with parentheses; blanks are ignored everywhere, constants included.
// The compiler (QWExpressaoFiltro.h) reads the same tokens the same way.
//
// Expressions are UTF-8 here; they are read as Windows-1252 bytes, the form
// the records hold.
#include <string>

class QWTable;

// Result code 0 to 7 for the text against the table, an index into
// ErrosFiltro (QWFiltro.h); 1 means valid. `fixo`: the expression is the
// table's fixed highlight (or names options by their texts). Re-entrant.
int ValidaFiltro(const std::string& expressao, QWTable& tabela, bool fixo);

// Splits a field token: the characters before the first "[" form the name,
// the characters after it, brackets left out, the element text.
void DesmCampoElementoFiltro(const std::string& token, std::string& nome, std::string& elemento);

// Conditions one compiled expression can hold: their numbers are kept in one
// signed byte.
constexpr int MaxCondicoesFiltro = 128;

namespace filtro_detalhe {
// Shared by the checker and the compiler.
bool caracterCampo(unsigned char c);
bool caracterOperador(unsigned char c);  // < = > E O U
// One of "=", ">", "<", ">=", "<=", "<>": its code (0, 1, 2, 3, -1, -2);
// other texts give 99.
int codigoOperador(const std::string& token);
// Whether the type takes patterns with "*" (texts and documents; options
// only in a fixed expression).
bool tipoComCuringa(int tipo, bool fixo);
}  // namespace filtro_detalhe
