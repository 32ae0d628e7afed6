/*
 * Turns JSON from the client into rows of the synchronisation tables and rows back into JSON, with
 * TSincronizacao as the carrier on the way out. Incoming elements are read key by key through
 * helpers that raise on a bad value, and the values reach SQL as numbered parameters. A column
 * name cannot be a parameter, so it passes through colunaSincronizacao before it is joined into a
 * statement. The methods share the inherited query object and close it through a guard on leaving.
 * The two replacing operations open a transaction; the smaller writes used by the gathering and
 * the task do not, so a caller that needs several of them as one unit must hold the transaction
 * itself.
 */
#include "server/sync/TPersisteSincronizacao.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "server/core/tarefas/TPersisteTarefa.h"
#include "server/model/TSincronizacao.h"
#include "server/persistence/TTransacaoOperacao.h"

using Json = nlohmann::ordered_json;

namespace {

// The columns of tb_sincronizacao as the database keeps them (the statements
// write them unquoted, so in lower case).
constexpr std::array<std::string_view, 13> kColunas = {"cnpj",
                                                       "sincronizar",
                                                       "baseefqw",
                                                       "codigoempresaefqw",
                                                       "basedpqw",
                                                       "codigoempresadpqw",
                                                       "basescqw",
                                                       "codigoempresascqw",
                                                       "baseatqw",
                                                       "codigoempresaatqw",
                                                       "basegeqw",
                                                       "codigoempresageqw",
                                                       "sincronizacaoinicial"};

// Lowers A to Z and leaves other bytes alone, so the result does not depend on the locale and
// UTF-8 letters with accents pass through whole. That is enough here, because the texts it is
// compared with (column names, "true", "false") are plain ASCII.
std::string minusculasAscii(std::string texto) {
  for (char& c : texto)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return texto;
}

std::string textoDaChave(const Json& objeto, const char* chave) {
  return mjson::valorTexto(mjson::parObrigatorio(objeto, chave));
}

int codigoDaChave(const Json& objeto, const char* chave) {
  return mjson::inteiroObrigatorio(mjson::parObrigatorio(objeto, chave));
}

// A flag given as text: "true" or "false" in any case.
bool flagDoTexto(const std::string& texto) {
  // The lowered copy serves the comparison alone; the message below quotes the text as it was
  // given. An empty text raises too, so a flag is not silently taken as false.
  const std::string t = minusculasAscii(texto);
  if (t == "true") return true;
  if (t == "false") return false;
  throw plat::Exception("'" + texto + "' não é um valor booleano válido.");
}

// A flag read from the database as the text the readers compare with "TRUE".
std::string textoDaFlag(const plat::db::Field& campo) { return !campo.isNull() && campo.asBool() ? "True" : "False"; }

// After this a null column and an empty one look the same to the caller. Where the difference
// between "no row" and "empty" matters, lerColuna reports it separately.
std::string textoOuVazio(const plat::db::Field& campo) { return campo.isNull() ? std::string() : campo.asString(); }
// A null code becomes 0, the same value as a stored 0.
int inteiroOuZero(const plat::db::Field& campo) { return campo.isNull() ? 0 : campo.asInt(); }

// A base row into its object: sistema, base, sincronizar.
std::unique_ptr<TSincronizacao> lerBaseSincronizacao(const plat::db::Row& linha) {
  auto s = std::make_unique<TSincronizacao>();
  s->setSistema(textoOuVazio(linha["sistema"]));
  s->setBase(textoOuVazio(linha["base"]));
  s->setSincronizar(textoDaFlag(linha["sincronizar"]));
  return s;
}

// Reads its columns by name, so it needs a row with all thirteen columns, as SELECT * in
// getEmpresasSincronizacao gives. It leaves the sistema, base and codEmpresa properties unset,
// since those belong to base rows and candidates.
std::unique_ptr<TSincronizacao> lerEmpresaSincronizacao(const plat::db::Row& linha) {
  auto s = std::make_unique<TSincronizacao>();
  s->setCnpj(textoOuVazio(linha["cnpj"]));
  s->setSincronizar(textoDaFlag(linha["sincronizar"]));
  s->setBaseEF(textoOuVazio(linha["baseefqw"]));
  s->setCodEmpresaEF(inteiroOuZero(linha["codigoempresaefqw"]));
  s->setBaseDP(textoOuVazio(linha["basedpqw"]));
  s->setCodEmpresaDP(inteiroOuZero(linha["codigoempresadpqw"]));
  s->setBaseSC(textoOuVazio(linha["basescqw"]));
  s->setCodEmpresaSC(inteiroOuZero(linha["codigoempresascqw"]));
  s->setBaseAT(textoOuVazio(linha["baseatqw"]));
  s->setCodEmpresaAT(inteiroOuZero(linha["codigoempresaatqw"]));
  s->setBaseGE(textoOuVazio(linha["basegeqw"]));
  s->setCodEmpresaGE(inteiroOuZero(linha["codigoempresageqw"]));
  s->setSincronizacaoInicial(textoDaFlag(linha["sincronizacaoinicial"]));
  return s;
}

// The five base/code pairs of a client's element, in the order of the
// statements (EFQW, DPQW, SCQW, ATQW, GEQW).
struct Pares {
  // Index i means the same system in both arrays: bases[1] and codigos[1] are the DPQW pair.
  std::array<std::string, 5> bases;
  std::array<int, 5> codigos{};
};

// The order of the keys here fixes the order of the SQL parameters, so it must change together
// with kAtualizarPares and the INSERT in gravarEmpresaSincronizacao. All ten keys are required: an
// element that lacks the pair of one system raises instead of clearing that system.
Pares lerPares(const Json& e) {
  static constexpr std::array<std::pair<const char*, const char*>, 5> chaves = {{{"baseEF", "codEmpresaEF"},
                                                                                 {"baseDP", "codEmpresaDP"},
                                                                                 {"baseSC", "codEmpresaSC"},
                                                                                 {"baseAT", "codEmpresaAT"},
                                                                                 {"baseGE", "codEmpresaGE"}}};
  Pares p;
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    p.bases[i] = textoDaChave(e, chaves[i].first);
    p.codigos[i] = codigoDaChave(e, chaves[i].second);
  }
  return p;
}

