#include "qwvcl/report/ui/GanchosRelatorio.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <algorithm>
#include <cstdint>

#include "platform/base/UiHooks.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/recordengine/MedidorReindexacao.h"
#include "qwvcl/report/ui/Reindexa.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

namespace qwvcl::ui {

namespace {

// The window lives from the start to the end of one rebuild. No event loop
// runs meanwhile, so the controls are repainted here; nothing else of the
// program runs under the rebuild's feet.
class JanelaReindexacao : public MedidorReindexacao {
 public:
  explicit JanelaReindexacao(const InicioReindexacao& inicio) : mostrarTempo_(inicio.mostrarTempo) {
    Reindexa1 = new TReindexa1();
    Reindexa1->Label1->setText(QString::fromStdString(inicio.titulo));
    Reindexa1->Label1->adjustSize();
    Reindexa1->Label8->setText(QString::fromStdString(inicio.arquivo));
    Reindexa1->Label8->adjustSize();
    Reindexa1->Gauge->setValue(0);
    Reindexa1->show();
    Reindexa1->Label1->repaint();
    Reindexa1->Label8->repaint();
    if (mostrarTempo_) Reindexa1->ProcessaTempo().processar(0);
    // The gauge counts in int; a larger rebuild is drawn in proportion.
    escala_ = inicio.maximo > INT32_MAX ? inicio.maximo / INT32_MAX + 1 : 1;
    Reindexa1->Gauge->setMaximum(static_cast<int>(inicio.maximo / escala_));
  }
  ~JanelaReindexacao() override {
    Reindexa1->close();
    delete Reindexa1;
    Reindexa1 = nullptr;
  }
  void avancar() override {
    if (++passos_ % escala_ != 0) return;
    QProgressBar* g = Reindexa1->Gauge;
    const int antes = g->value() * 100 / std::max(g->maximum(), 1);
    g->setValue(g->value() + 1);
    if (mostrarTempo_) Reindexa1->ProcessaTempo().processar(1);
    // A repaint per percent: enough to see it move, cheap on large tables.
    if (g->value() * 100 / std::max(g->maximum(), 1) != antes) {
      g->repaint();
      if (mostrarTempo_)
        for (QLabel* l : {Reindexa1->Label2, Reindexa1->Label3, Reindexa1->Label4}) l->repaint();
    }
  }

 private:
  bool mostrarTempo_;
  int64_t escala_ = 1;
  int64_t passos_ = 0;
};

bool naThreadDaInterface() { return qApp != nullptr && QThread::currentThread() == qApp->thread(); }

}  // namespace

void openWithDesktop(const std::string& path) {
  try {
    plat::SpawnOptions opcoes;
    opcoes.argv = {"xdg-open", path};
    opcoes.output = plat::ChildOutput::Discard;
    plat::ProgramLauncher::start(opcoes).detach();
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Warning,
                  "N\u00e3o foi poss\u00edvel abrir " + path + ": " + e.what());
  }
}

void installReportHandlers() {
  setFabricaMedidorReindexacao(
      [](const InicioReindexacao& inicio) -> std::unique_ptr<MedidorReindexacao> {
        if (!naThreadDaInterface() || Reindexa1 != nullptr) return nullptr;
        return std::make_unique<JanelaReindexacao>(inicio);
      });
  if (isWindowless()) {
    plat::ui::setOpenDocumentHandler({});
  } else {
    plat::ui::setOpenDocumentHandler(openWithDesktop);
  }
}

}  // namespace qwvcl::ui
