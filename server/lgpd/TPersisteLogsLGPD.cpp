/*
 * Holds the SQL for the five preserved-log tables, run on the query each object inherits. Reading
 * methods turn the rows into plain values (text, numbers, owned row objects) before the guard
 * taken at their top closes the query on the way out. The marks of the copy and of the purge share
 * three private helpers that take the table's name, and the public mark methods only choose it.
 * Two operations span several statements and so run in a transaction: storing a log row with its
 * mark, and emptying the tables.
 */
#include "server/lgpd/TPersisteLogsLGPD.h"

#include <array>

#include "platform/base/Utf8.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

// The only tables deletarTabela empties, in the order of the deletion: the
// name is the one part of its statement that cannot be a parameter.
constexpr std::array<const char*, 5> kTabelasLGPD = {"tb_lgpd_usuarios", "tb_lgpd_ultimo_cod_lido_expurgo",
                                                     "tb_lgpd_ultimo_cod_lido", "tb_lgpd_logs", "tb_lgpd_grupos"};
// The mark helpers join these names into their SQL text, so only constants such as these two may
// be passed to them. The tables are used with the same columns, but the two marks move
// independently of each other.
constexpr const char* kMarcaCopia = "tb_lgpd_ultimo_cod_lido";
constexpr const char* kMarcaExpurgo = "tb_lgpd_ultimo_cod_lido_expurgo";

// Reads column 0 only, so a query passed here must select its text first. Rows "A" and "B" give
// "A\r\nB\r\n"; no rows give an empty text.
std::string listaComCRLF(const plat::db::Result& r) {
  std::string texto;
  for (const auto& linha : r) texto += linha[0].asString() + "\r\n";
  return texto;
}

}  // namespace

