#include "qwvcl/report/ui/GanchosRelatorio.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/base/ShowFile.h"
#include "platform/base/UiHooks.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/recordengine/MedidorReindexacao.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/ui/ExpEx.h"
#include "qwvcl/report/ui/PedePrint.h"
#include "qwvcl/report/ui/ProcRel.h"
#include "qwvcl/report/ui/Reindexa.h"
#include "qwvcl/report/ui/SelColExcel.h"
#include "qwvcl/util/ui/Evolucao.h"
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

// The exports' window of the utilities (Evolucao1) as the engine sees it.
class EvolucaoQt : public EvolucaoExportacao {
 public:
  void executar(const std::string& titulo, const std::string& mensagem, std::function<void()> trabalho) override {
    TEvolucao1* w = Evolucao1();
    w->Timer1OnTimer = [trabalho = std::move(trabalho)](QObject*) { trabalho(); };
    // The window outlives the export: it must not keep the work.
    struct Solta {
      TEvolucao1* w;
      ~Solta() { w->Timer1OnTimer = nullptr; }
    } solta{w};
    w->executar(titulo, mensagem, true);
  }
  void iniciarEtapa(const std::string& titulo, const std::string& mensagem) override {
    Evolucao1()->iniciarEtapa(titulo, mensagem);
  }
  void definirMaximo(int maximo) override { Evolucao1()->setMaximo(maximo); }
  void avancar() override { Evolucao1()->avancar(); }
  void parar() override { Evolucao1()->pararTimer(); }
  bool interrompido() const override { return Evolucao1()->foiInterrompido(); }
  void fechar() override { Evolucao1()->close(); }
};

bool naThreadDaInterface() { return qApp != nullptr && QThread::currentThread() == qApp->thread(); }

}  // namespace

void openWithDesktop(const std::string& path) {
  const std::size_t barra = path.find_last_of('/');
  const std::string nome = barra == std::string::npos ? path : path.substr(barra + 1);
  showWithDesktop(path, [path, nome] {
    plat::ui::showMessage({.title = "",
                           .text = "N\u00e3o foi poss\u00edvel abrir " + nome + ".\nArquivo gravado em:\n" + path,
                           .icon = plat::ui::Icon::Warning});
  });
}

void showWithDesktop(const std::string& path, std::function<void()> failed) {
  if (!naThreadDaInterface()) {
    // The watch below runs on the main thread's timers.
    if (qApp)
      QMetaObject::invokeMethod(
          qApp, [path, failed = std::move(failed)]() mutable { showWithDesktop(path, std::move(failed)); },
          Qt::QueuedConnection);
    return;
  }
  // Whatever happens to the watch, the opener and what it started run on:
  // a handle that goes away lets the child go instead of killing it.
  struct Abridor {
    explicit Abridor(plat::ChildProcess p) : processo(std::move(p)) {}
    Abridor(const Abridor&) = delete;
    Abridor& operator=(const Abridor&) = delete;
    plat::ChildProcess processo;
    bool solto = false;
    ~Abridor() {
      if (!solto && !processo.ended()) processo.detach();
    }
  };
  std::shared_ptr<Abridor> abridor;
  try {
    plat::SpawnOptions opcoes;
    opcoes.argv = {"xdg-open", path};
    opcoes.output = plat::ChildOutput::Discard;
    abridor = std::make_shared<Abridor>(plat::ProgramLauncher::start(opcoes));
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Warning, "N\u00e3o foi poss\u00edvel abrir " + path + ": " + e.what());
    if (failed) failed();
    return;
  }
  // The opener answers at once when it cannot open the file (no application
  // for its kind, no desktop it knows); once it has opened the file it ends,
  // or on some desktops waits for the viewer to close, and is then left to
  // itself.
  constexpr auto kIntervalo = std::chrono::milliseconds(100);
  constexpr int kOlhadas = 100;
  auto* vigia = new QTimer(qApp);
  vigia->setInterval(kIntervalo);
  auto olhadas = std::make_shared<int>(0);
  QObject::connect(vigia, &QTimer::timeout, vigia, [vigia, abridor, olhadas, path, failed] {
    Abridor& a = *abridor;
    if (a.processo.wait(std::chrono::milliseconds(0))) {
      vigia->stop();
      vigia->deleteLater();
      a.solto = true;
      if (a.processo.exitCode().value_or(-1) != 0) {
        plat::ui::log(plat::ui::LogLevel::Warning, "O programa da \u00e1rea de trabalho n\u00e3o abriu " + path +
                                                       " (c\u00f3digo " +
                                                       std::to_string(a.processo.exitCode().value_or(-1)) + ").");
        if (failed) failed();
      }
      return;
    }
    if (++*olhadas >= kOlhadas) {
      vigia->stop();
      vigia->deleteLater();
      a.solto = true;
      a.processo.detach();
    }
  });
  vigia->start();
}

void installReportHandlers() {
  JanelasRelatorio janelas;
  janelas.progresso = [] { return std::make_unique<TProcRel1>(); };
  janelas.pedidoImpressao = [](QWRPrinter& spool) {
    auto dialogo = std::make_unique<TPedePrint1>();
    dialogo->RPrinter = &spool;
    return dialogo;
  };
  janelas.marcasQuebra = pedirMarcasQuebra;
  janelas.colunasExcel = escolherColunasExcel;
  janelas.evolucaoExportacao = []() -> EvolucaoExportacao& {
    static EvolucaoQt evolucao;
    return evolucao;
  };
  setJanelasRelatorio(std::move(janelas));
  setFabricaMedidorReindexacao([](const InicioReindexacao& inicio) -> std::unique_ptr<MedidorReindexacao> {
    if (!naThreadDaInterface() || Reindexa1 != nullptr) return nullptr;
    return std::make_unique<JanelaReindexacao>(inicio);
  });
  if (isWindowless()) {
    plat::ui::setOpenDocumentHandler({});
    plat::ui::setShowFileHandler({});
  } else {
    plat::ui::setOpenDocumentHandler(openWithDesktop);
    plat::ui::setShowFileHandler(showWithDesktop);
  }
}

}  // namespace qwvcl::ui
