// Fills the test fixture's template database: the same creation path a new
// installation takes, run once so every database test can copy the result.
// Reads the fixture's cluster from VORN_TEST_PG (connection.conf,
// secrets.conf).
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "server/persistence/TBancoDados.h"
#include "server/persistence/TManutencaoBanco.h"

int main() {
  try {
    const char* pasta = std::getenv("VORN_TEST_PG");
    if (pasta == nullptr) {
      std::cerr << "VORN_TEST_PG não definido\n";
      return 2;
    }
    std::map<std::string, std::string> conexao;
    std::ifstream in(std::string(pasta) + "/connection.conf");
    std::string linha;
    while (std::getline(in, linha)) {
      const auto igual = linha.find('=');
      if (igual != std::string::npos) conexao[linha.substr(0, igual)] = linha.substr(igual + 1);
    }
    plat::secrets::setPath(std::string(pasta) + "/secrets.conf");
    TBancoDados banco;
    banco.setDireruzi(conexao["host"]);
    banco.setPorta(conexao["port"]);
    banco.setUsuario(conexao["user"]);
    banco.setBanco(conexao["template"]);
    TManutencaoBanco manutencao(banco);
    manutencao.converterBanco();
    std::cout << "template database " << conexao["template"] << " version " << TManutencaoBanco::versaoScript() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
