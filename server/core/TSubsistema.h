#pragma once
// What a subsystem of the server program brings to it: its remote methods,
// its task kinds, its hooks into the scheduler and the send cycle, its data
// modules and its menu actions. A subsystem library implements this once; the
// program (server/app) lists the subsystems in start-up order and calls each,
// on the main thread, before the scheduler and the HTTP server start. The
// core never knows who plugs in.
//
// Every step has an empty default, so a subsystem overrides only what it has.
//
// The core draws no window: a menu action gets the main window only as an
// opaque parent, and a subsystem whose actions open windows keeps them in its
// ui library, which the program's windowed part plugs in (server/app/ui).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/core/GanchosSubsistemas.h"
#include "server/core/TModulos.h"

namespace plat::datasnap {
class Registry;
}
struct TOpcoesMetodosServidor;
class QWidget;

// One entry of the main window's menus.
struct TAcaoMenu {
  std::string menu;  // the top menu's title without its '&' ("Funcionalidades")
  // The entry; an entry of that text already there, in the menu or one of
  // its submenus, gets the action.
  std::string texto;
  // On the main thread, with the main window as `pai`, the parent of any
  // window it opens; may open modal windows.
  std::function<void(QWidget* pai)> executar;
};

class TSubsistema {
 public:
  virtual ~TSubsistema() = default;

  // For log lines about the subsystem's start-up.
  virtual std::string nome() const = 0;

  // New classes through registro.addClass; methods of a class an earlier
  // subsystem registered through registro.extendClass.
  virtual void registrarMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes) {
    (void)registro;
    (void)opcoes;
  }
  // The creators of its task kinds (registrarCriadorTarefa).
  virtual void registrarTarefas() {}
  // The hooks it answers; a later subsystem that fills the same hook wins.
  virtual void preencherGanchos(TGanchosSubsistemas& ganchos) { (void)ganchos; }
  // Its process-wide modules, which live until the program's close and are
  // destroyed in the reverse order of creation, with the actions that undo
  // what it installed elsewhere.
  virtual void criarModulos(TModulos& modulos) { (void)modulos; }
  // Its entries of the main window's menus.
  virtual void acoesMenu(std::vector<TAcaoMenu>& acoes) { (void)acoes; }
};
