#pragma once
// A printer catalogue for tests, where no printer exists: printers made up
// by the test, graphic jobs printed to PDF files, text jobs recorded call by
// call (or written to a file as the raw stream). Install it with
// instalarCatalogoImpressoras; the registry and the folder outlive it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/report/CatalogoImpressoras.h"

// What a text job received.
struct RegistroTexto {
  struct Chamada {
    bool novaPagina = false;  // a NewPage call; else a TextOut
    int y = 0;
    std::string bytes;
    bool operator==(const Chamada&) const = default;
  };
  std::vector<Chamada> chamadas;
  int fins = 0, abortos = 0;  // EndDoc and Abort calls
  // Called with each call as it is recorded (the test looks at the screen).
  std::function<void(const Chamada&)> observador;
};

class CatalogoTeste : public CatalogoImpressoras {
 public:
  std::vector<Impressora> lista;
  int indicePadrao = 0;
  // Graphic jobs print to <pastaPdf>/<queue name>.pdf.
  std::string pastaPdf;
  // Text jobs: recorded here, or, with arquivoTexto set, written to it raw.
  std::shared_ptr<RegistroTexto> registro = std::make_shared<RegistroTexto>();
  std::string arquivoTexto;

  std::vector<Impressora> impressoras() override { return lista; }
  int padrao() override { return lista.empty() ? -1 : indicePadrao; }
  std::unique_ptr<QPrinter> criarQPrinter(const Impressora& i) override;
  std::unique_ptr<SaidaTexto> criarSaidaTexto(const Impressora& i, const std::string& titulo) override;
};
