#include "server/persistence/TManutencaoBanco.h"

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/PasswordHash.h"
#include "platform/db/Pool.h"
#include "platform/db/Transaction.h"
#include "server/persistence/ScriptsBanco.h"
#include "server/persistence/TBancoDados.h"

namespace {

struct UsuarioInterno {
  int id;
  const char* nome;
  const char* usuario;
  const char* segredo;
  const char* senhaPadrao;
  int grupo;
};

// In the order the installation has always written them.
constexpr UsuarioInterno kUsuariosInternos[] = {
    {10001, "Administrador", "admin", "senha_inicial_admin", "@kx@tm5813", 10001},
    {10003, "VORN - Administrador", "vorn", "senha_inicial_vorn", "lume846", 10001},
    {10002, "Geral - Visualizar todos os Sistemas", "geral", "senha_inicial_geral", "vinco", 10002},
};

// A database name as a quoted identifier: the name reaches the statement
// text, so it is quoted whatever it holds.
std::string identificador(const std::string& nome) {
  std::string out = "\"";
  for (char c : nome) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

plat::db::ConnectionSettings principalPadrao(TBancoDados& bancoDados) {
  if (plat::db::isDefined("pg_qw")) return plat::db::pool("pg_qw")->settings();
  return bancoDados.parametros();
}

}  // namespace

TManutencaoBanco::TManutencaoBanco(TBancoDados& bancoDados)
    : TManutencaoBanco(bancoDados, principalPadrao(bancoDados)) {}

TManutencaoBanco::TManutencaoBanco(TBancoDados& bancoDados, plat::db::ConnectionSettings principal)
    : fBancoDados(bancoDados), fPrincipal(std::move(principal)), fDbPrincipal(bancoDados.getBanco()) {
  fPrincipal.database = fDbPrincipal;
}

std::string TManutencaoBanco::versaoScript() { return versaoDoScript(scriptDados()); }

bool TManutencaoBanco::conectarBanco() {
  try {
    plat::db::Connection conexao(fPrincipal);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TManutencaoBanco::criarDataBase() {
  try {
    plat::db::Connection manutencao(fBancoDados.parametros(fDbReferencia));
    manutencao.exec("CREATE DATABASE " + identificador(fDbPrincipal) + " TEMPLATE template0 ENCODING 'UTF8'");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TManutencaoBanco::criarEstrutura() {
  std::string erro;
  try {
    plat::db::Connection conexao(fPrincipal);
    plat::db::Transaction transacao(conexao);
    try {
      criarTabelas(conexao);
    } catch (const std::exception& e) {
      throw plat::Exception(std::string("Erro criando estrutura.\n") + e.what());
    }
    try {
      inserirDadosIniciais(conexao);
    } catch (const std::exception& e) {
      throw plat::Exception(std::string("Erro inserindo dados iniciais.\n") + e.what());
    }
    transacao.commit();
    return;
  } catch (const std::exception& e) {
    erro = e.what();
  }
  // Nothing half-made stays behind: the next start creates it again.
  try {
    plat::db::Connection manutencao(fBancoDados.parametros(fDbReferencia));
    manutencao.exec("DROP DATABASE IF EXISTS " + identificador(fDbPrincipal) + " WITH (FORCE)");
  } catch (...) {
  }
  throw plat::Exception(erro);
}

void TManutencaoBanco::criarTabelas(plat::db::Connection& conexao) { conexao.execScript(scriptEstrutura()); }

void TManutencaoBanco::inserirDadosIniciais(plat::db::Connection& conexao) { executarScriptDados(conexao); }

void TManutencaoBanco::executarScriptDados(plat::db::Connection& conexao) {
  conexao.execScript(scriptDados());

  // Built-in users: inserted when missing; for existing ones the insert
  // trigger rewrites name, login, group and settings row, never the password.
  for (const auto& u : kUsuariosInternos) {
    const std::string senha = plat::secrets::get(u.segredo).value_or(u.senhaPadrao);
    conexao.exec(
        "INSERT INTO tb_usuarios (id_usuario, nome, usuario, senha, id_grupo, id_configuracao) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {u.id, u.nome, u.usuario, plat::password::hash(senha), u.grupo, 10001});
  }

  // Passwords kept in clear by older versions become hashes, so their users
  // still log in and nothing readable stays in the table.
  const auto usuarios = conexao.exec("SELECT id_usuario, senha FROM tb_usuarios WHERE senha IS NOT NULL");
  for (const auto linha : usuarios) {
    const std::string senha = linha["senha"].asString();
    if (plat::password::isHash(senha)) continue;
    conexao.exec("UPDATE tb_usuarios SET senha = $1 WHERE id_usuario = $2",
                 {plat::password::hash(senha), linha["id_usuario"].asInt()});
  }
}

std::string TManutencaoBanco::versaoBanco(plat::db::Connection& conexao) {
  const auto r = conexao.exec("SELECT * FROM tb_versao_db LIMIT 1");
  return r.empty() ? std::string() : r[0]["versao"].asString();
}

void TManutencaoBanco::migrarBancoExistente(const std::string& versaoAtual) {
  throw plat::Exception("O banco de dados está na versão \"" + versaoAtual +
                        "\" e esta versão do servidor não sabe atualizá-lo.");
}

void TManutencaoBanco::converterBanco() {
  if (!conectarBanco()) {
    if (!criarDataBase()) {
      throw plat::Exception("Não foi possível criar o Banco de dados. Tente atualizar o sistema novamente.");
    }
    criarEstrutura();
  }
  std::string versao;
  {
    plat::db::Connection conexao(fPrincipal);
    versao = versaoBanco(conexao);
  }
  if (versao != versaoScript()) migrarBancoExistente(versao);
}