// Returns the reference it was given, without a copy, so the array must outlive the use of the
// result. The callers run it before they open a transaction or send a statement, so a value that
// is not an array changes nothing.
const Json& elementos(const Json& array) {
  if (!mjson::ehArray(array)) throw plat::Exception("Era esperado um array JSON.");
  return array;
}

// The CNPJ is $1 although it stands last in the text, so that parametrosPares can put it first.
// The two flags are not in the SET list, which is why an update keeps them. A CNPJ without a row
// updates nothing and raises nothing.
constexpr const char* kAtualizarPares =
    "UPDATE tb_sincronizacao SET baseEFQW = $2, codigoEmpresaEFQW = $3, baseDPQW = $4, codigoEmpresaDPQW = $5, "
    "baseSCQW = $6, codigoEmpresaSCQW = $7, baseATQW = $8, codigoEmpresaATQW = $9, baseGEQW = $10, "
    "codigoEmpresaGEQW = $11 WHERE cnpj = $1";

// Builds eleven parameters: the CNPJ, then base and code by turns. System i takes $(2 + 2i) and
// $(3 + 2i), so DPQW (i = 1) fills $4 and $5, and GEQW (i = 4) fills $10 and $11.
plat::db::Params parametrosPares(const std::string& cnpj, const Pares& p) {
  plat::db::Params r{cnpj};
  for (std::size_t i = 0; i < p.bases.size(); ++i) {
    r.emplace_back(p.bases[i]);
    r.emplace_back(p.codigos[i]);
  }
  return r;
}

}  // namespace

