/*
 * Turns permissions between JSON, TPermissao objects and rows, where a permission is one named row
 * plus its system and attribute pairs. On a write, the JSON is read into a TPermissao first, its
 * pairs are split into two arrays, and set-based statements store them inside one transaction. On
 * a read, the permission rows come first and TPersisteSistema, built over the same connection,
 * then fetches the pairs of each one. New permissions get their id from gravarUmaVez, which hands
 * it to inserirPermissaoComId.
 */
#include "server/persistence/TPersistePermissao.h"

#include <vector>

#include "platform/base/Exception.h"
#include "platform/db/DatabaseError.h"
#include "server/persistence/ArrayInteiros.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

// Two parallel columns: position i of both vectors together is one pair. The SQL zips them with
// unnest, which would pad a shorter array with NULL, so both must always grow together.
struct Pares {
  std::vector<int> sistemas;
  std::vector<int> atributos;
};

Pares paresDa(const TPermissao& permissao) {
  Pares pares;
  const auto& lista = permissao.getSistemas();
  for (int i = 0; i < lista.count(); ++i) {
    pares.sistemas.push_back(lista.get(i)->getId());
    pares.atributos.push_back(lista.get(i)->getAtributo());
  }
  return pares;
}

// Adds the pairs the permission does not hold yet, each once.
void inserirParesNovos(TQuery& query, int idPermissao, const Pares& pares) {
  // The database does the filtering. With (3, 10002) listed twice, (5, 10002) listed once and (5,
  // 10002) already stored, DISTINCT leaves two pairs and NOT EXISTS leaves only (3, 10002) to
  // insert. Two empty arrays insert nothing.
  query.execSQL("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) "
                "SELECT DISTINCT p.sistema, CAST($1 AS integer), p.atributo "
                "FROM unnest(CAST($2 AS integer[]), CAST($3 AS integer[])) AS p(sistema, atributo) WHERE NOT EXISTS "
                "(SELECT 1 FROM tb_permissoes_sistemas ps "
                "WHERE ps.id_permissao = $1 AND ps.id_sistema = p.sistema AND ps.id_atributo = p.atributo)",
                {idPermissao, arrayInteiros(pares.sistemas), arrayInteiros(pares.atributos)});
}

// The permission's pairs as the systems persistence answers them; the
// permission owns them from then on.
void carregarSistemas(TPersisteSistema& sistemas, TPermissao& permissao) {
  // The id must be set on the permission before this call, since it is the key of the lookup. The
  // move replaces whatever list the permission held.
  permissao.getSistemas() = std::move(*sistemas.getSistemasDaPermissao(permissao.getId()));
}

}  // namespace

mjson::JsonPtr TPersistePermissao::getPermissoes() {
  const auto linhas =
      query->open("SELECT id_permissao, descricao FROM tb_permissoes WHERE id_permissao < 10000 ORDER BY id_permissao");
  // The systems are read on this object's connection, held until the end.
  const auto fechar = query->fecharAoSair();
  TPersisteSistema sistemas(query->conexao());
  auto array = mjson::novoArray();
  for (const auto& linha : linhas) {
    // A fresh object for each row, so no pairs carry over from the previous permission; it is
    // turned into JSON before it goes out of scope.
    TPermissao permissao;
    permissao.setId(linha["id_permissao"].asInt());
    permissao.setDescricao(linha["descricao"].asString());
    carregarSistemas(sistemas, permissao);
    mjson::arrayAdd(*array, permissao.toJSON());
  }
  return array;
}

std::unique_ptr<TListaGenerica<TPermissao>> TPersistePermissao::getPermissoesDoGrupo(int idGrupo) {
  // The join to tb_grupos adds no column; it drops links whose group has no row, so such a group
  // answers an empty list.
  const auto linhas = query->open("SELECT p.id_permissao, p.descricao FROM tb_permissoes p "
                                  "JOIN tb_permissoes_grupos pg ON pg.id_permissao = p.id_permissao "
                                  "JOIN tb_grupos g ON g.id_grupo = pg.id_grupo "
                                  "WHERE g.id_grupo = $1 ORDER BY p.id_permissao",
                                  {idGrupo});
  const auto fechar = query->fecharAoSair();
  TPersisteSistema sistemas(query->conexao());
  auto lista = std::make_unique<TListaGenerica<TPermissao>>();
  for (const auto& linha : linhas) {
    auto permissao = std::make_unique<TPermissao>();
    permissao->setId(linha["id_permissao"].asInt());
    permissao->setDescricao(linha["descricao"].asString());
    // The pairs are loaded before the add, because the move leaves this pointer null.
    carregarSistemas(sistemas, *permissao);
    lista->add(std::move(permissao));
  }
  return lista;
}

