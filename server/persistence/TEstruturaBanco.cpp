/*
 * Keeps a PostgreSQL database's structure in step with a reference held as eight related
 * definition tables. gerarDefinicoes writes the reference files from a live catalogue and
 * carregarDefinicoes reads them into fTabelas. From there criarEstrutura builds a new database,
 * removerObsoletos drops what the reference doesn't name, and sincronizarEstrutura adds or remakes
 * what is missing or differs. The reference must be loaded before these three, because they take
 * it as complete. Rows of different definition tables are tied together by table, key and index
 * names, and every statement runs on the caller's connection, in the caller's transaction if there
 * is one.
 */
#include "server/persistence/TEstruturaBanco.h"

#include <cctype>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/db/Connection.h"
#include "server/persistence/TCatalogoBanco.h"

using Listagem = TCatalogoBanco::Listagem;
using plat::db::Connection;

namespace {

// The values index kArquivos, kListagens and fTabelas alike, so the three must keep this same
// order.
enum Arquivo : std::size_t { kTabelas, kCampos, kFk, kFkCampos, kPk, kPkCampos, kIndices, kIndiceCampos };

// Tells which catalogue listing each file holds; its empty form supplies the columns the loader
// checks for and gerarDefinicoes starts from.
constexpr Listagem kListagens[] = {Listagem::Tabelas,
                                   Listagem::Colunas,
                                   Listagem::ChavesEstrangeiras,
                                   Listagem::ColunasChaveEstrangeira,
                                   Listagem::ChavePrimaria,
                                   Listagem::ColunasChavePrimaria,
                                   Listagem::Indices,
                                   Listagem::ColunasIndice};

// Names reach the statements unquoted (PostgreSQL folds them to lower case, as
// it did when the reference was made); anything but a plain name is refused
// so a damaged file can never add SQL of its own.
const std::string& nome(const std::string& texto) {
  // 63 bytes is PostgreSQL's usual limit for a name; a longer one would be cut by the server and
  // no longer match the reference. "tb_a1" passes; "1a", "a b" and the empty text throw.
  bool valido =
      !texto.empty() && texto.size() <= 63 && (std::isalpha(static_cast<unsigned char>(texto[0])) || texto[0] == '_');
  for (char c : texto) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') valido = false;
  }
  if (!valido) throw plat::Exception("Nome inválido na estrutura do banco de dados: \"" + texto + "\".");
  return texto;
}

// Quotes keep upper and lower case as they are, which suits names read from the live catalogue.
// The name must still pass the same check, so it can't contain a quote of its own.
std::string entreAspas(const std::string& texto) { return "\"" + nome(texto) + "\""; }

// One line per item, each followed by a line ","; the last "," left empty.
std::string listaEmLinhas(const std::vector<std::string>& itens) {
  // Items "a" and "b" give the lines "a", ",", "b" and an empty one; no items give an empty text.
  std::string out;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    out += itens[i] + "\n" + (i + 1 < itens.size() ? ",\n" : "\n");
  }
  return out;
}

std::string excluirRestricao(const std::string& tabela, const std::string& restricao) {
  return "ALTER TABLE " + nome(tabela) + " DROP CONSTRAINT\n" + nome(restricao);
}

// A live index goes the way it was made: an index a constraint owns by
// dropping the constraint, any other by DROP INDEX.
std::string excluirIndice(const TTabelaDefinicao& vivos, std::size_t linha) {
  // PostgreSQL refuses DROP INDEX while a constraint needs the index, so a filled CONSTRAINT_NAME
  // decides which statement is used.
  if (!vivos.nulo(linha, "CONSTRAINT_NAME")) {
    return "ALTER TABLE " + entreAspas(vivos.texto(linha, "TABLE_NAME")) + " DROP CONSTRAINT " +
           entreAspas(vivos.texto(linha, "CONSTRAINT_NAME"));
  }
  return "DROP INDEX " + entreAspas(vivos.texto(linha, "INDEX_NAME"));
}

// Row of the first match; tamanho() means there is none, so callers must compare with it before
// using the row.
std::size_t linhaDe(const TTabelaDefinicao& t, std::string_view campo, std::string_view valor) {
  for (std::size_t i = 0; i < t.tamanho(); ++i) {
    if (plat::sameText(t.texto(i, campo), valor)) return i;
  }
  return t.tamanho();
}

}  // namespace