// Returns the entry of kColunas and not the caller's text, so what is joined into a statement
// comes from the fixed list. For example "base" + "DPQW" is lowered to "basedpqw" and found, while
// "base" with an unknown abbreviation raises.
std::string TPersisteSincronizacao::colunaSincronizacao(const std::string& nome) {
  const std::string procurada = minusculasAscii(nome);
  for (const auto coluna : kColunas)
    if (coluna == procurada) return std::string(coluna);
  throw plat::Exception("Coluna inválida para a sincronização: '" + nome + "'.");
}

// More lenient than flagDoTexto: a value that is not an array, an element without the key and a
// text other than "true" all count as not marked. A wrong text is still refused later, when
// inserirBasesSincronizacao converts it for its INSERT.
bool TPersisteSincronizacao::algumaBaseMarcada(const Json& bases) {
  if (!mjson::ehArray(bases)) return false;
  for (const auto& e : bases) {
    const Json* flag = mjson::par(e, "sincronizar");
    if (flag && minusculasAscii(mjson::valorTexto(*flag)) == "true") return true;
  }
  return false;
}

// The emptiness is evaluated before the guard closes the query. The statements passed here carry
// LIMIT 1, so a large table costs no more than one row.
bool TPersisteSincronizacao::existeLinha(const char* sql, const plat::db::Params& parametros) {
  const auto fechar = query->fecharAoSair();
  return !query->open(sql, parametros).empty();
}

// ---- the client's settings

void TPersisteSincronizacao::inserirBasesSincronizacao(const Json& bases, bool podeExcluirTarefa,
                                                       const std::string& recusa) {
  const Json& lista = elementos(bases);
  TTransacaoOperacao transacao(*query);
  // Declared after the transaction, so it is destroyed first: when an exception leaves the method,
  // the query is closed before the transaction object ends.
  const auto fechar = query->fecharAoSair();
  // Whether this call deletes the task is known before anything changes:
  // afterwards no base is marked exactly when none of the array's is.
  if (!podeExcluirTarefa && !algumaBaseMarcada(lista) && existeTarefaSincronizacao()) throw plat::Exception(recusa);

  // excluirBasesSincronizacao, then inserirBaseSincronizacao per element.
  query->execSQL("DELETE FROM tb_bases_sincronizacao");
  // Elements are converted as they are inserted. A bad flag in the third one raises after two
  // inserts, and the transaction then brings the former selection back.
  for (const auto& e : lista) {
    const std::string sistema = textoDaChave(e, "sistema");
    const std::string base = textoDaChave(e, "base");
    const bool sincronizar = flagDoTexto(textoDaChave(e, "sincronizar"));
    query->execSQL("INSERT INTO tb_bases_sincronizacao (sistema, base, sincronizar) VALUES ($1, $2, $3)",
                   {sistema, base, sincronizar});
  }

  // Runs on the same connection after the inserts, so it sees the new selection before it is
  // committed. An empty array leaves no base marked and therefore also leads to the deletion of
  // the task.
  if (!basesJaForamSelecionadas()) {
    // excluirTarefaSincronizacao: only the first task of the kind.
    const auto tarefa = query->open("SELECT id_tarefa FROM tb_tarefas WHERE id_cad_tarefa = 10013 ORDER BY id_tarefa "
                                    "LIMIT 1");
    if (!tarefa.empty()) {
      const int id = tarefa[0]["id_tarefa"].asInt();
      // Works over the transaction's connection, so the deletion of the task and the new base
      // selection are committed or undone together.
      TPersisteTarefa(transacao.conexao()).excluirTarefaPorId(id);
    }
  }
  transacao.commit();
}

