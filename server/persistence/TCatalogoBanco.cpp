/*
 * Describes the tables, columns, keys and indexes of the connected PostgreSQL database as
 * TTabelaDefinicao listings. Each listing method starts from an empty table laid out by camposDe,
 * runs one query on the system catalogs and adds one row of text values per result row. The values
 * are positional, so the order in each adicionar call must match the field order in camposDe. Only
 * tables of schema public are described, and table names are matched without regard to case. A
 * name that matches nothing gives an empty listing, not an error.
 */
#include "server/persistence/TCatalogoBanco.h"

#include <map>

#include "platform/db/Connection.h"

using Campo = TTabelaDefinicao::Campo;
using Listagem = TCatalogoBanco::Listagem;

namespace {

// The second member marks an integer field, which has no width; text fields carry theirs in the
// third.
Campo inteiro(const char* nome) { return {nome, true, 0}; }
Campo texto(const char* nome, int largura = 128) { return {nome, false, largura}; }

std::vector<Campo> camposDe(Listagem listagem) {
  // These four open each listing; RECNO is filled with the row's index plus one.
  std::vector<Campo> c = {inteiro("RECNO"), texto("CATALOG_NAME"), texto("SCHEMA_NAME"), texto("TABLE_NAME")};
  auto mais = [&c](std::initializer_list<Campo> outros) { c.insert(c.end(), outros); };
  switch (listagem) {
    case Listagem::Tabelas: mais({inteiro("TABLE_TYPE"), inteiro("TABLE_SCOPE")}); break;
    case Listagem::Colunas:
      mais({texto("COLUMN_NAME"), inteiro("COLUMN_POSITION"), inteiro("COLUMN_DATATYPE"), texto("COLUMN_TYPENAME"),
            inteiro("COLUMN_ATTRIBUTES"), inteiro("COLUMN_PRECISION"), inteiro("COLUMN_SCALE"),
            inteiro("COLUMN_LENGTH")});
      break;
    case Listagem::ChavesEstrangeiras:
      mais({texto("FKEY_NAME"), texto("PKEY_CATALOG_NAME"), texto("PKEY_SCHEMA_NAME"), texto("PKEY_TABLE_NAME"),
            inteiro("DELETE_RULE"), inteiro("UPDATE_RULE")});
      break;
    case Listagem::ColunasChaveEstrangeira:
      mais({texto("FKEY_NAME"), texto("COLUMN_NAME"), texto("PKEY_COLUMN_NAME"), inteiro("COLUMN_POSITION")});
      break;
    // The primary key listings share the layouts of the index listings, so both kinds can be read
    // in the same way.
    case Listagem::ChavePrimaria:
    case Listagem::Indices: mais({texto("INDEX_NAME"), texto("CONSTRAINT_NAME"), inteiro("INDEX_TYPE")}); break;
    case Listagem::ColunasChavePrimaria:
    case Listagem::ColunasIndice:
      mais({texto("INDEX_NAME"), texto("COLUMN_NAME"), inteiro("COLUMN_POSITION"), texto("SORT_ORDER", 1),
            texto("FILTER", 1000)});
      break;
  }
  return c;
}

// The referential action letters of pg_constraint as cascade-rule codes.
std::string regra(const std::string& acao) {
  // The letters are PostgreSQL's: a no action, c cascade, r restrict, n set null, d set default.
  // An unknown letter is reported as no action.
  static const std::map<std::string, std::string> codigos = {
      {"a", "0"}, {"c", "1"}, {"r", "2"}, {"n", "3"}, {"d", "4"}};
  const auto it = codigos.find(acao);
  return it == codigos.end() ? "0" : it->second;
}

using Opcional = std::optional<std::string>;

}  // namespace

// `catalogo` is only the name written into the rows; the queries read whatever database the
// connection is open on.
TCatalogoBanco::TCatalogoBanco(plat::db::Connection& conexao, std::string catalogo)
    : fConexao(conexao), fCatalogo(std::move(catalogo)) {}

TTabelaDefinicao TCatalogoBanco::vazia(Listagem listagem) { return TTabelaDefinicao(camposDe(listagem)); }

int TCatalogoBanco::codigoTipo(const std::string& tipo) {
  // Keys are the internal names in pg_type, so integer is found as int4 and boolean as bool. 0
  // means the type has no code.
  static const std::map<std::string, int> codigos = {
      {"bool", 1},       {"int2", 3},     {"int4", 4},         {"int8", 5},  {"float4", 10},
      {"float8", 11},    {"numeric", 15}, {"timestamptz", 16}, {"time", 17}, {"date", 18},
      {"timestamp", 19}, {"varchar", 24}, {"bytea", 26},       {"text", 28}, {"uuid", 39}};
  const auto it = codigos.find(tipo);
  return it == codigos.end() ? 0 : it->second;
}

