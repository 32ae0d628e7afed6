/*
 * Brings the server's database to the structure and data script this program carries, at start-up.
 * converterBanco drives the sequence: load the definition files, create the database when no
 * connection can be opened, compare the stored version with the script's, migrate when they
 * differ, then run the weekly trim. Loading comes first because both creation and migration work
 * from the definitions held in fEstrutura. Each step opens its own connection from fPrincipal, and
 * the structural steps do their work in one transaction. Log warnings and pending markers are
 * handled only after the commit.
 */
#include "server/persistence/TManutencaoBanco.h"

#include <cctype>

#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Params.h"
#include "platform/db/PasswordHash.h"
#include "platform/db/Pool.h"
#include "platform/db/Transaction.h"
#include "server/persistence/ScriptsBanco.h"
#include "server/persistence/TAjustesBanco.h"
#include "server/persistence/TBancoDados.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TEstruturaBanco.h"
#include "server/persistence/TLimpezaBanco.h"
#include "server/persistence/TReferenciaLimpeza.h"

namespace {

// A built-in account. `segredo` is the key looked up in plat::secrets, `senhaPadrao` the password
// used when that key has no value, and `grupo` goes into id_grupo.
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

// Prefers the settings of the "pg_qw" pool when one is defined. The database name in the result
// does not matter, since the constructor overwrites it.
plat::db::ConnectionSettings principalPadrao(TBancoDados& bancoDados) {
  if (plat::db::isDefined("pg_qw")) return plat::db::pool("pg_qw")->settings();
  return bancoDados.parametros();
}

// The numbers of a version text ("2.29" gives 2 and 29); empty when a part is
// not a number.
// Written only after the transaction is over: the service writes on a
// connection of its own, which would wait forever on the tables the
// migration holds.
void registrarAvisos(const std::vector<std::string>& avisos) {
  for (const auto& aviso : avisos) DMMensagens->inserirLogAviso(aviso);
}

std::vector<long long> numerosDaVersao(const std::string& versao) {
  std::vector<long long> out;
  for (const auto& parte : plat::split(versao, '.')) {
    // Fifteen digits always fit in a long long, so std::stoll below cannot overflow. One bad part
    // discards the whole version: "2.x" gives an empty list, not just 2.
    if (parte.empty() || parte.size() > 15) return {};
    for (char c : parte) {
      // The cast matters for accented bytes: std::isdigit is undefined for negative char values.
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    }
    out.push_back(std::stoll(parte));
  }
  return out;
}

}  // namespace

TManutencaoBanco::TManutencaoBanco(TBancoDados& bancoDados)
    : TManutencaoBanco(bancoDados, principalPadrao(bancoDados)) {}

TManutencaoBanco::TManutencaoBanco(TBancoDados& bancoDados, plat::db::ConnectionSettings principal)
    : fBancoDados(bancoDados),
      fPrincipal(std::move(principal)),
      fDbPrincipal(bancoDados.getBanco()),
      fDiretorioExecutavel(plat::programFolder()),
      fReferencia(&TReferenciaLimpeza::processo()),
      fEstrutura(std::make_unique<TEstruturaBanco>()) {
  // Whatever settings were passed in, the work goes to the database named by getBanco().
  fPrincipal.database = fDbPrincipal;
}

// Defined here, where TEstruturaBanco is a complete type, as deleting it through fEstrutura
// requires.
TManutencaoBanco::~TManutencaoBanco() = default;

void TManutencaoBanco::carregarDefinicoes() {
  try {
    fEstrutura->carregarDefinicoes(fDiretorioExecutavel);
  } catch (const std::exception& e) {
    throw plat::Exception(std::string(e.what()) +
                          "\nNão foi possível converter a base de dados. Por favor, reinstale o sistema.");
  }
}

std::string TManutencaoBanco::gerarDefinicoes() {
  plat::db::Connection conexao(fPrincipal);
  TEstruturaBanco::gerarDefinicoes(conexao, fDiretorioExecutavel, fDbPrincipal);
  std::string pasta = fDiretorioExecutavel.string();
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return "Definições salvas em " + pasta;
}