void TPersisteSincronizacao::inserirEmpresasSincronizacao(const Json& empresas) {
  const Json& lista = elementos(empresas);
  TTransacaoOperacao transacao(*query);
  const auto fechar = query->fecharAoSair();
  // Removes the flags of the earlier rows along with them, so a company that had finished its
  // initial synchronisation starts again as not done.
  excluirEmpresasSincronizacao();
  for (const auto& e : lista) {
    const std::string cnpj = textoDaChave(e, "cnpj");
    const std::string sincronizar = textoDaChave(e, "sincronizar");
    Pares p = lerPares(e);
    for (auto& base : p.bases) base = plat::utf8::upper(base);
    // With false the search for an existing row is skipped, because the table has just been
    // emptied. The text of sincronizar is checked inside, so a bad flag also undoes the deletion
    // above. Each code goes before its base in this call, the reverse of their order in the
    // statement.
    gravarEmpresaSincronizacao(false, cnpj, sincronizar, p.codigos[0], p.bases[0], p.codigos[1], p.bases[1],
                               p.codigos[2], p.bases[2], p.codigos[3], p.bases[3], p.codigos[4], p.bases[4]);
  }
  transacao.commit();
}

void TPersisteSincronizacao::atualizarEmpresaPorCNPJ(const Json& empresas) {
  const Json& lista = elementos(empresas);
  // Elements after the first are ignored. One UPDATE does the whole work, so there is no
  // transaction here.
  if (mjson::tamanho(lista) == 0) throw plat::Exception("Nenhuma empresa informada.");
  const Json& e = mjson::item(lista, 0);
  const std::string cnpj = textoDaChave(e, "cnpj");
  const Pares p = lerPares(e);
  const auto fechar = query->fecharAoSair();
  query->execSQL(kAtualizarPares, parametrosPares(cnpj, p));
}

bool TPersisteSincronizacao::basesJaForamSelecionadas() {
  // A null flag does not satisfy the WHERE, which agrees with textoDaFlag reading null as "False".
  return existeLinha("SELECT 1 FROM tb_bases_sincronizacao WHERE sincronizar LIMIT 1");
}

bool TPersisteSincronizacao::verificarExisteBasesMarcadas() { return basesJaForamSelecionadas(); }

bool TPersisteSincronizacao::existeConjuntoMarcadoParaSincronizar() {
  return existeLinha("SELECT 1 FROM tb_sincronizacao WHERE sincronizar LIMIT 1");
}

bool TPersisteSincronizacao::empresasJaForamSincronizadas() {
  // Looks for a row and not for a flag: a company stored with sincronizar false is enough for
  // true.
  return existeLinha("SELECT 1 FROM tb_sincronizacao LIMIT 1");
}

mjson::JsonPtr TPersisteSincronizacao::getBasesSelecionadasSinc() {
  const auto fechar = query->fecharAoSair();
  auto r = mjson::novoArray();
  for (const auto& linha : query->open("SELECT sistema, base, sincronizar FROM tb_bases_sincronizacao"))
    mjson::arrayAdd(*r, lerBaseSincronizacao(linha)->toJSON());
  return r;
}

mjson::JsonPtr TPersisteSincronizacao::getEmpresasSincronizacao(const std::string& ordem) {
  // Resolved before the query is touched, so an unknown name raises without a statement. Rows with
  // equal values in the column come in no fixed order.
  const std::string coluna = colunaSincronizacao(ordem);
  const auto fechar = query->fecharAoSair();
  auto r = mjson::novoArray();
  for (const auto& linha : query->open("SELECT * FROM tb_sincronizacao ORDER BY " + coluna))
    mjson::arrayAdd(*r, lerEmpresaSincronizacao(linha)->toJSON());
  return r;
}

mjson::JsonPtr TPersisteSincronizacao::getOpecoesEmpresasSincronizacao(const std::string& cnpj,
                                                                       const std::string& sistema) {
  // A CNPJ and system without candidates give an empty array, not an exception.
  const auto fechar = query->fecharAoSair();
  auto r = mjson::novoArray();
  for (const auto& linha :
       query->open("SELECT base, codigoempresa FROM tb_sincronizacao_opecoes WHERE cnpj = $1 AND sistema = $2",
                   {cnpj, sistema})) {
    TSincronizacao s;
    s.setBase(textoOuVazio(linha["base"]));
    s.setCodEmpresa(inteiroOuZero(linha["codigoempresa"]));
    mjson::arrayAdd(*r, s.toJSON());
  }
  return r;
}

