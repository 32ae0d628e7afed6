#pragma once
// Small text rules the definitions share: field lists and names.
#include <string>
#include <string_view>
#include <vector>

namespace qwre {

// The parts of a field list as the definitions walk it with DesmStr: always
// the first part (empty for an empty text), then each further one.
std::vector<std::string> partesPontoVirgula(std::string_view s);
// True when every character is 0-9, A-Z or a-z.
bool apenasAlfanumericos(std::string_view s);
// Case-insensitive key used by the name lookups.
std::string chaveNome(std::string_view s);

}  // namespace qwre
