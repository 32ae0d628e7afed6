/*
 * Turns a schedule into JSON and back in two layers. The base mapping walks the property table and
 * handles the plain texts and numbers; the code here adds the task list, the two enumerations and
 * the text forms of hora and data. In both directions the base call comes first, because the later
 * steps overwrite what it produced for hora and data.
 */
#include "server/model/TAgenda.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TAgenda::listaPropriedades() {
  // Built once, on the first call, from this class's entries and the base's.
  static const TListaPropriedades lista =
      juntar({prop::inteiro<&TAgenda::fId>("id"), prop::lista("tarefas"), prop::enumeracao("tipoPeriodicidade"),
              prop::real<&TAgenda::fHora>("hora"), prop::real<&TAgenda::fData>("data"),
              prop::texto<&TAgenda::fDescricao>("descricao"), prop::texto<&TAgenda::fDataAtual>("dataAtual"),
              prop::texto<&TAgenda::fHoraAtual>("horaAtual"), prop::inteiro<&TAgenda::fTentadas>("tentadas"),
              prop::inteiro<&TAgenda::fNumeroTentativas>("numeroTentativas"),
              prop::inteiro<&TAgenda::fIdAgendamentoEmExecucao>("idAgendamentoTemporario"),
              prop::enumeracao("tipoAgendamento")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TAgenda::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TAgenda::toJSON() const {
  // The base writes hora and data as raw numbers; addTexto below drops those pairs and appends the
  // text ones, so both keys end up after tarefas.
  auto json = TClasseBase::toJSON();
  auto tarefas = mjson::novoArray();
  for (int i = 0; i < fTarefas.count(); ++i) mjson::arrayAdd(*tarefas, fTarefas.get(i)->toJSON());
  mjson::addValor(*json, "tarefas", std::move(tarefas));
  mjson::addInteiro(*json, "tipoPeriodicidade", fTipoPeriodicidade);
  mjson::addTexto(*json, "hora", plat::timeToStr(fHora));
  mjson::addTexto(*json, "data", plat::dateToStr(fData));
  mjson::addInteiro(*json, "tipoAgendamento", fTipoAgendamento);
  return json;
}

void TAgenda::fromJSON(const nlohmann::ordered_json& json) {
  // The generic reading also reads "hora" and "data" as numbers (0 for their
  // texts); their texts are read below.
  TClasseBase::fromJSON(json);
  const auto& tarefas = mjson::comoArray(mjson::parObrigatorio(json, "tarefas"), "tarefas");
  for (std::size_t i = 0; i < mjson::tamanho(tarefas); ++i) {
    auto tarefa = std::make_unique<TTarefa>();
    tarefa->fromJSON(mjson::item(tarefas, i));
    fTarefas.add(std::move(tarefa));
  }
  // A value that is no integer gives 0, which matches none of the enumerators.
  fTipoPeriodicidade =
      static_cast<TipoPeriodicidade>(mjson::inteiroOuZero(mjson::parObrigatorio(json, "tipoPeriodicidade")));
  fHora = plat::strToTime(mjson::valorTexto(mjson::parObrigatorio(json, "hora")));
  fData = plat::strToDate(mjson::valorTexto(mjson::parObrigatorio(json, "data")));
  fTipoAgendamento = static_cast<TipoAgendamento>(mjson::inteiroOuZero(mjson::parObrigatorio(json, "tipoAgendamento")));
}