// The file name must match exactly. The result refers into fTabelas, so the next successful load
// changes what it shows.
const TTabelaDefinicao& TEstruturaBanco::definicao(std::string_view arquivo) const {
  for (std::size_t i = 0; i < kArquivos.size(); ++i) {
    if (arquivo == kArquivos[i]) return fTabelas[i];
  }
  throw plat::Exception("Arquivo de definição desconhecido: " + std::string(arquivo) + ".");
}

void TEstruturaBanco::carregarDefinicoes(const std::filesystem::path& pasta) {
  // Everything is read into a local array and moved to fTabelas only after the last file has
  // passed, so a load that throws leaves the earlier definitions in place.
  std::array<TTabelaDefinicao, 8> tabelas;
  for (std::size_t i = 0; i < kArquivos.size(); ++i) {
    tabelas[i] = TTabelaDefinicao::carregar(pasta / kArquivos[i]);
    // Only the presence of each expected column is checked; further columns in a file do no harm.
    // Without this check a missing column would first show up halfway through changing a database.
    const auto esperada = TCatalogoBanco::vazia(kListagens[i]);
    for (const auto& campo : esperada.campos()) {
      if (!tabelas[i].temCampo(campo.nome)) {
        throw plat::Exception(std::string("O arquivo ") + kArquivos[i] + " não tem a coluna " + campo.nome + ".");
      }
    }
  }
  fTabelas = std::move(tabelas);
}

void TEstruturaBanco::gerarDefinicoes(Connection& conexao, const std::filesystem::path& pasta,
                                      const std::string& catalogo) {
  TCatalogoBanco catalogo_(conexao, catalogo);
  // The list of tables is the root of all the other files and has to be written first.
  catalogo_.tabelas().salvar(pasta / kArquivos[kTabelas]);

  // Each child file walks its parent file as written, as the loader will.
  auto escrever = [&](Arquivo arquivo, Arquivo pai, auto listar) {
    // A parent left unwritten (its own parent had no rows) has no rows.
    std::error_code ec;
    if (!std::filesystem::exists(pasta / kArquivos[pai], ec)) return;
    const auto linhasPai = TTabelaDefinicao::carregar(pasta / kArquivos[pai]);
    if (linhasPai.vazia()) return;
    // Starting from the empty listing gives the file its columns even when no parent row has
    // children. The next level then finds a file without rows and stops there.
    auto acumulado = TCatalogoBanco::vazia(kListagens[arquivo]);
    for (std::size_t i = 0; i < linhasPai.tamanho(); ++i) acumulado.acrescentar(listar(linhasPai, i));
    acumulado.salvar(pasta / kArquivos[arquivo]);
  };
  // Each call reads its parent's file from disk, so the order matters: kFk before kFkCampos, kPk
  // before kPkCampos, kIndices before kIndiceCampos.
  escrever(kCampos, kTabelas,
           [&](const TTabelaDefinicao& p, std::size_t i) { return catalogo_.colunas(p.texto(i, "TABLE_NAME")); });
  escrever(kFk, kTabelas, [&](const TTabelaDefinicao& p, std::size_t i) {
    return catalogo_.chavesEstrangeiras(p.texto(i, "TABLE_NAME"));
  });
  escrever(kFkCampos, kFk, [&](const TTabelaDefinicao& p, std::size_t i) {
    return catalogo_.colunasChaveEstrangeira(p.texto(i, "TABLE_NAME"), p.texto(i, "FKEY_NAME"));
  });
  escrever(kPk, kTabelas,
           [&](const TTabelaDefinicao& p, std::size_t i) { return catalogo_.chavePrimaria(p.texto(i, "TABLE_NAME")); });
  escrever(kPkCampos, kPk, [&](const TTabelaDefinicao& p, std::size_t i) {
    return catalogo_.colunasChavePrimaria(p.texto(i, "TABLE_NAME"), p.texto(i, "INDEX_NAME"));
  });
  escrever(kIndices, kTabelas,
           [&](const TTabelaDefinicao& p, std::size_t i) { return catalogo_.indices(p.texto(i, "TABLE_NAME")); });
  escrever(kIndiceCampos, kIndices, [&](const TTabelaDefinicao& p, std::size_t i) {
    return catalogo_.colunasIndice(p.texto(i, "TABLE_NAME"), p.texto(i, "INDEX_NAME"));
  });
}

