/*
 * Reads the interconnection kinds and resolves the system behind each one through TPersisteSistema
 * on the same connection, either for the whole list or for a single kind as JSON.
 */
#include "server/persistence/TPersisteTiposInterligacao.h"

#include "server/persistence/TPersisteSistema.h"

std::unique_ptr<TListaGenerica<TInterligacao>> TPersisteTiposInterligacao::getTiposInterligacao() {
  auto lista = std::make_unique<TListaGenerica<TInterligacao>>();
  const auto fechar = query->fecharAoSair();
  const auto r = query->open("SELECT * FROM tb_tipos_interligacao ORDER BY tipo_interligacao");
  // The systems are read on this object's connection, one lookup per kind.
  TPersisteSistema sistemas(query->conexao());
  for (const auto& linha : r) {
    auto interligacao = std::make_unique<TInterligacao>();
    interligacao->setTipoInterligacao(static_cast<TipoInterligacao>(linha["tipo_interligacao"].asInt()));
    interligacao->setDescricao(linha["descricao"].asString());
    // getSistemaPorId never answers null, so an entry whose system has no row still carries a
    // system, with that id and an empty acronym.
    interligacao->setSistema(sistemas.getSistemaPorId(linha["id_sistema"].asInt()));
    lista->add(std::move(interligacao));
  }
  return lista;
}

mjson::JsonPtr TPersisteTiposInterligacao::getSistemaPorTipoInterligacao(int tipoInterligacao) {
  const auto fechar = query->fecharAoSair();
  const auto r =
      query->open("SELECT id_sistema FROM tb_tipos_interligacao WHERE tipo_interligacao = $1", {tipoInterligacao});
  // An unknown kind falls back to id 0 and still goes through the lookup, so the caller receives a
  // system object and not null.
  const int idSistema = r.empty() ? 0 : r[0]["id_sistema"].asInt();
  TPersisteSistema sistemas(query->conexao());
  return sistemas.getSistemaPorId(idSistema)->toJSON();
}
