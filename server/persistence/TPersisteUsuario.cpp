#include "server/persistence/TPersisteUsuario.h"

#include <optional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/PasswordHash.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TPersisteConfiguracao.h"
#include "server/persistence/TPersisteGrupo.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

constexpr const char* kUsuarioJaCadastrado = "Usuário já cadastrado.";

// A user as answered: its row without the password, its group with the
// group's permissions, and its settings.
std::unique_ptr<TUsuario> montarUsuario(const plat::db::Row& linha, TPersisteGrupo& grupos,
                                        TPersisteConfiguracao& configuracoes) {
  auto usuario = std::make_unique<TUsuario>();
  usuario->setId(linha["id_usuario"].asInt());
  usuario->setNome(linha["nome"].asString());
  usuario->setUsuario(linha["usuario"].asString());
  usuario->setSenha(std::string());  // the stored hash never leaves the server
  usuario->setGrupo(grupos.getGrupoPorId(linha["id_grupo"].asInt()));
  usuario->setConfiguracao(configuracoes.getConfiguracaoPorId(linha["id_configuracao"].asInt()));
  return usuario;
}

}  // namespace

mjson::JsonPtr TPersisteUsuario::autenticaUsuario(std::string_view usuario, std::string_view senha) {
  const auto linhas = query->open("SELECT * FROM tb_usuarios WHERE usuario = $1", {usuario});
  const auto fechar = query->fecharAoSair();
  if (linhas.empty()) plat::password::verifyNobody(senha);
  for (const auto& linha : linhas) {
    if (!plat::password::verify(senha, linha["senha"].asString())) continue;
    // The group and settings are read on this object's connection.
    TPersisteGrupo grupos(query->conexao());
    TPersisteConfiguracao configuracoes(query->conexao());
    return montarUsuario(linha, grupos, configuracoes)->toJSON();
  }
  return nullptr;
}

mjson::JsonPtr TPersisteUsuario::getUsuarioPorId(int idUsuario) {
  const auto linhas = query->open("SELECT * FROM tb_usuarios WHERE id_usuario = $1", {idUsuario});
  if (linhas.empty()) return nullptr;
  const auto fechar = query->fecharAoSair();
  TPersisteGrupo grupos(query->conexao());
  TPersisteConfiguracao configuracoes(query->conexao());
  return montarUsuario(linhas[0], grupos, configuracoes)->toJSON();
}

mjson::JsonPtr TPersisteUsuario::getUsuarios() {
  const auto linhas = query->open("SELECT * FROM tb_usuarios");
  const auto fechar = query->fecharAoSair();
  TPersisteGrupo grupos(query->conexao());
  TPersisteConfiguracao configuracoes(query->conexao());
  auto array = mjson::novoArray();
  for (const auto& linha : linhas) mjson::arrayAdd(*array, montarUsuario(linha, grupos, configuracoes)->toJSON());
  return array;
}

void TPersisteUsuario::validarUsuario(const TUsuario& usuario) {
  if (usuario.getUsuario().find(' ') != std::string::npos) {
    throw plat::Exception("Não é permitido o uso do caractere espaço no campo 'usuário'.");
  }
  const auto fechar = query->fecharAoSair();
  const bool usado = !query
                          ->open("SELECT 1 FROM tb_usuarios WHERE usuario = $1 AND id_usuario <> $2 LIMIT 1",
                                 {usuario.getUsuario(), usuario.getId()})
                          .empty();
  if (usado) throw plat::Exception(kUsuarioJaCadastrado);
}

int TPersisteUsuario::inserirUsuario(const nlohmann::ordered_json& json) {
  TUsuario usuario;
  usuario.fromJSON(json);
  validarUsuario(usuario);
  const std::string hash = plat::password::hash(usuario.getSenha());
  return static_cast<int>(gravarUmaVez(*query, "tb_usuarios", "id_usuario", [&](int64_t id) {
    inserirUsuarioComId(static_cast<int>(id), usuario, hash);
  }));
}

bool TPersisteUsuario::inserirUsuarioComId(int id, const TUsuario& usuario, const std::string& hash) {
  // The settings row and the user row together: a user insert that fails, or
  // finds the user of an earlier try, leaves no settings row behind.
  TTransacaoOperacao transacao(*query);
  const int idConfiguracao = TPersisteConfiguracao(transacao.conexao()).inserirConfiguracaoPadrao();
  try {
    // A row of that id waits for the try that wrote it.
    if (query->execSQL("INSERT INTO tb_usuarios (id_usuario, nome, senha, usuario, id_grupo, id_configuracao) "
                       "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (id_usuario) DO NOTHING",
                       {id, usuario.getNome(), hash, usuario.getUsuario(), usuario.getGrupo().getId(),
                        idConfiguracao}) == 0)
      return false;
  } catch (const plat::db::DatabaseError& e) {
    // Another insert of the same login between the check and this row.
    if (e.uniqueViolation()) throw plat::Exception(kUsuarioJaCadastrado);
    throw;
  }
  query->close();
  transacao.commit();
  return true;
}

bool TPersisteUsuario::alterarUsuario(const nlohmann::ordered_json& json) {
  TUsuario usuario;
  usuario.fromJSON(json);
  validarUsuario(usuario);
  // An empty password keeps the stored one: answers never carry it, so a
  // client that edits only the name sends it back empty.
  const std::optional<std::string> hash =
      usuario.getSenha().empty() ? std::nullopt : std::optional<std::string>(plat::password::hash(usuario.getSenha()));

  TTransacaoOperacao transacao(*query);
  TPersisteConfiguracao(transacao.conexao()).alterarConfiguracao(*usuario.getConfiguracao().toJSON());
  try {
    if (usuario.getId() >= 10000) {
      // A built-in user keeps its name, login, group and settings row.
      query->execSQL("UPDATE tb_usuarios SET senha = COALESCE($2, senha) WHERE id_usuario = $1",
                     {usuario.getId(), hash});
    } else {
      query->execSQL("UPDATE tb_usuarios SET senha = COALESCE($2, senha), nome = $3, usuario = $4, id_grupo = $5, "
                     "id_configuracao = $6 WHERE id_usuario = $1",
                     {usuario.getId(), hash, usuario.getNome(), usuario.getUsuario(), usuario.getGrupo().getId(),
                      usuario.getConfiguracao().getId()});
    }
  } catch (const plat::db::DatabaseError& e) {
    if (e.uniqueViolation()) throw plat::Exception(kUsuarioJaCadastrado);
    throw;
  }
  transacao.commit();
  return true;
}

void TPersisteUsuario::deletarUsuario(const nlohmann::ordered_json& json) {
  TUsuario usuario;
  usuario.fromJSON(json);
  const int id = usuario.getId();
  if (id > 10000) throw plat::Exception("Não é possível excluir usuário padrão do sistema.");
  TTransacaoOperacao transacao(*query);
  query->execSQL("DELETE FROM tb_mensagens_usuarios WHERE id_usuario = $1", {id});
  query->execSQL("DELETE FROM tb_usuarios WHERE id_usuario = $1", {id});
  transacao.commit();
}