// Turns a column's type code, attribute bits and length into its SQL type. Bit 32 makes codes 3
// and 4 a SERIAL; bit 2 allows nulls, and without it the column is NOT NULL. Code 24 with
// attributes 0, length 40 and comPadrao gives "VARCHAR(40) NOT NULL DEFAULT 0"; with attributes 2
// it is just "VARCHAR(40)".
std::string TEstruturaBanco::getTipoCampo(int codigo, int atributos, int tamanho, bool comPadrao) {
  const bool autoIncremento = (atributos & 32) != 0;
  std::string tipo, padrao = "0";
  switch (codigo) {
    case 1:
      tipo = "BOOLEAN";
      // PostgreSQL doesn't take the number 0 as the default of a boolean column.
      padrao = "FALSE";
      break;
    case 3: tipo = autoIncremento ? "SERIAL" : "SMALLINT"; break;
    case 4: tipo = autoIncremento ? "SERIAL" : "INTEGER"; break;
    case 5: tipo = "BIGINT"; break;
    // PostgreSQL refuses 0 as a date or time; these are the zero of TDateTime.
    case 17:
      tipo = "TIME";
      padrao = "'00:00:00'";
      break;
    case 18:
      tipo = "DATE";
      padrao = "'1899-12-30'";
      break;
    case 19:
      tipo = "TIMESTAMP";
      padrao = "'1899-12-30 00:00:00'";
      break;
    case 23:
    case 24: tipo = "VARCHAR(" + std::to_string(tamanho) + ")"; break;
    case 26: tipo = "BYTEA"; break;
    case 27:
    case 28: tipo = "TEXT"; break;
    // An unknown code stops the work rather than creating a column of a guessed type.
    default: throw plat::Exception("TIPO DE DADO NÃO CADASTRADO, IMPOSSÍVEL PROSSEGUIR.");
  }
  // The default matters when a column is added to a table that has rows: NOT NULL alone would be
  // refused, as those rows would have no value. A nullable column needs none.
  if ((atributos & 2) == 0) {
    tipo += " NOT NULL ";
    // A SERIAL already has its default: a second one is refused, and the
    // sequence fills the existing rows anyway.
    if (comPadrao && tipo.rfind("SERIAL", 0) != 0) tipo += "DEFAULT " + padrao;
  }
  return tipo;
}

// `linha` is a row of the kCampos table. `comPadrao` is false for a new table, which has no rows
// to fill, and true for a column added to an existing one.
std::string TEstruturaBanco::definicaoColuna(std::size_t linha, bool comPadrao) const {
  const auto& campos = fTabelas[kCampos];
  return nome(campos.texto(linha, "COLUMN_NAME")) + " " +
         getTipoCampo(campos.inteiro(linha, "COLUMN_DATATYPE"), campos.inteiro(linha, "COLUMN_ATTRIBUTES"),
                      campos.inteiro(linha, "COLUMN_LENGTH"), comPadrao);
}

// Creates the columns only. Keys and indexes follow in statements of their own, so tables can be
// created in any order even when they refer to each other.
std::string TEstruturaBanco::criarTabela(const std::string& tabela) const {
  std::vector<std::string> colunas;
  for (auto l : fTabelas[kCampos].filtrar("TABLE_NAME", tabela)) colunas.push_back(definicaoColuna(l, false));
  return "CREATE TABLE " + nome(tabela) + "\n(\n" + listaEmLinhas(colunas) + ");\n\n";
}

// `linhaPk` is a row of kPk. The constraint is named by INDEX_NAME, because PostgreSQL gives a
// primary key's index the name of its constraint. The columns enter the key in the order their
// rows stand in kPkCampos.
std::string TEstruturaBanco::chavePrimaria(std::size_t linhaPk) const {
  const auto& pk = fTabelas[kPk];
  const auto tabela = pk.texto(linhaPk, "TABLE_NAME"), indice = pk.texto(linhaPk, "INDEX_NAME");
  std::vector<std::string> colunas;
  for (auto l : fTabelas[kPkCampos].filtrar("TABLE_NAME", tabela, "INDEX_NAME", indice)) {
    colunas.push_back(nome(fTabelas[kPkCampos].texto(l, "COLUMN_NAME")));
  }
  return "ALTER TABLE " + nome(tabela) + "\nADD CONSTRAINT " + nome(indice) + "\nPRIMARY KEY\n(\n" +
         listaEmLinhas(colunas) + ");";
}