TTabelaDefinicao TCatalogoBanco::tabelas() {
  auto out = vazia(Listagem::Tabelas);
  // Relation kinds r and p are ordinary and partitioned tables; views, sequences and indexes stay
  // out.
  const auto r = fConexao.exec("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p') ORDER BY c.relname");
  for (const auto linha : r) {
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha[0].asString(), "1", "0"});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::colunas(const std::string& tabela) {
  auto out = vazia(Listagem::Colunas);
  // Positive attnum leaves out system columns, and attisdropped those deleted from the table but
  // still in the catalog. The LEFT JOIN keeps columns that have no default.
  const auto r =
      fConexao.exec("SELECT c.relname, a.attname, t.typname, a.attnotnull, a.atttypmod, a.attidentity, "
                    "pg_get_expr(d.adbin, d.adrelid) AS padrao "
                    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid "
                    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                    "WHERE n.nspname = 'public' AND lower(c.relname) = lower($1) AND c.relkind IN ('r', 'p') "
                    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                    {tabela});
  for (const auto linha : r) {
    const std::string tipo = linha["typname"].asString();
    // The type modifier is -1 when the type was declared without a length or precision.
    const int modificador = linha["atttypmod"].asInt();
    int codigo = codigoTipo(tipo);
    int tamanho = 0, precisao = 0, escala = 0;
    if (tipo == "varchar") {
      if (modificador >= 4)
        tamanho = modificador - 4;
      else
        codigo = 0;  // no length: nothing in the map gives it back
    } else if (tipo == "numeric" && modificador >= 4) {
      // Precision is in the high 16 bits and scale in the low 16, again plus 4: numeric(15,2) has
      // modifier 983046; less 4 that is 983042, which splits into 15 and 2. A numeric without
      // precision keeps 0 and 0.
      precisao = ((modificador - 4) >> 16) & 0xffff;
      escala = (modificador - 4) & 0xffff;
    }
    const bool grande = tipo == "bytea" || tipo == "text";
    // Covers both ways of numbering rows: identity columns have a non-empty attidentity, serial
    // ones a default that begins with nextval(. rfind from position 0 tests only the beginning.
    const bool autoIncremento =
        !linha["attidentity"].asString().empty() || linha["padrao"].asString().rfind("nextval(", 0) == 0;
    // The base is 8 for bytea and text and 1 for other types; 2 is added for nullable and 32 for
    // self-numbering. A serial NOT NULL int4 gives 33, a nullable text 10.
    int atributos = grande ? 8 : 1;
    if (!linha["attnotnull"].asBool()) atributos |= 2;
    if (autoIncremento) atributos |= 32;
    // COLUMN_POSITION counts the rows returned, not attnum, so dropped columns leave no gap: with
    // attnum 1 and 3 left, the positions are 1 and 2.
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["attname"].asString(), std::to_string(linha.index() + 1), std::to_string(codigo), tipo,
                   std::to_string(atributos), std::to_string(precisao), std::to_string(escala),
                   std::to_string(tamanho)});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::chavesEstrangeiras(const std::string& tabela) {
  auto out = vazia(Listagem::ChavesEstrangeiras);
  // The referenced table may be in another schema, so its schema is read from the catalog and not
  // assumed to be public.
  const auto r = fConexao.exec(
      "SELECT c.relname, con.conname, rn.nspname AS esquema_ref, rc.relname AS tabela_ref, "
      "con.confdeltype::text AS ao_excluir, con.confupdtype::text AS ao_alterar "
      "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
      "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_class rc ON rc.oid = con.confrelid "
      "JOIN pg_namespace rn ON rn.oid = rc.relnamespace "
      "WHERE con.contype = 'f' AND n.nspname = 'public' AND lower(c.relname) = lower($1) ORDER BY con.conname",
      {tabela});
  for (const auto linha : r) {
    // The referenced catalog is the same fCatalogo, since a PostgreSQL foreign key cannot leave
    // its database.
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["conname"].asString(), fCatalogo, linha["esquema_ref"].asString(),
                   linha["tabela_ref"].asString(), regra(linha["ao_excluir"].asString()),
                   regra(linha["ao_alterar"].asString())});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::colunasChaveEstrangeira(const std::string& tabela, const std::string& chave) {
  auto out = vazia(Listagem::ColunasChaveEstrangeira);
  // unnest over both arrays walks them in step, pairing each column with the one it refers to: a
  // key (a, b) referring to (x, y) gives a-x with 1 and b-y with 2. `chave` must match the
  // constraint name exactly, case included.
  const auto r =
      fConexao.exec("SELECT c.relname, con.conname, a.attname AS coluna, af.attname AS coluna_ref, k.ord "
                    "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(col, refcol, ord) "
                    "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.col "
                    "JOIN pg_attribute af ON af.attrelid = con.confrelid AND af.attnum = k.refcol "
                    "WHERE con.contype = 'f' AND n.nspname = 'public' AND lower(c.relname) = lower($1) "
                    "AND con.conname = $2 ORDER BY k.ord",
                    {tabela, chave});
  for (const auto linha : r) {
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["conname"].asString(), linha["coluna"].asString(), linha["coluna_ref"].asString(),
                   linha["ord"].asString()});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::chavePrimaria(const std::string& tabela) {
  auto out = vazia(Listagem::ChavePrimaria);
  const auto r = fConexao.exec("SELECT c.relname, con.conname, i.relname AS indice "
                               "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
                               "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_class i ON i.oid = con.conindid "
                               "WHERE con.contype = 'p' AND n.nspname = 'public' AND lower(c.relname) = lower($1)",
                               {tabela});
  for (const auto linha : r) {
    // Type 2 is the code indices() also gives a primary index. A table without a primary key
    // yields no row.
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["indice"].asString(), linha["conname"].asString(), "2"});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::colunasChavePrimaria(const std::string& tabela, const std::string& chave) {
  auto out = vazia(Listagem::ColunasChavePrimaria);
  // `chave` is compared with the constraint's name, while INDEX_NAME receives the name of its
  // index. conkey keeps the order of the key, which may differ from the order of the columns in
  // the table.
  const auto r = fConexao.exec("SELECT c.relname, i.relname AS indice, a.attname AS coluna, k.ord "
                               "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
                               "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_class i ON i.oid = con.conindid "
                               "CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS k(col, ord) "
                               "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.col "
                               "WHERE con.contype = 'p' AND n.nspname = 'public' AND lower(c.relname) = lower($1) "
                               "AND lower(con.conname) = lower($2) ORDER BY k.ord",
                               {tabela, chave});
  for (const auto linha : r) {
    // A PostgreSQL primary key index cannot be descending or partial, so the order is fixed as A
    // and the filter left null.
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["indice"].asString(), linha["coluna"].asString(), linha["ord"].asString(), "A", Opcional()});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::indices(const std::string& tabela) {
  auto out = vazia(Listagem::Indices);
  const auto r =
      fConexao.exec("SELECT c.relname, i.relname AS indice, x.indisunique, x.indisprimary, con.conname "
                    "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = x.indrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "LEFT JOIN pg_constraint con ON con.conindid = x.indexrelid AND con.conrelid = x.indrelid "
                    "AND con.contype IN ('p', 'u', 'x') "
                    "WHERE n.nspname = 'public' AND lower(c.relname) = lower($1) ORDER BY i.relname",
                    {tabela});
  for (const auto linha : r) {
    // The primary flag is tested first because a primary index is unique as well and would
    // otherwise come out as 1.
    const char* tipo = linha["indisprimary"].asBool() ? "2" : linha["indisunique"].asBool() ? "1" : "0";
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["indice"].asString(),
                   linha["conname"].isNull() ? Opcional() : Opcional(linha["conname"].asString()), tipo});
  }
  return out;
}

