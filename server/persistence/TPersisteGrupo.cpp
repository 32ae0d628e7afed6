#include "server/persistence/TPersisteGrupo.h"

#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "server/persistence/ArrayInteiros.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TPersistePermissao.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

std::vector<int> idsDasPermissoes(const TGrupo& grupo) {
  std::vector<int> ids;
  const auto& lista = grupo.getPermissoes();
  for (int i = 0; i < lista.count(); ++i) ids.push_back(lista.get(i)->getId());
  return ids;
}

// Links the group to the permissions of the list it does not hold yet, each
// once.
void inserirVinculosNovos(TQuery& query, int idGrupo, const std::vector<int>& permissoes) {
  query.execSQL(
      "INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) "
      "SELECT DISTINCT CAST($1 AS integer), p.id FROM unnest(CAST($2 AS integer[])) AS p(id) "
      "WHERE NOT EXISTS (SELECT 1 FROM tb_permissoes_grupos pg WHERE pg.id_grupo = $1 AND pg.id_permissao = p.id)",
      {idGrupo, arrayInteiros(permissoes)});
}

// Fills the group from its row and gives it the permissions linked to it.
void carregarGrupo(TPersistePermissao& permissoes, int idGrupo, const std::string& descricao, TGrupo& grupo) {
  grupo.setId(idGrupo);
  grupo.setDescricao(descricao);
  grupo.getPermissoes() = std::move(*permissoes.getPermissoesDoGrupo(idGrupo));
}

}  // namespace

mjson::JsonPtr TPersisteGrupo::getGrupos() {
  const auto linhas = query->open("SELECT id_grupo, descricao FROM tb_grupos");
  // The permissions are read on this object's connection, held until the end.
  const auto fechar = query->fecharAoSair();
  TPersistePermissao permissoes(query->conexao());
  auto array = mjson::novoArray();
  for (const auto& linha : linhas) {
    TGrupo grupo;
    carregarGrupo(permissoes, linha["id_grupo"].asInt(), linha["descricao"].asString(), grupo);
    mjson::arrayAdd(*array, grupo.toJSON());
  }
  return array;
}

std::unique_ptr<TGrupo> TPersisteGrupo::getGrupoPorId(int idGrupo) {
  const auto linhas = query->open("SELECT id_grupo, descricao FROM tb_grupos WHERE id_grupo = $1", {idGrupo});
  const auto fechar = query->fecharAoSair();
  TPersistePermissao permissoes(query->conexao());
  auto grupo = std::make_unique<TGrupo>();
  // Without a row the group keeps id 0 and no description; it can hold no
  // permissions either, as they are found through the group's row.
  if (!linhas.empty()) {
    carregarGrupo(permissoes, linhas[0]["id_grupo"].asInt(), linhas[0]["descricao"].asString(), *grupo);
  }
  return grupo;
}

int TPersisteGrupo::inserirGrupo(const nlohmann::ordered_json& json) {
  TGrupo grupo;
  grupo.fromJSON(json);
  return static_cast<int>(gravarUmaVez(*query, "tb_grupos", "id_grupo",
                                       [&](int64_t id) { inserirGrupoComId(static_cast<int>(id), grupo); }));
}

bool TPersisteGrupo::inserirGrupoComId(int id, const TGrupo& grupo) {
  TTransacaoOperacao transacao(*query);
  // A row of that id waits for the try that wrote it: committed, it means
  // that try's links are there too.
  if (query->execSQL("INSERT INTO tb_grupos (id_grupo, descricao) VALUES ($1, $2) ON CONFLICT (id_grupo) DO NOTHING",
                     {id, grupo.getDescricao()}) == 0)
    return false;
  inserirVinculosNovos(*query, id, idsDasPermissoes(grupo));
  transacao.commit();
  return true;
}

void TPersisteGrupo::alterarGrupo(const nlohmann::ordered_json& json) {
  TGrupo grupo;
  grupo.fromJSON(json);
  if (grupo.getId() > 10000) throw plat::Exception("Não é possível alterar Grupo padrão do sistema.");
  const std::vector<int> permissoes = idsDasPermissoes(grupo);
  TTransacaoOperacao transacao(*query);
  query->execSQL("DELETE FROM tb_permissoes_grupos WHERE id_grupo = $1 "
                 "AND id_permissao <> ALL (CAST($2 AS integer[]))",
                 {grupo.getId(), arrayInteiros(permissoes)});
  inserirVinculosNovos(*query, grupo.getId(), permissoes);
  query->execSQL("UPDATE tb_grupos SET descricao = $2 WHERE id_grupo = $1", {grupo.getId(), grupo.getDescricao()});
  transacao.commit();
}

void TPersisteGrupo::deletarGrupo(const nlohmann::ordered_json& json) {
  TGrupo grupo;
  grupo.fromJSON(json);
  const int id = grupo.getId();
  if (id > 10000) throw plat::Exception("Não é possível excluir Grupo padrão do sistema.");
  TTransacaoOperacao transacao(*query);
  const bool temUsuarios = !query->open("SELECT 1 FROM tb_usuarios WHERE id_grupo = $1 LIMIT 1", {id}).empty();
  query->close();
  if (temUsuarios) throw plat::Exception("Falha na exclusão. Existem usuários vinculados a este grupo.");
  query->execSQL("DELETE FROM tb_permissoes_grupos WHERE id_grupo = $1", {id});
  query->execSQL("DELETE FROM tb_grupos WHERE id_grupo = $1", {id});
  transacao.commit();
}