std::string TEstruturaBanco::chaveEstrangeira(std::size_t linhaFk) const {
  const auto& fk = fTabelas[kFk];
  const auto& fkCampos = fTabelas[kFkCampos];
  const auto tabela = fk.texto(linhaFk, "TABLE_NAME"), chave = fk.texto(linhaFk, "FKEY_NAME");
  // Both lists are filled from the same row, so the n-th column always refers to the n-th
  // referenced column; filling them separately could pair the wrong ones.
  std::vector<std::string> colunas, referidas;
  // Names of foreign keys are unique per table only.
  for (auto l : fkCampos.filtrar("TABLE_NAME", tabela, "FKEY_NAME", chave)) {
    colunas.push_back(nome(fkCampos.texto(l, "COLUMN_NAME")));
    referidas.push_back(nome(fkCampos.texto(l, "PKEY_COLUMN_NAME")));
  }
  return "ALTER TABLE " + nome(tabela) + "\nADD CONSTRAINT " + nome(chave) + "\nFOREIGN KEY\n(\n" +
         listaEmLinhas(colunas) + ")\nREFERENCES " + nome(fk.texto(linhaFk, "PKEY_TABLE_NAME")) + "\n(\n" +
         listaEmLinhas(referidas) + ");";
}

// Creates the index in one of three forms: plain, unique through a constraint, or unique on its
// own. Only INDEX_TYPE 1 asks for uniqueness, and only then is the table's data looked at, and for
// one table repaired, before the index is made.
void TEstruturaBanco::criarIndice(Connection& conexao, std::size_t linhaIndice) const {
  const auto& indices = fTabelas[kIndices];
  const auto& campos = fTabelas[kIndiceCampos];
  const auto tabela = indices.texto(linhaIndice, "TABLE_NAME"), indice = indices.texto(linhaIndice, "INDEX_NAME");
  std::vector<std::string> colunas;
  for (auto l : campos.filtrar("TABLE_NAME", tabela, "INDEX_NAME", indice)) {
    colunas.push_back(nome(campos.texto(l, "COLUMN_NAME")));
  }
  const std::string lista = "\n(\n" + listaEmLinhas(colunas) + ");";
  const std::string simples = "CREATE INDEX " + nome(indice) + "\nON " + nome(tabela) + lista;
  if (indices.inteiro(linhaIndice, "INDEX_TYPE") != 1) {
    conexao.exec(simples);
    return;
  }

  // A message delivered twice to one user is one delivery: keep one row with
  // every flag any of the copies had.
  if (plat::sameText(tabela, "tb_mensagens_usuarios") && colunas.size() == 2 &&
      plat::sameText(colunas[0], "id_usuario") && plat::sameText(colunas[1], "id_mensagem")) {
    // Runs before the delete, or the flags of the removed copies would be lost. Copies with
    // (visualizada, excluida) of (true, false) and (false, true) both become (true, true). HAVING
    // limits the update to messages that do have copies.
    conexao.exec(
        "UPDATE tb_mensagens_usuarios m SET visualizada = g.visualizada, resumida = g.resumida, "
        "notificada = g.notificada, excluida = g.excluida FROM (SELECT id_usuario, id_mensagem, "
        "bool_or(visualizada) AS visualizada, bool_or(resumida) AS resumida, bool_or(notificada) AS notificada, "
        "bool_or(excluida) AS excluida FROM tb_mensagens_usuarios GROUP BY id_usuario, id_mensagem "
        "HAVING count(*) > 1) g WHERE m.id_usuario = g.id_usuario AND m.id_mensagem = g.id_mensagem");
    // ctid is a row's physical place and the one thing that tells equal copies apart. Each row
    // with a twin at a lower ctid goes, so of three copies exactly one stays.
    conexao.exec("DELETE FROM tb_mensagens_usuarios a USING tb_mensagens_usuarios b WHERE a.id_usuario = b.id_usuario "
                 "AND a.id_mensagem = b.id_mensagem AND a.ctid > b.ctid");
  }

  // Rows that repeat (nulls never do) would make a unique index fail and stop
  // the start; such a table keeps a plain index until someone sorts it out.
  std::string naoNulas, grupo;
  // For the columns a and b this builds "a IS NOT NULL AND b IS NOT NULL" and "a, b". Rows with a
  // null are left out because a unique index doesn't count them as repeated.
  for (const auto& c : colunas) {
    naoNulas += (naoNulas.empty() ? "" : " AND ") + c + " IS NOT NULL";
    grupo += (grupo.empty() ? "" : ", ") + c;
  }
  // Asked beforehand because a failed CREATE INDEX would also spoil a transaction the caller has
  // open. One repeated group is enough to decide, hence LIMIT 1.
  const bool repetidas = !conexao
                              .exec("SELECT 1 FROM " + nome(tabela) + " WHERE " + naoNulas + " GROUP BY " + grupo +
                                    " HAVING count(*) > 1 LIMIT 1")
                              .empty();
  if (repetidas) {
    const std::string aviso = "O índice único " + indice + " da tabela " + tabela +
                              " foi criado sem unicidade: a tabela tem linhas repetidas.";
    plat::ui::log(plat::ui::LogLevel::Warning, aviso);
    // Kept as well as logged. sincronizarEstrutura compares an index's name and columns, not its
    // uniqueness, so the plain index isn't remade at later runs.
    fAvisos.push_back(aviso);
    conexao.exec(simples);
  } else if (!indices.nulo(linhaIndice, "CONSTRAINT_NAME")) {
    // The index made this way bears the constraint's name, and excluirIndice later has to drop it
    // through that constraint.
    conexao.exec("ALTER TABLE " + nome(tabela) + "\nADD CONSTRAINT " +
                 nome(indices.texto(linhaIndice, "CONSTRAINT_NAME")) + "\nUNIQUE" + lista);
  } else {
    conexao.exec("CREATE UNIQUE INDEX " + nome(indice) + "\nON " + nome(tabela) + lista);
  }
}