// ---- the gathering of candidates

void TPersisteSincronizacao::excluirOpcoesEmpresasSincronizacao() {
  // Takes effect by itself unless the caller holds a transaction, so a failure among the inserts
  // that follow would otherwise leave the candidates partly filled.
  const auto fechar = query->fecharAoSair();
  query->execSQL("DELETE FROM tb_sincronizacao_opecoes");
}

void TPersisteSincronizacao::inserirOpcaoEmpresaSincronizacao(const std::string& cnpj, const std::string& sistema,
                                                              const std::string& base, int codigoEmpresa) {
  const auto fechar = query->fecharAoSair();
  query->execSQL("INSERT INTO tb_sincronizacao_opecoes (cnpj, sistema, base, codigoempresa) VALUES ($1, $2, $3, $4)",
                 {cnpj, sistema, base, codigoEmpresa});
}

void TPersisteSincronizacao::gravarEmpresaSincronizacao(
    bool atualizar, const std::string& cnpj, const std::string& sincronizar, int codigoEF, const std::string& baseEF,
    int codigoDP, const std::string& baseDP, int codigoSC, const std::string& baseSC, int codigoAT,
    const std::string& baseAT, int codigoGE, const std::string& baseGE) {
  // The arguments come as code and base, while Pares holds the five bases and then the five codes;
  // both lists must keep the order EFQW, DPQW, SCQW, ATQW, GEQW.
  const Pares p{{baseEF, baseDP, baseSC, baseAT, baseGE}, {codigoEF, codigoDP, codigoSC, codigoAT, codigoGE}};
  // With atualizar false no lookup is made and the call goes straight to the INSERT.
  const bool existe = atualizar && existeLinha("SELECT 1 FROM tb_sincronizacao WHERE cnpj = $1 LIMIT 1", {cnpj});
  const auto fechar = query->fecharAoSair();
  if (existe) {
    // atualizarEmpresaSincronizacao: an undecided system keeps the user's
    // earlier choices of every system.
    if (std::find(p.bases.begin(), p.bases.end(), MAIS_DE_1_RESULTADO) != p.bases.end()) return;
    query->execSQL(kAtualizarPares, parametrosPares(cnpj, p));
    return;
  }
  // An undecided system holds back updates alone: a company without a row is inserted with
  // MAIS_DE_1_RESULTADO as that system's base.
  plat::db::Params parametros = parametrosPares(cnpj, p);
  // The flag goes in second place and moves the pairs up by one: the EFQW base passes from $2 to
  // $3 and the GEQW code from $11 to $12. This is the one place where the text of sincronizar is
  // read; an update ignores it.
  parametros.insert(parametros.begin() + 1, flagDoTexto(sincronizar));
  query->execSQL(
      "INSERT INTO tb_sincronizacao (cnpj, sincronizar, baseEFQW, codigoEmpresaEFQW, baseDPQW, codigoEmpresaDPQW, "
      "baseSCQW, codigoEmpresaSCQW, baseATQW, codigoEmpresaATQW, baseGEQW, codigoEmpresaGEQW, sincronizacaoinicial) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, false)",
      parametros);
}

void TPersisteSincronizacao::excluirEmpresasSincronizacao() {
  const auto fechar = query->fecharAoSair();
  query->execSQL("DELETE FROM tb_sincronizacao");
}

bool TPersisteSincronizacao::totalEmpresasDiferente(int total) {
  const auto fechar = query->fecharAoSair();
  // count(*) gives one row even for an empty table, so taking row 0 is valid. The comparison is
  // made in 64 bits.
  return query->open("SELECT count(*) AS total FROM tb_sincronizacao")[0]["total"].asInt64() != total;
}

