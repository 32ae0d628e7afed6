#include "qwvcl/report/testing/CatalogoTeste.h"

#include <QPrinter>

#include "qwvcl/report/SaidaTexto.h"

namespace {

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
    if (r_->observador) r_->observador(r_->chamadas.back());
  }
  std::shared_ptr<RegistroTexto> r_;
};

}  // namespace

std::unique_ptr<QPrinter> CatalogoTeste::criarQPrinter(const Impressora& i) {
  auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
  p->setOutputFormat(QPrinter::PdfFormat);
  p->setOutputFileName(QString::fromStdString(pastaPdf + "/" + i.nome + ".pdf"));
  p->setFullPage(true);
  return p;
}

std::unique_ptr<SaidaTexto> CatalogoTeste::criarSaidaTexto(const Impressora&, const std::string&) {
  if (!arquivoTexto.empty()) return std::make_unique<SaidaTextoArquivo>(arquivoTexto);
  return std::make_unique<SaidaGravada>(registro);
}
