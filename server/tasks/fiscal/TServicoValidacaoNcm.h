#pragma once
// Whether an NCM code belongs to the basic food basket: the product writer of
// the NF-e import stores the answer in the product's basket flag. The answer
// comes from two fixed lists of NCM prefixes, the basket and its exceptions.
// An object is immutable after construction; const calls are safe from any
// thread.
#include <string>
#include <vector>

class TServicoValidacaoNcm {
 public:
  TServicoValidacaoNcm();

  // True when the code, without its dots, hyphens and blanks, begins with a
  // basket prefix and with no exception prefix (prefixes of two characters
  // or more). A code of at most one such character is never in the basket.
  bool validarNcm(const std::string& ncm) const;

 private:
  // Normalised prefixes, sorted.
  std::vector<std::string> ListaCestaBasica;
  std::vector<std::string> ListaExcessoes;
};