// Builds everything in an empty database. Foreign keys come last, because PostgreSQL accepts one
// only if the columns it refers to already have a primary key or a unique index.
void TEstruturaBanco::criarEstrutura(Connection& conexao, const Progresso& progresso) const {
  const auto& tabelas = fTabelas[kTabelas];
  const auto& pk = fTabelas[kPk];
  const auto& indices = fTabelas[kIndices];
  const auto& fk = fTabelas[kFk];
  const std::size_t total = tabelas.tamanho() + pk.tamanho() + indices.tamanho() + fk.tamanho();
  std::size_t feito = 0;
  // Called in the loop headers, so rows that are passed over count too and the last call reports
  // feito equal to total. With 10 tables, 8 primary keys, 12 indexes and 5 foreign keys it ends at
  // 35 of 35. An empty `progresso` is allowed.
  auto passo = [&] {
    if (progresso) progresso(++feito, total);
  };
  for (std::size_t i = 0; i < tabelas.tamanho(); ++i, passo())
    conexao.exec(criarTabela(tabelas.texto(i, "TABLE_NAME")));
  for (std::size_t i = 0; i < pk.tamanho(); ++i, passo()) {
    if (pk.inteiro(i, "INDEX_TYPE") == 2) conexao.exec(chavePrimaria(i));
  }
  for (std::size_t i = 0; i < indices.tamanho(); ++i, passo()) {
    // Type 2 is the index of a primary key, which the loop above has already created with its
    // constraint.
    if (indices.inteiro(i, "INDEX_TYPE") != 2) criarIndice(conexao, i);
  }
  for (std::size_t i = 0; i < fk.tamanho(); ++i, passo()) conexao.exec(chaveEstrangeira(i));
}