TTabelaDefinicao TCatalogoBanco::colunasIndice(const std::string& tabela, const std::string& indice) {
  auto out = vazia(Listagem::ColunasIndice);
  // ord counts from 1, as pg_index_column_has_property expects, and is cast because ordinality is
  // a bigint. The limit indnkeyatts drops INCLUDE columns, which are not part of the key. An
  // expression has 0 in indkey and matches no pg_attribute row: an index on (a, lower(b), c) lists
  // a at 1 and c at 3.
  const auto r =
      fConexao.exec("SELECT c.relname, i.relname AS indice, a.attname AS coluna, k.ord, "
                    "pg_index_column_has_property(x.indexrelid, k.ord::int, 'desc') AS descendente, "
                    "pg_get_expr(x.indpred, x.indrelid) AS filtro "
                    "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = x.indrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "CROSS JOIN LATERAL unnest(x.indkey::int2[]) WITH ORDINALITY AS k(col, ord) "
                    "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.col "
                    "WHERE n.nspname = 'public' AND lower(c.relname) = lower($1) AND lower(i.relname) = lower($2) "
                    "AND k.ord <= x.indnkeyatts ORDER BY k.ord",
                    {tabela, indice});
  for (const auto linha : r) {
    out.adicionar({std::to_string(linha.index() + 1), fCatalogo, "public", linha["relname"].asString(),
                   linha["indice"].asString(), linha["coluna"].asString(), linha["ord"].asString(),
                   linha["descendente"].asBool() ? "D" : "A",
                   linha["filtro"].isNull() ? Opcional() : Opcional(linha["filtro"].asString())});
  }
  return out;
}
