/*
 * Builds a combo field anew at each call, from the systems read at that moment; the caller owns
 * the result.
 */
#include "server/core/tarefas/CampoComboSistemas.h"

#include "server/model/TCampoFormulario.h"
#include "server/model/TSistema.h"
#include "server/persistence/TPersisteSistema.h"

std::unique_ptr<TCampoFormulario> criarCampoComboSistemas() {
  auto combo = std::make_unique<TCampoFormulario>();
  combo->getDefinicao().setNome("comboSistemas");
  combo->getDefinicao().setTipo(tcCombo);
  combo->getDefinicao().setRequerido(true);
  const auto sistemas = TPersisteSistema().getSistemas();
  for (int i = 0; i < sistemas->count(); ++i) {
    const TSistema* s = sistemas->get(i);
    // Hidden systems are skipped; with no visible one the combo stays required but has no options.
    if (s->getVisivel())
      combo->getDefinicao().getOpcoes().add(std::make_unique<TOpcoesCampo>(s->getNome(), s->getId()));
  }
  return combo;
}
