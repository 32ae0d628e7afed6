/*
 * Reads systems, attributes and the systems folder, and builds model objects or JSON from them;
 * nothing is written here. Most methods run on the object's own query, with a guard that closes it
 * on the way out. The attribute list uses a separate query, and the folder comes from
 * TPersisteConfiguracaoTarefa over the same connection. Other persistence classes build this one
 * over their connection to resolve systems while their own operation is under way.
 */
#include "server/persistence/TPersisteSistema.h"

#include "platform/base/Utf8.h"
#include "server/persistence/TPersisteConfiguracaoTarefa.h"

std::unique_ptr<TSistema> TPersisteSistema::getSistemaPorId(int idSistema) {
  auto sistema = std::make_unique<TSistema>();
  // The guard is declared before the query is opened, so it also runs when open throws. The values
  // are copied into the object before the guard closes the query.
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open("SELECT * FROM tb_sistemas WHERE id_sistema = $1", {idSistema});
  // The id comes from the argument and not from the row, so a caller always gets an object back:
  // an unknown id 77 gives id 77 with an empty acronym, never a null pointer.
  sistema->setId(idSistema);
  sistema->setSigla(r.empty() ? std::string() : r[0]["sigla"].asString());
  return sistema;
}

std::unique_ptr<TSistema> TPersisteSistema::getSistemaPorSigla(std::string_view sigla) {
  auto sistema = std::make_unique<TSistema>();
  const auto fechar = query->fecharAoSair();
  // Only the search text is lowered, not the column, so a match relies on acronyms being stored in
  // lower case: "ABC" finds a row holding "abc".
  const auto& r = query->open("SELECT * FROM tb_sistemas WHERE sigla = $1", {plat::utf8::lower(sigla)});
  sistema->setId(r.empty() ? 0 : r[0]["id_sistema"].asInt());
  sistema->setSigla(r.empty() ? std::string() : r[0]["sigla"].asString());
  return sistema;
}

std::unique_ptr<TListaGenerica<TSistema>> TPersisteSistema::getSistemas() {
  auto lista = std::make_unique<TListaGenerica<TSistema>>();
  const auto fechar = query->fecharAoSair();
  for (const auto& linha : query->open("SELECT * FROM tb_sistemas ORDER BY id_sistema")) {
    auto sistema = std::make_unique<TSistema>();
    sistema->setId(linha["id_sistema"].asInt());
    sistema->setSigla(linha["sigla"].asString());
    lista->add(std::move(sistema));
  }
  return lista;
}

mjson::JsonPtr TPersisteSistema::getSistemasJSON() {
  // getSistemas has already closed its query when the loop runs; the JSON is built from the list
  // alone. An empty table gives an empty array.
  const auto lista = getSistemas();
  auto array = mjson::novoArray();
  for (int i = 0; i < lista->count(); ++i) mjson::arrayAdd(*array, lista->get(i)->toJSON());
  return array;
}

std::unique_ptr<TListaGenerica<TAtributoSistema>> TPersisteSistema::getSistemasDaPermissao(int idPermissao) {
  auto lista = std::make_unique<TListaGenerica<TAtributoSistema>>();
  const auto fechar = query->fecharAoSair();
  // A system granted with two attributes comes back as two items, whose order between themselves
  // is not fixed. The inner joins leave out a pair whose system or attribute has no row.
  const auto& r = query->open("SELECT s.id_sistema, s.nome, s.sigla, a.id_atributo, a.descricao "
                              "FROM tb_permissoes_sistemas ps "
                              "JOIN tb_atributos a ON a.id_atributo = ps.id_atributo "
                              "JOIN tb_sistemas s ON s.id_sistema = ps.id_sistema "
                              "WHERE ps.id_permissao = $1 ORDER BY s.id_sistema",
                              {idPermissao});
  for (const auto& linha : r) {
    auto item = std::make_unique<TAtributoSistema>();
    item->setId(linha["id_sistema"].asInt());
    item->setAtributo(static_cast<TipoAtributo>(linha["id_atributo"].asInt()));
    item->setSigla(linha["sigla"].asString());
    item->setDescricaoAtributo(linha["descricao"].asString());
    lista->add(std::move(item));
  }
  return lista;
}

mjson::JsonPtr TPersisteSistema::getAtributos() {
  // On a query of its own, as the callers expect this list not to disturb
  // whatever the object's own query holds.
  auto consulta = getNewQueryWithConnectionParameters();
  auto array = mjson::novoArray();
  for (const auto& linha : consulta->open(
           "SELECT id_atributo, descricao FROM tb_atributos WHERE id_atributo <> 10001 ORDER BY id_atributo")) {
    auto item = mjson::novoObjeto();
    mjson::addInteiro(*item, "id_atributo", linha["id_atributo"].asInt());
    mjson::addTexto(*item, "descricao", linha["descricao"].asString());
    mjson::arrayAdd(*array, std::move(item));
  }
  return array;
}

std::string TPersisteSistema::getPastaSistemas() {
  // On this object's connection, so a caller's transaction is joined rather
  // than waited on.
  const auto fechar = query->fecharAoSair();
  TPersisteConfiguracaoTarefa configuracao(query->conexao());
  // The path is copied into the returned string before the locals end, configuracao first and the
  // guard after it.
  return configuracao.getConfiguracaoTarefa()->getCaminhoSistemas();
}