bool TManutencaoBanco::versaoMaisNova(const std::string& versaoBanco, const std::string& versaoScript) {
  const auto banco = numerosDaVersao(versaoBanco);
  const auto script = numerosDaVersao(versaoScript);
  if (banco.empty() || script.empty()) return false;
  // Compares part by part as numbers, not as text: "2.29" is newer than "2.3" because 29 > 3. When
  // one list is a prefix of the other the longer one is greater, so "2.29.0" counts as newer than
  // "2.29".
  return banco > script;
}

std::string TManutencaoBanco::versaoScript() { return versaoDoScript(scriptDados()); }

// Opens a connection only to see whether it works. Every failure gives false, not just a missing
// database; if the database exists but refuses the connection, CREATE DATABASE then fails on the
// taken name and converterBanco stops.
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
    // PostgreSQL creates a database only from a session on another one and outside a transaction,
    // hence the connection to fDbReferencia. template0 accepts UTF8 even where the server's
    // default encoding differs.
    plat::db::Connection manutencao(fBancoDados.parametros(fDbReferencia));
    manutencao.exec("CREATE DATABASE " + plat::db::quoteIdentifier(fDbPrincipal) +
                    " TEMPLATE template0 ENCODING 'UTF8'");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Builds tables, initial data and internal schedules in one transaction. On a failure before the
// commit, the error text is kept, the connection closes as the try block unwinds, and the empty
// database left by the rollback is dropped.
void TManutencaoBanco::criarEstrutura() {
  std::string erro;
  bool gravado = false;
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
    TAjustesBanco ajustes(conexao, fDiretorioExecutavel, fRelogio(), fAoAvisar);
    ajustes.criarAgendamentosInternos();
    ajustes.removerTarefasDownloadXmlsEsocial();
    ajustes.removerAgendamentoDownloadXmlsEsocial();
    transacao.commit();
    // From here on an error must not reach the DROP DATABASE below, which would destroy a
    // committed database.
    gravado = true;
    ajustes.gravarMarcadoresPendentes();
    registrarAvisos(fEstrutura->retirarAvisos());
    return;
  } catch (const std::exception& e) {
    if (gravado) throw;  // the database is whole; only what follows failed
    erro = e.what();
  }
  // Nothing half-made stays behind: the next start creates it again.
  try {
    plat::db::Connection manutencao(fBancoDados.parametros(fDbReferencia));
    // FORCE ends other sessions still connected, which would otherwise make the drop fail. A
    // failed drop is only logged, so the caller still gets the original error.
    manutencao.exec("DROP DATABASE IF EXISTS " + plat::db::quoteIdentifier(fDbPrincipal) + " WITH (FORCE)");
  } catch (...) {
    DMMensagens->inserirLogAviso("Não foi possível apagar o banco de dados incompleto \"" + fDbPrincipal + "\".");
  }
  throw plat::Exception(erro);
}

void TManutencaoBanco::criarTabelas(plat::db::Connection& conexao) {
  fEstrutura->criarEstrutura(conexao, fAoProgredir);
}

void TManutencaoBanco::inserirDadosIniciais(plat::db::Connection& conexao) { executarScriptDados(conexao); }

