#pragma once
// A list of integers as one bound parameter: the text form of a PostgreSQL
// array ("{1,2,3}"), read by the statement with CAST($n AS integer[]) and
// taken apart with unnest. Lets a whole list (the pairs of a permission, the
// ids of the messages just listed) be compared or written in one statement.

#include <string>
#include <vector>

inline std::string arrayInteiros(const std::vector<int>& valores) {
  std::string texto = "{";
  for (std::size_t i = 0; i < valores.size(); ++i) {
    if (i > 0) texto += ',';
    texto += std::to_string(valores[i]);
  }
  texto += '}';
  return texto;
}