// Drops whatever the reference doesn't name, dependents first: foreign keys, primary keys, other
// indexes, tables, then columns. None of the statements uses CASCADE, so PostgreSQL would refuse
// one run too early. The caller must have a transaction open, since the column step sets
// savepoints.
void TEstruturaBanco::removerObsoletos(Connection& conexao) const {
  TCatalogoBanco catalogo(conexao, {});
  const auto vivas = catalogo.tabelas();
  auto tabelaViva = [&](std::size_t i) { return vivas.texto(i, "TABLE_NAME"); };

  // A foreign key depends on the primary key or unique index it refers to, so these go before
  // either can be dropped.
  for (std::size_t t = 0; t < vivas.tamanho(); ++t) {
    const auto chaves = catalogo.chavesEstrangeiras(tabelaViva(t));
    for (std::size_t k = 0; k < chaves.tamanho(); ++k) {
      if (!fTabelas[kFk].contem("FKEY_NAME", chaves.texto(k, "FKEY_NAME"))) {
        conexao.exec(excluirRestricao(tabelaViva(t), chaves.texto(k, "FKEY_NAME")));
      }
    }
  }
  for (std::size_t t = 0; t < vivas.tamanho(); ++t) {
    const auto pk = catalogo.chavePrimaria(tabelaViva(t));
    // A table has at most one primary key, so row 0 is all there is to look at.
    if (!pk.vazia() && !fTabelas[kPk].contem("CONSTRAINT_NAME", pk.texto(0, "CONSTRAINT_NAME"))) {
      conexao.exec(excluirRestricao(tabelaViva(t), pk.texto(0, "CONSTRAINT_NAME")));
    }
  }
  for (std::size_t t = 0; t < vivas.tamanho(); ++t) {
    const auto indices = catalogo.indices(tabelaViva(t));
    for (std::size_t i = 0; i < indices.tamanho(); ++i) {
      // Primary-key indexes were dealt with in the loop above, by way of their constraint.
      if (indices.inteiro(i, "INDEX_TYPE") == 2) continue;
      if (!fTabelas[kIndices].contem("INDEX_NAME", indices.texto(i, "INDEX_NAME"))) {
        conexao.exec(excluirIndice(indices, i));
      }
    }
  }
  for (std::size_t t = vivas.tamanho(); t-- > 0;) {
    const auto tabela = tabelaViva(t);
    if (fTabelas[kTabelas].contem("TABLE_NAME", tabela)) continue;
    // Read again for each obsolete table, because the drops of earlier rounds have changed which
    // tables and keys exist.
    const auto agora = catalogo.tabelas();
    for (std::size_t u = 0; u < agora.tamanho(); ++u) {
      const auto chaves = catalogo.chavesEstrangeiras(agora.texto(u, "TABLE_NAME"));
      for (std::size_t k = 0; k < chaves.tamanho(); ++k) {
        // Takes the table's own foreign keys and those of other tables that refer to it; one of
        // the latter left behind would make DROP TABLE fail.
        if (plat::sameText(chaves.texto(k, "TABLE_NAME"), tabela) ||
            plat::sameText(chaves.texto(k, "PKEY_TABLE_NAME"), tabela)) {
          conexao.exec(excluirRestricao(agora.texto(u, "TABLE_NAME"), chaves.texto(k, "FKEY_NAME")));
        }
      }
    }
    conexao.exec("DROP TABLE " + nome(tabela));
  }

  // Columns: every live column and every live foreign-key column, walked from
  // the last one back.
  const auto restantes = catalogo.tabelas();
  if (restantes.vazia()) return;
  // These two lists are a picture taken once, after the tables have gone, and are then shortened
  // by hand as columns and keys are dropped.
  auto colunas = TCatalogoBanco::vazia(Listagem::Colunas);
  auto colunasFk = TCatalogoBanco::vazia(Listagem::ColunasChaveEstrangeira);
  for (std::size_t t = 0; t < restantes.tamanho(); ++t) {
    const auto tabela = restantes.texto(t, "TABLE_NAME");
    colunas.acrescentar(catalogo.colunas(tabela));
    const auto chaves = catalogo.chavesEstrangeiras(tabela);
    for (std::size_t k = 0; k < chaves.tamanho(); ++k) {
      colunasFk.acrescentar(catalogo.colunasChaveEstrangeira(tabela, chaves.texto(k, "FKEY_NAME")));
    }
  }
  // Going backwards lets the current row be removed without moving the rows still to be visited.
  for (std::size_t c = colunas.tamanho(); c-- > 0;) {
    const auto tabela = colunas.texto(c, "TABLE_NAME"), coluna = colunas.texto(c, "COLUMN_NAME");
    if (fTabelas[kCampos].contem("TABLE_NAME", tabela, "COLUMN_NAME", coluna)) continue;

    // The keys that depend on the column go first. This preparation may fail
    // (a key already gone); a savepoint keeps such a failure from spoiling
    // the transaction.
    conexao.exec("SAVEPOINT preparar_exclusao_coluna");
    try {
      for (std::size_t k = 0; k < colunasFk.tamanho(); ++k) {
        if (plat::sameText(colunasFk.texto(k, "TABLE_NAME"), tabela) &&
            plat::sameText(colunasFk.texto(k, "COLUMN_NAME"), coluna)) {
          conexao.exec(excluirRestricao(tabela, colunasFk.texto(k, "FKEY_NAME")));
          break;
        }
      }
      // Looks in every remaining table for foreign keys that refer to this column, since
      // PostgreSQL won't drop a column another table's key still points at.
      const auto agora = catalogo.tabelas();
      for (std::size_t u = 0; u < agora.tamanho(); ++u) {
        const auto chaves = catalogo.chavesEstrangeiras(agora.texto(u, "TABLE_NAME"));
        for (std::size_t k = 0; k < chaves.tamanho(); ++k) {
          if (!plat::sameText(chaves.texto(k, "PKEY_TABLE_NAME"), tabela)) continue;
          const auto chave = chaves.texto(k, "FKEY_NAME");
          bool depende = false;
          // Walks backwards because rows are removed on the way. A key counts as dependent when
          // one of its rows names this column as the referenced one.
          for (std::size_t b = colunasFk.tamanho(); b-- > 0;) {
            if (colunasFk.texto(b, "FKEY_NAME") == chave &&
                plat::sameText(colunasFk.texto(b, "PKEY_COLUMN_NAME"), coluna)) {
              depende = true;
              colunasFk.remover(b);
            }
          }
          if (depende) conexao.exec(excluirRestricao(agora.texto(u, "TABLE_NAME"), chave));
        }
      }
      conexao.exec("RELEASE SAVEPOINT preparar_exclusao_coluna");
    } catch (const std::exception&) {
      // After a failed statement PostgreSQL refuses all others until the rollback; going back to
      // the savepoint keeps the earlier drops. The column is still dropped below, and a failure
      // there does reach the caller.
      conexao.exec("ROLLBACK TO SAVEPOINT preparar_exclusao_coluna");
    }
    conexao.exec("ALTER TABLE " + nome(tabela) + " DROP COLUMN\n" + nome(coluna));
    colunas.remover(c);
  }
}

