#pragma once

#include "server/model/TAgendaController.h"

// The internal FGTS-Digital download schedule: daily at 21:00 until 06:00 of
// the next day, kind 10003.
class TAgendamentoFgtsDigital : public TAgendaController {
 public:
  TAgendamentoFgtsDigital();

  // Reads only the tasks (see lerSomenteTarefas).
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  plat::TDateTime getHoraLimite() const { return fHoraLimite; }
  void setHoraLimite(plat::TDateTime v) { fHoraLimite = v; }

 private:
  plat::TDateTime fHoraLimite = 0;
};
