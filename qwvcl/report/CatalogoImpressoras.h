#pragma once
// The printers of the machine as printing and the print options dialog see
// them, standing for the platform's printer object: the installed printers
// in the system's order, the default one and the process-wide current
// printer, which the dialog chooses and printing uses.
//
// The system's catalogue reads CUPS through Qt. A program without printers
// (the tests) installs its own catalogue in its place. GUI thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPrinter;
class SaidaTexto;

struct Impressora {
  std::string nome;  // the queue a job is sent to
  // The name users see and write the printing markers into ("... CNV1 0"):
  // the queue's description, or its name when it has none.
  std::string dispositivo;
  std::string driver;               // the driver's make and model
  std::vector<std::string> papeis;  // the supported paper names, in the driver's order
};

class CatalogoImpressoras {
 public:
  virtual ~CatalogoImpressoras() = default;
  // Reads the installed printers again, in the system's order.
  virtual std::vector<Impressora> impressoras() = 0;
  // The default printer's place in that list; -1 when there is none.
  virtual int padrao() = 0;
  // A printer for a graphic job on `i`, not yet begun: high resolution,
  // full page. The caller owns it.
  virtual std::unique_ptr<QPrinter> criarQPrinter(const Impressora& i) = 0;
  // The raw job of a text-mode report on `i`, titled `titulo`.
  virtual std::unique_ptr<SaidaTexto> criarSaidaTexto(const Impressora& i, const std::string& titulo) = 0;
};

// The process's catalogue: the system's unless another was installed.
CatalogoImpressoras& catalogoImpressoras();
// Puts `c` in place of the system's catalogue (none: the system's again)
// and makes the default printer current.
void instalarCatalogoImpressoras(std::unique_ptr<CatalogoImpressoras> c);

// The current printer, as an index into the catalogue's list. -1 selects the
// default printer; reading then gives the default's index (-1 without
// printers). An index past the list also selects the default.
int PrinterIndex();
void SetPrinterIndex(int indice);
// The current printer's entry, read again; none without printers.
std::optional<Impressora> impressoraAtual();