void TManutencaoBanco::executarScriptDados(plat::db::Connection& conexao) {
  conexao.execScript(scriptDados());

  // Built-in users: inserted when missing; for existing ones the insert
  // trigger rewrites name, login, group and settings row, never the password.
  for (const auto& u : kUsuariosInternos) {
    const std::string senha = plat::secrets::get(u.segredo).value_or(u.senhaPadrao);
    conexao.exec("INSERT INTO tb_usuarios (id_usuario, nome, usuario, senha, id_grupo, id_configuracao) "
                 "VALUES ($1, $2, $3, $4, $5, $6)",
                 {u.id, u.nome, u.usuario, plat::password::hash(senha), u.grupo, 10001});
  }

  // Passwords kept in clear by older versions become hashes, so their users
  // still log in and nothing readable stays in the table.
  const auto usuarios = conexao.exec("SELECT id_usuario, senha FROM tb_usuarios WHERE senha IS NOT NULL");
  for (const auto linha : usuarios) {
    const std::string senha = linha["senha"].asString();
    // This pass runs on every migration, so existing hashes must be skipped: hashing one again
    // would lock its user out.
    if (plat::password::isHash(senha)) continue;
    conexao.exec("UPDATE tb_usuarios SET senha = $1 WHERE id_usuario = $2",
                 {plat::password::hash(senha), linha["id_usuario"].asInt()});
  }
}

// Gives an empty text when tb_versao_db has no row. That differs from the script's version and
// never counts as newer, so converterBanco migrates such a database.
std::string TManutencaoBanco::versaoBanco(plat::db::Connection& conexao) {
  const auto r = conexao.exec("SELECT * FROM tb_versao_db LIMIT 1");
  return r.empty() ? std::string() : r[0]["versao"].asString();
}

void TManutencaoBanco::migrarBancoExistente(const std::string&) {
  // Structure, script and version commit together or not at all: a failure
  // leaves the old version stamped, so the next start tries again.
  plat::db::Connection conexao(fPrincipal);
  plat::db::Transaction transacao(conexao);
  // Obsolete objects go first, then what is lacking is created. Both passes use the definitions
  // loaded by carregarDefinicoes, which must have run before.
  fEstrutura->removerObsoletos(conexao);
  fEstrutura->sincronizarEstrutura(conexao);
  conexao.exec("UPDATE tb_versao_db SET versao = $1", {versaoScript()});
  try {
    inserirDadosIniciais(conexao);
  } catch (const std::exception& e) {
    throw plat::Exception(std::string("Erro inserindo dados iniciais.\n") + e.what());
  }
  TAjustesBanco ajustes(conexao, fDiretorioExecutavel, fRelogio(), fAoAvisar);
  ajustes.criarAgendamentosInternos();
  ajustes.removerTarefasDownloadXmlsEsocial();
  ajustes.removerAgendamentoDownloadXmlsEsocial();
  ajustes.ajustarDistribuicaoTarefa();
  ajustes.ajustarDistribuicaoTipoDocumento();
  ajustes.ajustarTarefasCofre();
  ajustes.ajustarAgendamentosFgts();
  transacao.commit();
  // Reached only once the commit has succeeded, so a rolled-back migration writes no markers.
  // retirarAvisos also empties the list, so no warning is logged twice.
  ajustes.gravarMarcadoresPendentes();
  registrarAvisos(fEstrutura->retirarAvisos());
}

void TManutencaoBanco::limparBanco() {
  // A fresh connection, because the trim opens its own transaction and must not start inside
  // another.
  plat::db::Connection conexao(fPrincipal);
  TLimpezaBanco(conexao, fDiretorioExecutavel, *fReferencia, fAoAvisar).limparBanco();
}

void TManutencaoBanco::converterBanco() {
  carregarDefinicoes();
  if (!conectarBanco()) {
    if (!criarDataBase()) {
      throw plat::Exception("Não foi possível criar o Banco de dados. Tente atualizar o sistema novamente.");
    }
    criarEstrutura();
  }
  std::string versao;
  {
    // The block closes this connection before migrarBancoExistente opens its own and changes the
    // tables.
    plat::db::Connection conexao(fPrincipal);
    versao = versaoBanco(conexao);
  }
  // Any difference leads to a migration, except a stored version that is provably newer, which is
  // refused before anything is changed. A version text that cannot be read as numbers is therefore
  // migrated too.
  if (versao != versaoScript()) {
    if (versaoMaisNova(versao, versaoScript())) {
      throw plat::Exception("O banco de dados pertence a uma versão mais nova do servidor.");
    }
    migrarBancoExistente(versao);
  }
  limparBanco();
}
