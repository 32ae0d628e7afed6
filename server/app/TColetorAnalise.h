#pragma once
// The process-wide holder of the usage-analytics client: the collection
// endpoint (a setting, conf.ini [VORN] EnderecoAnalise; empty by default) and
// an empty parameter list. Nothing in the system sends through it; the main
// window keeps it for the whole run.

#include <string>
#include <utility>
#include <vector>

class TColetorAnalise {
 public:
  explicit TColetorAnalise(std::string endereco) : fEndereco(std::move(endereco)) {}
  const std::string& getEndereco() const { return fEndereco; }
  const std::vector<std::pair<std::string, std::string>>& getParametros() const { return fParametros; }

 private:
  std::string fEndereco;
  std::vector<std::pair<std::string, std::string>> fParametros;
};
