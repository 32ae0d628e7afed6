#pragma once
// How a party of an NF-e document (its IE and telephone) is written into the
// fiscal-books records: the participant record of the import file and the
// supplier the product look-up creates use the same rules.
#include <string>

// The IE in upper case with blanks trimmed; "ISENTO", "ISENTA" and an empty
// value give "". Otherwise, by the party's UF (upper case, trimmed): RS
// left-pads with "0" to 10 characters, ES and CE to 9, MG pads a value of
// exactly 11 characters to 13; any other UF leaves it as it is.
std::string inscricaoEstadualParticipante(const std::string& ie, const std::string& uf);

// A telephone longer than 12 characters loses a leading "55", then keeps its
// last 12 characters; a "0" is then prepended while it has 10 characters or
// fewer (an empty telephone gives eleven zeros).
std::string telefoneParticipante(const std::string& fone);