// Brings an existing database up to the reference in the order tables, columns, primary keys,
// indexes, foreign keys, so that each step finds what it builds on. Objects are found by name; a
// key or index lacking one of the reference's columns is dropped and made again.
void TEstruturaBanco::sincronizarEstrutura(Connection& conexao) const {
  TCatalogoBanco catalogo(conexao, {});
  const auto& tabelas = fTabelas[kTabelas];

  const auto vivas = catalogo.tabelas();
  for (std::size_t t = 0; t < tabelas.tamanho(); ++t) {
    if (!vivas.contem("TABLE_NAME", tabelas.texto(t, "TABLE_NAME"))) {
      conexao.exec(criarTabela(tabelas.texto(t, "TABLE_NAME")));
    }
  }

  // Tables created just above pass through here as well; the catalogue is read after their
  // creation, so their columns are found and nothing is added twice.
  for (std::size_t t = 0; t < tabelas.tamanho(); ++t) {
    const auto tabela = tabelas.texto(t, "TABLE_NAME");
    const auto colunasVivas = catalogo.colunas(tabela);
    for (auto l : fTabelas[kCampos].filtrar("TABLE_NAME", tabela)) {
      // Only the name is compared: a live column of another type or length is left as it is.
      if (!colunasVivas.contem("COLUMN_NAME", fTabelas[kCampos].texto(l, "COLUMN_NAME"))) {
        conexao.exec("ALTER TABLE " + nome(tabela) + " ADD COLUMN " + definicaoColuna(l, true) + ";");
      }
    }
  }

  // Primary keys before the foreign keys that may refer to them.
  const auto& pk = fTabelas[kPk];
  for (std::size_t p = 0; p < pk.tamanho(); ++p) {
    const auto tabela = pk.texto(p, "TABLE_NAME"), restricao = pk.texto(p, "CONSTRAINT_NAME");
    const auto viva = catalogo.chavePrimaria(tabela);
    // PostgreSQL allows one primary key per table, so a live key under another name must be gone
    // by now, as it is once removerObsoletos has dropped the keys the reference doesn't name.
    if (viva.vazia() || !viva.contem("CONSTRAINT_NAME", restricao)) {
      conexao.exec(chavePrimaria(p));
      continue;
    }
    const auto colunasVivas = catalogo.colunasChavePrimaria(tabela, restricao);
    // The constraint's name serves as INDEX_NAME here, the two being the same for a primary key.
    // With a and b in the reference and only a in the database, b isn't found and the whole key is
    // remade.
    for (auto l : fTabelas[kPkCampos].filtrar("TABLE_NAME", tabela, "INDEX_NAME", restricao)) {
      if (!colunasVivas.contem("COLUMN_NAME", fTabelas[kPkCampos].texto(l, "COLUMN_NAME"))) {
        conexao.exec(excluirRestricao(tabela, viva.texto(0, "CONSTRAINT_NAME")));
        conexao.exec(chavePrimaria(p));
        // Remaking the key covers all its columns; going on would drop and create it again for
        // each further difference.
        break;
      }
    }
  }

  // Primary-key indexes belong to their keys, above.
  const auto& indices = fTabelas[kIndices];
  for (std::size_t i = 0; i < indices.tamanho(); ++i) {
    if (indices.inteiro(i, "INDEX_TYPE") == 2) continue;
    const auto tabela = indices.texto(i, "TABLE_NAME"), indice = indices.texto(i, "INDEX_NAME");
    const auto vivos = catalogo.indices(tabela);
    const auto linhaViva = linhaDe(vivos, "INDEX_NAME", indice);
    // No live index of that name: there is nothing to compare or drop, only one to create.
    if (linhaViva == vivos.tamanho()) {
      criarIndice(conexao, i);
      continue;
    }
    const auto colunasVivas = catalogo.colunasIndice(tabela, indice);
    for (auto l : fTabelas[kIndiceCampos].filtrar("TABLE_NAME", tabela, "INDEX_NAME", indice)) {
      if (!colunasVivas.contem("COLUMN_NAME", fTabelas[kIndiceCampos].texto(l, "COLUMN_NAME"))) {
        // `vivos` was read before the drop and still tells whether a constraint owns the index.
        // criarIndice then checks the data again, so a unique index can come back as a plain one.
        conexao.exec(excluirIndice(vivos, linhaViva));
        criarIndice(conexao, i);
        break;
      }
    }
  }

  // Last, because the primary keys and unique indexes that foreign keys refer to are in place only
  // now.
  const auto& fk = fTabelas[kFk];
  for (std::size_t k = 0; k < fk.tamanho(); ++k) {
    const auto tabela = fk.texto(k, "TABLE_NAME"), chave = fk.texto(k, "FKEY_NAME");
    const auto vivas = catalogo.chavesEstrangeiras(tabela);
    if (vivas.filtrar("FKEY_NAME", chave).empty()) {
      conexao.exec(chaveEstrangeira(k));
      continue;
    }
    const auto colunasVivas = catalogo.colunasChaveEstrangeira(tabela, chave);
    for (auto l : fTabelas[kFkCampos].filtrar("TABLE_NAME", tabela, "FKEY_NAME", chave)) {
      // Column and referenced column are compared as a pair: if the reference has a pointing to x
      // and the live key has a pointing to y, the key is remade although a itself is there.
      if (!colunasVivas.contem("COLUMN_NAME", fTabelas[kFkCampos].texto(l, "COLUMN_NAME"), "PKEY_COLUMN_NAME",
                               fTabelas[kFkCampos].texto(l, "PKEY_COLUMN_NAME"))) {
        conexao.exec(excluirRestricao(tabela, chave));
        conexao.exec(chaveEstrangeira(k));
        break;
      }
    }
  }
}
