/*
 * Sets up a nightly schedule whose start and limit are full date-times, and adds the limit to the
 * property table so that the inherited toJSON writes it as a number; reading takes the tasks
 * alone.
 */
#include "server/model/TAgendamentoFgtsDigital.h"

#include "server/model/TPropriedades.h"

TAgendamentoFgtsDigital::TAgendamentoFgtsDigital() {
  const plat::TDateTime agora = plat::now();
  const plat::TDateTime hoje = plat::dateOf(agora);
  fTipoPeriodicidade = tpDiariamente;
  fData = agora;
  fHora = hoje + plat::encodeTime(21, 0, 0, 0);
  // Counted in days, the run goes from today + 0.875 to today + 1.25, nine hours across midnight.
  fHoraLimite = hoje + 1 + plat::encodeTime(6, 0, 0, 0);
  fDescricao = "Agendamento Interno - Download FGTS-Digital";
  fTipoAgendamento = taSatSc;
}

const TListaPropriedades& TAgendamentoFgtsDigital::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::real<&TAgendamentoFgtsDigital::fHoraLimite>("horaLimite")}, TAgenda::listaPropriedades());
  return lista;
}

const TListaPropriedades& TAgendamentoFgtsDigital::propriedades() const { return listaPropriedades(); }

void TAgendamentoFgtsDigital::fromJSON(const nlohmann::ordered_json& json) { lerSomenteTarefas(json); }