int TPersistePermissao::inserirPermissao(const nlohmann::ordered_json& json) {
  TPermissao permissao;
  permissao.fromJSON(json);
  // The JSON is parsed once, before any id is asked for, so unreadable input raises with nothing
  // written. The callback drops the bool of inserirPermissaoComId: false means the row of that id
  // is already there, which for a repeated try is as good as having written it.
  return static_cast<int>(gravarUmaVez(*query, "tb_permissoes", "id_permissao", [&](int64_t id) {
    inserirPermissaoComId(static_cast<int>(id), permissao);
  }));
}

bool TPersistePermissao::inserirPermissaoComId(int id, const TPermissao& permissao) {
  TTransacaoOperacao transacao(*query);
  // A row of that id waits for the try that wrote it: committed, it means
  // that try's pairs are there too.
  if (query->execSQL("INSERT INTO tb_permissoes (id_permissao, descricao) VALUES ($1, $2) "
                     "ON CONFLICT (id_permissao) DO NOTHING",
                     {id, permissao.getDescricao()}) == 0)
    return false;
  // Reached only when this call created the row, so a repeated try adds no pairs to a permission
  // that is already stored.
  inserirParesNovos(*query, id, paresDa(permissao));
  transacao.commit();
  return true;
}

void TPersistePermissao::alterarPermissao(const nlohmann::ordered_json& json) {
  TPermissao permissao;
  permissao.fromJSON(json);
  // Checked before the transaction opens: 10001 is refused here, 9999 goes on.
  if (permissao.getId() > 10000) {
    throw plat::Exception("Não é possível realizar alterações na permissão padrão do sistema.");
  }
  const Pares pares = paresDa(permissao);
  TTransacaoOperacao transacao(*query);
  // Pairs are compared as a whole, so the same system under another attribute is a different pair.
  // With (1, 10002) and (2, 10002) stored and (2, 10002) and (3, 10002) listed, this removes the
  // first, and the insert below adds the third. An empty list makes NOT IN true for each row, so
  // the permission loses all its pairs.
  query->execSQL("DELETE FROM tb_permissoes_sistemas WHERE id_permissao = $1 AND (id_sistema, id_atributo) NOT IN "
                 "(SELECT * FROM unnest(CAST($2 AS integer[]), CAST($3 AS integer[])))",
                 {permissao.getId(), arrayInteiros(pares.sistemas), arrayInteiros(pares.atributos)});
  inserirParesNovos(*query, permissao.getId(), pares);
  query->execSQL("UPDATE tb_permissoes SET descricao = $2 WHERE id_permissao = $1",
                 {permissao.getId(), permissao.getDescricao()});
  transacao.commit();
}

bool TPersistePermissao::deletarPermissao(const nlohmann::ordered_json& json) {
  TPermissao permissao;
  permissao.fromJSON(json);
  const int id = permissao.getId();
  if (id > 10000) throw plat::Exception("Não é possível excluir a permissão padrão do sistema.");

  TTransacaoOperacao transacao(*query);
  // The answer is reduced to a bool before the query is closed, so nothing refers to the closed
  // result. One linked group is enough to refuse, hence LIMIT 1.
  const bool vinculada =
      !query->open("SELECT 1 FROM tb_permissoes_grupos WHERE id_permissao = $1 LIMIT 1", {id}).empty();
  query->close();
  if (vinculada) throw plat::Exception("Não é possível excluir. Esta permissão está vinculada a um grupo.");
  try {
    query->execSQL("DELETE FROM tb_permissoes_grupos WHERE id_permissao = $1", {id});
    query->execSQL("DELETE FROM tb_permissoes_sistemas WHERE id_permissao = $1", {id});
  } catch (const plat::db::DatabaseError&) {
    throw plat::Exception("Não foi possível excluir registro. Exitem dependências entre seus relacionamentos.");
  }
  // The permission row goes last, after the rows that refer to it. For an id without a row the
  // statement deletes nothing and the method still answers true.
  query->execSQL("DELETE FROM tb_permissoes WHERE id_permissao = $1", {id});
  transacao.commit();
  return true;
}
