/*
 * Supplies printers and text outputs that need no print system. Graphic printing goes to a PDF
 * file, and text printing either to a file as the raw stream or to a shared record of calls. The
 * catalogue's own fields choose between them, so a test sets those before asking for an output.
 */
#include "qwvcl/report/testing/CatalogoTeste.h"

#include <QPrinter>
#include <fstream>

#include "platform/base/Exception.h"
#include "qwvcl/report/SaidaTexto.h"

namespace {

// The raw stream written to a file, as a print-to-file queue would.
class SaidaTextoArquivo : public SaidaTextoBruta {
 public:
  explicit SaidaTextoArquivo(std::string caminho) : caminho_(std::move(caminho)) {}

 protected:
  // Runs from EndDoc with the whole stream, replacing what the file held; Abort alone writes
  // nothing.
  void entregar(const std::string& bytes) override {
    std::ofstream f(caminho_, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) throw plat::Exception("Erro gravando '" + caminho_ + "'.");
  }

 private:
  std::string caminho_;
};

// Records each call in a register shared with the catalogue, so the record outlives this output.
// Ends and aborts are only counted.
class SaidaGravada : public SaidaTexto {
 public:
  explicit SaidaGravada(std::shared_ptr<RegistroTexto> r) : r_(std::move(r)) {}
  void NewPage() override { grava({true, 0, {}}); }
  void TextOut(int y, const std::string& bytes) override { grava({false, y, bytes}); }
  void EndDoc() override { ++r_->fins; }
  void Abort() override { ++r_->abortos; }

 private:
  void grava(RegistroTexto::Chamada c) {
    r_->chamadas.push_back(std::move(c));
    // The observer runs after the call is stored and receives the stored entry.
    if (r_->observador) r_->observador(r_->chamadas.back());
  }
  std::shared_ptr<RegistroTexto> r_;
};

}  // namespace

std::unique_ptr<QPrinter> CatalogoTeste::criarQPrinter(const Impressora& i) {
  auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
  p->setOutputFormat(QPrinter::PdfFormat);
  // One file per printer name, so printing again to the same printer reuses the same path.
  p->setOutputFileName(QString::fromStdString(pastaPdf + "/" + i.nome + ".pdf"));
  p->setFullPage(true);
  return p;
}

std::unique_ptr<SaidaTexto> CatalogoTeste::criarSaidaTexto(const Impressora&, const std::string&) {
  // A file path takes precedence over the register.
  if (!arquivoTexto.empty()) return std::make_unique<SaidaTextoArquivo>(arquivoTexto);
  return std::make_unique<SaidaGravada>(registro);
}