void TPersisteSincronizacao::excluirEmpresasForaDaLista(const std::vector<std::string>& lista) {
  // Holds the upper-cased texts, so each stored CNPJ needs one look-up in the set instead of a
  // pass over the list. An empty list keeps nothing.
  std::set<std::string> manter;
  for (const auto& cnpj : lista) manter.insert(plat::utf8::upper(cnpj));
  const auto fechar = query->fecharAoSair();
  // The CNPJs are collected first and deleted after the loop, so the shared query is not given a
  // new statement while its rows are being read. They keep their stored spelling, because the
  // DELETE compares the text as it is; a repeated CNPJ is listed once.
  std::vector<std::string> fora;
  for (const auto& linha : query->open("SELECT cnpj FROM tb_sincronizacao")) {
    const std::string cnpj = textoOuVazio(linha["cnpj"]);
    if (!manter.contains(plat::utf8::upper(cnpj)) && std::find(fora.begin(), fora.end(), cnpj) == fora.end())
      fora.push_back(cnpj);
  }
  for (const auto& cnpj : fora) query->execSQL("DELETE FROM tb_sincronizacao WHERE cnpj = $1", {cnpj});
}

// ---- the synchronisation task

std::string TPersisteSincronizacao::lerColuna(const std::string& coluna, const std::string& cnpj, bool& achou) {
  // The column is joined into the statement as it stands, so it must come from
  // colunaSincronizacao. Codes are returned as text like the bases.
  const auto fechar = query->fecharAoSair();
  const auto linhas = query->open("SELECT " + coluna + " AS valor FROM tb_sincronizacao WHERE cnpj = $1", {cnpj});
  achou = !linhas.empty();
  return achou ? textoOuVazio(linhas[0]["valor"]) : std::string();
}

bool TPersisteSincronizacao::deveSincronizar(const std::string& cnpj) {
  const auto fechar = query->fecharAoSair();
  const auto linhas = query->open("SELECT sincronizar FROM tb_sincronizacao WHERE cnpj = $1", {cnpj});
  // A company without a row and one with a null flag are both left out of the synchronisation.
  return !linhas.empty() && textoDaFlag(linhas[0]["sincronizar"]) == "True";
}

std::string TPersisteSincronizacao::getBasePorSistema(const std::string& sistema, const std::string& cnpj) {
  bool achou = false;
  std::string base = lerColuna(colunaSincronizacao("base" + sistema), cnpj, achou);
  // Keeps two cases apart: no row gives the marker, while a row whose base is null or empty gives
  // an empty text. getBaseSistema drops that difference.
  return achou ? base : std::string(NENHUM_RESULTADO);
}

std::string TPersisteSincronizacao::getBaseSistema(const std::string& sistema, const std::string& cnpj) {
  bool achou = false;
  return lerColuna(colunaSincronizacao("base" + sistema), cnpj, achou);
}

std::string TPersisteSincronizacao::getCodigoEmpresaSistema(const std::string& sistema, const std::string& cnpj) {
  bool achou = false;
  return lerColuna(colunaSincronizacao("codigoempresa" + sistema), cnpj, achou);
}

void TPersisteSincronizacao::marcarSincronizar(const std::string& cnpj) {
  const auto fechar = query->fecharAoSair();
  // Sets the flag alone and touches no other column. No UPDATE in this class puts it back to
  // false; that happens when the rows are replaced.
  query->execSQL("UPDATE tb_sincronizacao SET sincronizar = true WHERE cnpj = $1", {cnpj});
}

void TPersisteSincronizacao::marcarSincronizacaoInicial(const std::string& cnpj) {
  const auto fechar = query->fecharAoSair();
  query->execSQL("UPDATE tb_sincronizacao SET sincronizacaoinicial = true WHERE cnpj = $1", {cnpj});
}

bool TPersisteSincronizacao::existeTarefaSincronizacao() {
  // The kind must stay the same as in the SELECT of inserirBasesSincronizacao, since this test
  // decides whether that method would have a task to delete.
  return existeLinha("SELECT 1 FROM tb_tarefas WHERE id_cad_tarefa = 10013 LIMIT 1");
}