// The user comes before the group here, while the mark methods take the group before the user. All
// are int, so the compiler accepts a swapped pair. Nothing looks for an equal row already stored:
// the mark is what keeps a record from being copied twice.
void TPersisteLogsLGPD::inserirLog(int sistema, int codigousuario, int grupo, const std::string& datahora, int operacao,
                                   int empresa, const std::string& arquivo, int registro, const std::string& detalhes) {
  const auto fechar = query->fecharAoSair();
  query->execSQL(
      "INSERT INTO tb_lgpd_logs (sistema, codigousuario, grupo, datahora, operacao, empresa, arquivo, registro, "
      "detalhes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {sistema, codigousuario, grupo, datahora, operacao, empresa, arquivo, registro, detalhes});
}

// `marcaExiste` is taken on trust. If it is true and there is no mark, the UPDATE matches no row
// without any error, and the log row is stored unmarked.
void TPersisteLogsLGPD::inserirLogMarcandoLido(int sistema, int codigousuario, int grupo, const std::string& datahora,
                                               int operacao, int empresa, const std::string& arquivo, int registro,
                                               const std::string& detalhes, int codigo, bool marcaExiste) {
  // A row stored without its mark would be copied again by the next run.
  const auto fechar = query->fecharAoSair();
  // Built after the guard and therefore destroyed before it: when an exception leaves this method,
  // the transaction ends while the query is still open.
  TTransacaoOperacao transacao(*query);
  inserirLog(sistema, codigousuario, grupo, datahora, operacao, empresa, arquivo, registro, detalhes);
  if (marcaExiste) {
    atualizarMarca(kMarcaCopia, sistema, grupo, codigousuario, codigo);
  } else {
    inserirMarca(kMarcaCopia, sistema, grupo, codigousuario, codigo);
  }
  // An exception from either statement leaves before this line, so neither change is kept.
  transacao.commit();
}

// The name is compared exactly, case included. If a group has several rows in a system, the lowest
// id wins, so each run gets the same one.
int TPersisteLogsLGPD::getIdGrupo(const std::string& grupo, int sistema) {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open("SELECT id FROM tb_lgpd_grupos WHERE grupo = $1 AND sistema = $2 ORDER BY id LIMIT 1",
                              {grupo, sistema});
  return r.empty() ? 0 : r[0]["id"].asInt();
}

// Gives no id back; the caller reads it with getIdGrupo.
void TPersisteLogsLGPD::inserirGrupo(const std::string& grupo, int sistema) {
  const auto fechar = query->fecharAoSair();
  query->execSQL("INSERT INTO tb_lgpd_grupos (grupo, sistema) VALUES ($1, $2)", {grupo, sistema});
}

// Looks by number alone: neither system nor group is part of the key.
bool TPersisteLogsLGPD::existeUsuario(int codigousuario) {
  const auto fechar = query->fecharAoSair();
  return !query->open("SELECT nomeusuario FROM tb_lgpd_usuarios WHERE codigousuario = $1", {codigousuario}).empty();
}

// Upper case matters beyond display: getCodigoUsuario raises the name it is given before comparing
// for equality.
void TPersisteLogsLGPD::inserirUsuario(int codigousuario, const std::string& nome) {
  const auto fechar = query->fecharAoSair();
  query->execSQL("INSERT INTO tb_lgpd_usuarios (codigousuario, nomeusuario) VALUES ($1, $2)",
                 {codigousuario, plat::utf8::upper(nome)});
}

// The answer -1 stays distinct from a stored 0, which is a mark like any other. Callers use the
// sign to choose between inserting and updating.
int TPersisteLogsLGPD::getMarca(const char* tabela, int sistema, int grupo, int codigousuario) {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open(
      std::string("SELECT codigo FROM ") + tabela + " WHERE sistema = $1 AND grupo = $2 AND codigousuario = $3 LIMIT 1",
      {sistema, grupo, codigousuario});
  return r.empty() ? -1 : r[0]["codigo"].asInt();
}

// Does not look for an existing mark; the caller must already know that there is none.
void TPersisteLogsLGPD::inserirMarca(const char* tabela, int sistema, int grupo, int codigousuario, int codigo) {
  const auto fechar = query->fecharAoSair();
  query->execSQL(
      std::string("INSERT INTO ") + tabela + " (sistema, grupo, codigousuario, codigo) VALUES ($1, $2, $3, $4)",
      {sistema, grupo, codigousuario, codigo});
}

// Sets the code as given, even when it is lower than the stored one. Without a mark it changes no
// row and raises no error.
void TPersisteLogsLGPD::atualizarMarca(const char* tabela, int sistema, int grupo, int codigousuario, int codigo) {
  const auto fechar = query->fecharAoSair();
  query->execSQL(
      std::string("UPDATE ") + tabela + " SET codigo = $4 WHERE sistema = $1 AND grupo = $2 AND codigousuario = $3",
      {sistema, grupo, codigousuario, codigo});
}

int TPersisteLogsLGPD::getUltimoCodigoLido(int sistema, int grupo, int codigousuario) {
  return getMarca(kMarcaCopia, sistema, grupo, codigousuario);
}
void TPersisteLogsLGPD::inserirUltimoCodigoLido(int sistema, int grupo, int codigousuario, int codigo) {
  inserirMarca(kMarcaCopia, sistema, grupo, codigousuario, codigo);
}
void TPersisteLogsLGPD::atualizarUltimoCodigoLido(int sistema, int grupo, int codigousuario, int codigo) {
  atualizarMarca(kMarcaCopia, sistema, grupo, codigousuario, codigo);
}
int TPersisteLogsLGPD::getUltimoCodigoExpurgado(int sistema, int grupo, int codigousuario) {
  return getMarca(kMarcaExpurgo, sistema, grupo, codigousuario);
}
void TPersisteLogsLGPD::inserirUltimoCodigoExpurgado(int sistema, int grupo, int codigousuario, int codigo) {
  inserirMarca(kMarcaExpurgo, sistema, grupo, codigousuario, codigo);
}
void TPersisteLogsLGPD::atualizarUltimoCodigoExpurgado(int sistema, int grupo, int codigousuario, int codigo) {
  atualizarMarca(kMarcaExpurgo, sistema, grupo, codigousuario, codigo);
}

// Grouping folds a name stored twice in the same system into one line.
std::string TPersisteLogsLGPD::getGrupos(int sistema) {
  const auto fechar = query->fecharAoSair();
  return listaComCRLF(
      query->open("SELECT grupo FROM tb_lgpd_grupos WHERE sistema = $1 GROUP BY grupo ORDER BY grupo", {sistema}));
}

// Not grouped: two user numbers with the same name give two lines.
std::string TPersisteLogsLGPD::getUsuarios() {
  const auto fechar = query->fecharAoSair();
  return listaComCRLF(query->open("SELECT nomeusuario AS nome FROM tb_lgpd_usuarios ORDER BY nomeusuario"));
}

int TPersisteLogsLGPD::getCodigoUsuario(const std::string& nome) {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open("SELECT codigousuario FROM tb_lgpd_usuarios WHERE nomeusuario = $1 LIMIT 1",
                              {plat::utf8::upper(nome)});
  return r.empty() ? 0 : r[0]["codigousuario"].asInt();
}

// Each table code comes once, however many rows carry it.
std::string TPersisteLogsLGPD::getArquivos(int sistema, int grupo, int codigousuario) {
  const auto fechar = query->fecharAoSair();
  return listaComCRLF(
      query->open("SELECT arquivo FROM tb_lgpd_logs WHERE sistema = $1 AND grupo = $2 AND codigousuario = $3 "
                  "GROUP BY arquivo ORDER BY arquivo",
                  {sistema, grupo, codigousuario}));
}

// Columns are read by name, so their order in SELECT * does not matter. Rows are added after what
// `lista` already holds, and the item text comes from the argument, not from the row.
void TPersisteLogsLGPD::lerLogs(const plat::db::Result& r, int codigousuario, TListaLogsLGPD& lista) {
  for (const auto& linha : r) {
    auto dados = std::make_unique<TDadosLogLGPD1>();
    dados->datahora = linha["datahora"].asString();
    dados->operacao = linha["operacao"].asString();
    dados->empresa = linha["empresa"].asString();
    dados->arquivo = linha["arquivo"].asString();
    dados->registro = linha["registro"].asString();
    dados->detalhes = linha["detalhes"].asString();
    lista.emplace_back(std::to_string(codigousuario), std::move(dados));
  }
}

void TPersisteLogsLGPD::getLogs(int sistema, int grupo, int codigousuario, TListaLogsLGPD& lista) {
  const auto fechar = query->fecharAoSair();
  lerLogs(query->open("SELECT * FROM tb_lgpd_logs WHERE sistema = $1 AND grupo = $2 AND codigousuario = $3",
                      {sistema, grupo, codigousuario}),
          codigousuario, lista);
}

// The table code must match the stored text exactly, case included.
void TPersisteLogsLGPD::getLogsArquivo(int sistema, int grupo, int codigousuario, const std::string& arquivo,
                                       TListaLogsLGPD& lista) {
  const auto fechar = query->fecharAoSair();
  lerLogs(query->open("SELECT * FROM tb_lgpd_logs WHERE sistema = $1 AND grupo = $2 AND codigousuario = $3 "
                      "AND arquivo = $4",
                      {sistema, grupo, codigousuario, arquivo}),
          codigousuario, lista);
}

// at() throws std::out_of_range for an index outside the list; a negative one becomes a huge
// size_t and throws too. The caller holds the guard and the transaction.
void TPersisteLogsLGPD::deletarTabela(int tabela) {
  query->execSQL(std::string("DELETE FROM public.") + kTabelasLGPD.at(static_cast<std::size_t>(tabela)));
}

// Builds its own object so that all deletions go through one query, the one the transaction was
// opened on. A new object per table would have its own connection, outside that transaction.
void TPersisteLogsLGPD::deletarTabelasLGPD() {
  TPersisteLogsLGPD persiste;
  const auto fechar = persiste.query->fecharAoSair();
  TTransacaoOperacao transacao(*persiste.query);
  for (std::size_t i = 0; i < kTabelasLGPD.size(); ++i) persiste.deletarTabela(static_cast<int>(i));
  transacao.commit();
}
