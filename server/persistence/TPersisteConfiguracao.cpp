/*
 * Maps one TConfiguracao to two tables: its own row and the (system, message kind) pairs linked to
 * it. Reading runs one query for each and merges both into the same object. Storing parses the
 * JSON into that model first, then lets SQL work out which pairs to remove and which to add,
 * before the row itself is updated. The reads close the shared query through a guard on leaving,
 * while the store runs inside one transaction that ends with an explicit commit.
 */
#include "server/persistence/TPersisteConfiguracao.h"

#include <vector>

#include "server/persistence/ArrayInteiros.h"
#include "server/persistence/TTransacaoOperacao.h"

std::unique_ptr<TConfiguracao> TPersisteConfiguracao::getConfiguracaoPorId(int idConfiguracao) {
  auto configuracao = std::make_unique<TConfiguracao>();
  const auto fechar = query->fecharAoSair();
  const auto& linhas = query->open("SELECT * FROM tb_configuracoes WHERE id_configuracao = $1", {idConfiguracao});
  if (!linhas.empty()) {
    const auto linha = linhas[0];
    configuracao->setId(linha["id_configuracao"].asInt());
    configuracao->setNotificar(linha["notificar"].asBool());
    configuracao->setUtilizarSom(linha["utilizar_som"].asBool());
    configuracao->setArquivoSom(linha["arquivo_som"].asString());
    configuracao->setTempoVerificacaoNotificacao(linha["tempo_verificacao_notificacao"].asInt());
    configuracao->setAtualizarSistemasQw(linha["atualizar_sistemas_qw"].asBool());
  }
  // An id of 0 or below skips the pairs query. A positive id still runs it, even when no row was
  // found above.
  if (idConfiguracao <= 0) return configuracao;

  // The acronym comes with the pair, so the name and visibility follow from
  // the systems table without one lookup per pair; a system without a row
  // keeps its id and an empty acronym.
  const auto& pares =
      query->open("SELECT t.id_sistema, t.tipo_mensagem, s.sigla FROM tb_tipo_mensagem_sistema_configuracao t "
                  "LEFT JOIN tb_sistemas s ON s.id_sistema = t.id_sistema "
                  "WHERE t.id_configuracao = $1 ORDER BY t.id_configuracao",
                  {idConfiguracao});
  for (const auto& par : pares) {
    // The item's id is the system's and its tipo is the message kind, the same two values
    // alterarConfiguracao reads back from the list.
    auto item = std::make_unique<TAtributoConfiguracao>();
    item->setId(par["id_sistema"].asInt());
    item->setSigla(par["sigla"].asString());
    item->setTipo(par["tipo_mensagem"].asInt());
    configuracao->getSistemasNotificacao().add(std::move(item));
  }
  return configuracao;
}

int TPersisteConfiguracao::inserirConfiguracaoPadrao() {
  // RETURNING hands back the id from the insert itself, so no second query is needed; one VALUES
  // row gives one result row, which makes [0] valid.
  const auto fechar = query->fecharAoSair();
  return query
      ->open("INSERT INTO tb_configuracoes (notificar) VALUES (true) RETURNING id_configuracao")[0]["id_configuracao"]
      .asInt();
}

bool TPersisteConfiguracao::alterarConfiguracao(const nlohmann::ordered_json& json) {
  TConfiguracao configuracao;
  configuracao.fromJSON(json);
  std::vector<int> sistemas;
  std::vector<int> tipos;
  const auto& lista = configuracao.getSistemasNotificacao();
  // Both vectors grow together because unnest pairs them by position: (3,1), (3,2), (5,1) become
  // {3,3,5} and {1,2,1}.
  for (int i = 0; i < lista.count(); ++i) {
    sistemas.push_back(lista.get(i)->getId());
    tipos.push_back(lista.get(i)->getTipo());
  }
  const int id = configuracao.getId();

  // The pairs and the row together: a failure half-way must not leave a
  // configuration that notifies a mix of the old and the new choices.
  TTransacaoOperacao transacao(*query);
  // Removes the stored pairs absent from the new list. With (3,1), (4,1) stored and (3,1), (5,2)
  // listed, (4,1) goes here and the insert below adds (5,2). An empty list makes NOT IN true for
  // every pair of this configuration, so all of them go.
  query->execSQL("DELETE FROM tb_tipo_mensagem_sistema_configuracao WHERE id_configuracao = $1 "
                 "AND (id_sistema, tipo_mensagem) NOT IN "
                 "(SELECT * FROM unnest(CAST($2 AS integer[]), CAST($3 AS integer[])))",
                 {id, arrayInteiros(sistemas), arrayInteiros(tipos)});
  // No trigger guards this table against repeated pairs: DISTINCT does.
  query->execSQL("INSERT INTO tb_tipo_mensagem_sistema_configuracao (tipo_mensagem, id_sistema, id_configuracao) "
                 "SELECT DISTINCT p.tipo, p.sistema, CAST($1 AS integer) "
                 "FROM unnest(CAST($2 AS integer[]), CAST($3 AS integer[])) AS p(sistema, tipo) WHERE NOT EXISTS "
                 "(SELECT 1 FROM tb_tipo_mensagem_sistema_configuracao t "
                 "WHERE t.id_configuracao = $1 AND t.id_sistema = p.sistema AND t.tipo_mensagem = p.tipo)",
                 {id, arrayInteiros(sistemas), arrayInteiros(tipos)});
  query->execSQL("UPDATE tb_configuracoes SET notificar = $2, utilizar_som = $3, arquivo_som = $4, "
                 "tempo_verificacao_notificacao = $5, atualizar_sistemas_qw = $6 WHERE id_configuracao = $1",
                 {id, configuracao.getNotificar(), configuracao.getUtilizarSom(), configuracao.getArquivoSom(),
                  configuracao.getTempoVerificacaoNotificacao(), configuracao.getAtualizarSistemasQw()});
  // An exception in any of the statements above skips this commit.
  transacao.commit();
  return true;
}

bool TPersisteConfiguracao::getAtualizarSistemas() {
  const auto fechar = query->fecharAoSair();
  const auto& linhas = query->open("SELECT atualizar_sistemas_qw FROM tb_configuracoes WHERE id_configuracao = 10001");
  // The empty test comes first so that [0] is not read without a row.
  return !linhas.empty() && linhas[0]["atualizar_sistemas_qw"].asBool();
}
