/*
 * Supplies the installed printers and remembers which one is current. Callers go through one
 * replaceable catalogue, created on first use, and the choice is kept as an index into its list.
 * Since that list is read again at each call, an index means something only against the present
 * list and is checked again when an entry is fetched.
 */
#include "qwvcl/report/CatalogoImpressoras.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "qwvcl/report/SaidaTexto.h"

namespace {

// CUPS through Qt's printer information.
class CatalogoSistema : public CatalogoImpressoras {
 public:
  std::vector<Impressora> impressoras() override {
    std::vector<Impressora> r;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
      Impressora i;
      i.nome = info.printerName().toStdString();
      // Users name their printers in the description ("printer-info"),
      // where blanks are allowed; the queue's own name has none.
      const QString descricao = info.description();
      i.dispositivo = (descricao.isEmpty() ? info.printerName() : descricao).toStdString();
      i.driver = info.makeAndModel().toStdString();
      for (const QPageSize& p : info.supportedPageSizes()) i.papeis.push_back(p.name().toStdString());
      r.push_back(std::move(i));
    }
    return r;
  }

  // The index is counted in the same list and order that impressoras() walks, so it can be used
  // with that result. A default name that is not in the list gives -1.
  int padrao() override {
    const QString nome = QPrinterInfo::defaultPrinterName();
    if (nome.isEmpty()) return -1;
    const QList<QPrinterInfo> lista = QPrinterInfo::availablePrinters();
    for (int i = 0; i < lista.size(); ++i)
      if (lista[i].printerName() == nome) return i;
    return -1;
  }

  std::unique_ptr<QPrinter> criarQPrinter(const Impressora& i) override {
    // Looked up by the queue's name; dispositivo may hold the description, which does not identify
    // a queue.
    auto p =
        std::make_unique<QPrinter>(QPrinterInfo::printerInfo(QString::fromStdString(i.nome)), QPrinter::HighResolution);
    // Puts the painter's origin at the paper's corner instead of at the printable area's.
    p->setFullPage(true);
    return p;
  }

  std::unique_ptr<SaidaTexto> criarSaidaTexto(const Impressora& i, const std::string& titulo) override {
    return std::make_unique<SaidaTextoCups>(i.nome, titulo);
  }
};

std::unique_ptr<CatalogoImpressoras>& instalado() {
  static std::unique_ptr<CatalogoImpressoras> c;
  return c;
}

// -1 means no choice was made, so the default is looked up at each call and follows a change in
// the system.
int indiceAtual = -1;

}  // namespace

CatalogoImpressoras& catalogoImpressoras() {
  auto& c = instalado();
  if (!c) c = std::make_unique<CatalogoSistema>();
  return *c;
}

// Destroys the catalogue in place, so references obtained earlier from catalogoImpressoras() end
// here. The index is cleared because it counted in the old list.
void instalarCatalogoImpressoras(std::unique_ptr<CatalogoImpressoras> c) {
  instalado() = std::move(c);
  indiceAtual = -1;
}

int PrinterIndex() {
  if (indiceAtual >= 0) return indiceAtual;
  return catalogoImpressoras().padrao();
}

// With three printers 0 to 2 are kept, while 3 or -5 is stored as -1.
void SetPrinterIndex(int indice) {
  // The list is read only for an index to check.
  indiceAtual = indice >= 0 && indice < static_cast<int>(catalogoImpressoras().impressoras().size()) ? indice : -1;
}

std::optional<Impressora> impressoraAtual() {
  auto lista = catalogoImpressoras().impressoras();
  const int i = PrinterIndex();
  // The list may have become shorter since the index was set, and PrinterIndex() does not check a
  // stored one.
  if (i < 0 || i >= static_cast<int>(lista.size())) return std::nullopt;
  return std::move(lista[static_cast<std::size_t>(i)]);
}
