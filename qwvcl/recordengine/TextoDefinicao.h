#pragma once
// Small text rules the definitions share: splitting of field lists, the level
// pattern of classification fields and the character classes of names.
#include <string>
#include <string_view>
#include <vector>

namespace qwre {

// Parts of a text split at ";" as the desktop programs split field lists: an
// empty text gives one empty part.
std::vector<std::string> partesPontoVirgula(std::string_view s);
// Number of parts at any of ";", " ", ",", "~", "´", "`", "¨", "^"; 0 for an
// empty text.
int contarPartes(std::string_view s);
// Sum of the digits at positions 1, 3, 5 ... of a level pattern ("1,1,1,2,3": 8).
int digitosClassificacao(std::string_view formato);
// Number of levels of a pattern: its length halved, rounded up (5 for the above).
int niveisClassificacao(std::string_view formato);
// True when every character is 0-9, A-Z or a-z.
bool apenasAlfanumericos(std::string_view s);
// Case-insensitive key used by the name lookups.
std::string chaveNome(std::string_view s);

}  // namespace qwre
