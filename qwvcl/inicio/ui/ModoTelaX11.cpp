#include "qwvcl/inicio/ui/ModoTelaX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace qwvcl::ui {

namespace {

// The size the desktop had before this program first changed it.
struct TamanhoOriginal {
  bool guardado = false;
  SizeID tamanho = 0;
  Rotation rotacao = RR_Rotate_0;
};

TamanhoOriginal& original() {
  static TamanhoOriginal o;
  return o;
}

struct FechaDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct LiberaConfiguracao {
  void operator()(XRRScreenConfiguration* c) const { XRRFreeScreenConfigInfo(c); }
};

}  // namespace

bool trocaModoTelaX11(const plat::ui::DisplayModeRequest& pedido) {
  // A connection of our own: the change is one request, and Qt's connection
  // learns the new size from the server's notification like any client.
  std::unique_ptr<Display, FechaDisplay> display(XOpenDisplay(nullptr));
  if (!display) {
    plat::ui::log(plat::ui::LogLevel::Warning, "Resolu\u00e7\u00e3o de tela: servidor X indispon\u00edvel.");
    return false;
  }
  int evento = 0, erro = 0;
  if (!XRRQueryExtension(display.get(), &evento, &erro)) {
    plat::ui::log(plat::ui::LogLevel::Warning, "Resolu\u00e7\u00e3o de tela: servidor X sem XRandR.");
    return false;
  }
  const Window raiz = DefaultRootWindow(display.get());
  std::unique_ptr<XRRScreenConfiguration, LiberaConfiguracao> conf(XRRGetScreenInfo(display.get(), raiz));
  if (!conf) return false;
  Rotation rotacao = RR_Rotate_0;
  const SizeID atual = XRRConfigCurrentConfiguration(conf.get(), &rotacao);
  TamanhoOriginal& o = original();
  SizeID alvo = 0;
  if (pedido.restore) {
    if (!o.guardado) return false;  // never changed: the desktop is as it was
    alvo = o.tamanho;
    rotacao = o.rotacao;
  } else {
    int n = 0;
    const XRRScreenSize* tamanhos = XRRConfigSizes(conf.get(), &n);
    int achado = -1;
    for (int i = n - 1; i >= 0 && achado < 0; --i) {
      if (tamanhos[i].width == pedido.width && (pedido.height == 0 || tamanhos[i].height == pedido.height)) achado = i;
    }
    if (achado < 0) return false;
    alvo = static_cast<SizeID>(achado);
    if (!o.guardado) o = {true, atual, rotacao};
  }
  const Status s = XRRSetScreenConfig(display.get(), conf.get(), raiz, alvo, rotacao, CurrentTime);
  XSync(display.get(), False);
  if (s != RRSetConfigSuccess) return false;
  if (pedido.restore) o.guardado = false;
  return true;
}

}  // namespace qwvcl::ui
