// A second process for the spool tests: it keeps spools alive in its
// current folder and names temporary files there, one command per line.
//   cria  -> makes a live spool; answers its file name
//   nome  -> NomeArqTemp("QWR"); answers the name made
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/report/QWRPrinter.h"

int main() {
  std::vector<std::unique_ptr<QWRPrinter>> vivos;
  std::string comando;
  while (std::getline(std::cin, comando)) {
    try {
      if (comando == "cria") {
        vivos.push_back(std::make_unique<QWRPrinter>(nullptr));
        std::cout << vivos.back()->nomeArquivo() << std::endl;
      } else if (comando == "nome") {
        std::cout << QWRPrinter::NomeArqTemp("QWR") << std::endl;
      } else {
        std::cout << "comando?" << std::endl;
      }
    } catch (const std::exception& e) {
      std::cout << "erro " << e.what() << std::endl;
    }
  }
  return 0;
}
