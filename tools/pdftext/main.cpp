// ExtratorTextoPdf <arquivo.pdf>: splits the file into one PDF and one text
// file per page, beside it. Errors, a document past the page or text
// budget included, go to stderr and end with exit status 1.

#include <cstring>
#include <exception>
#include <iostream>

#include "tools/pdftext/Conversor.h"
#include "tools/pdftext/PdfDocumento.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Uso: ExtratorTextoPdf <arquivo.pdf>\n"
                 "Grava, ao lado do arquivo, um PDF e um arquivo de texto por página.\n"
                 "Recusa, sem gravar nada, documentos de mais de "
              << kMaxPaginas << " páginas ou de mais de\n"
              << kMaxOperacoesTexto << " operações de texto. Status 0: todas as páginas gravadas; 1: erro.\n";
    return 0;
  }
  try {
    if (argc < 2 || argv[1][0] == '\0') {
      std::cerr << "Informe o arquivo PDF a converter.\n";
      return 1;
    }
    converterPdf(argv[1]);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
