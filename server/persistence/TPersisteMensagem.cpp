#include "server/persistence/TPersisteMensagem.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseError.h"
#include "server/model/FuncoesGerais.h"
#include "server/model/TMensagensPaginadas.h"
#include "server/model/TNotificacao.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/ArrayInteiros.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

int digitoHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The title filter shared by the bulk deletions and the reads ($2): the text
// is found anywhere in the title, both sides upper-cased by the database.
constexpr const char* kFiltroTitulo =
    "(CAST($2 AS text) = '' OR upper(m.titulo) LIKE upper('%' || CAST($2 AS text) || '%'))";

// The systems whose messages reach the user $1: those that a permission of
// the user's group grants with attribute 10001 (everything) or 10002
// (receive messages).
constexpr const char* kSistemasRecebiveis = "(SELECT s.id_sistema FROM tb_usuarios u "
                                            "  JOIN tb_grupos g ON g.id_grupo = u.id_grupo "
                                            "  JOIN tb_permissoes_grupos pg ON pg.id_grupo = g.id_grupo "
                                            "  JOIN tb_permissoes p ON p.id_permissao = pg.id_permissao "
                                            "  JOIN tb_permissoes_sistemas ps ON ps.id_permissao = p.id_permissao "
                                            "  JOIN tb_sistemas s ON s.id_sistema = ps.id_sistema "
                                            "  JOIN tb_atributos a ON a.id_atributo = ps.id_atributo "
                                            "  WHERE u.id_usuario = $1 AND a.id_atributo IN (10001, 10002))";

// The columns lerMensagem reads. The systems' acronyms come with the row
// instead of one lookup per system and row; a system without a row reads as
// an empty acronym, as the lookup would answer.
constexpr const char* kColunasMensagem =
    "SELECT m.id_mensagem, m.id_sistema_origem, m.id_sistema_destino, m.cpf_cnpj, m.data, m.hora, "
    "m.tipo_mensagem, m.titulo, m.mensagem, m.identificador, m.id_operacao, m.numero_documento, m.linha, "
    "m.registro, m.campo, m.lancamento, m.nome_empresa, mu.visualizada, mu.notificada, "
    "so.sigla AS sigla_origem, sd.sigla AS sigla_destino";

// The undeleted messages of the user $1, with that user's flags.
constexpr const char* kMensagensDoUsuario = " FROM tb_mensagens m "
                                            "JOIN tb_mensagens_usuarios mu ON mu.id_mensagem = m.id_mensagem "
                                            "JOIN tb_usuarios u ON u.id_usuario = mu.id_usuario "
                                            "LEFT JOIN tb_sistemas so ON so.id_sistema = m.id_sistema_origem "
                                            "LEFT JOIN tb_sistemas sd ON sd.id_sistema = m.id_sistema_destino "
                                            "WHERE mu.id_usuario = $1 AND mu.excluida IS NOT TRUE";

// The full list and the page count of the unfiltered pages stop here.
constexpr int kLimiteLista = 2000;

// Bare digits get the CPF or CNPJ punctuation by their length. A value that
// already holds punctuation stays as it is: a punctuated CPF has the length
// of a bare CNPJ and would be punctuated again into nonsense.
std::string pontuarCpfCnpj(const std::string& valor) {
  const bool soDigitos = std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; });
  return soDigitos ? formatarCpfCnpj(valor) : valor;
}

std::unique_ptr<TMensagem> lerMensagem(const plat::db::Row& linha) {
  auto mensagem = std::make_unique<TMensagem>();
  mensagem->setId(linha["id_mensagem"].asInt());
  mensagem->setData(linha["data"].asDateTime());
  mensagem->setHora(linha["hora"].asDateTime());
  mensagem->setTipo(linha["tipo_mensagem"].asInt());
  mensagem->setTitulo(linha["titulo"].asString());
  mensagem->setMensagem(linha["mensagem"].asString());
  mensagem->setIdentificador(linha["identificador"].asString());
  mensagem->setOperacao(static_cast<TipoOperacaoVN>(linha["id_operacao"].asInt()));
  mensagem->setNumeroDocumento(linha["numero_documento"].asInt());
  mensagem->setLinha(linha["linha"].asInt());
  mensagem->setRegistro(linha["registro"].asString());
  mensagem->setCampo(linha["campo"].asInt());
  mensagem->setLancamento(linha["lancamento"].asInt());
  mensagem->setNomeEmpresa(linha["nome_empresa"].asString());
  mensagem->setVisualizada(linha["visualizada"].asBool());
  mensagem->setNotificada(linha["notificada"].asBool());
  mensagem->getSistemaOrigem().setSigla(linha["sigla_origem"].asString());
  mensagem->getSistemaDestino().setSigla(linha["sigla_destino"].asString());
  mensagem->setCpfCnpj(pontuarCpfCnpj(linha["cpf_cnpj"].asString()));
  return mensagem;
}

// (type, title) of the messages a notification counts.
using Resumo = std::vector<std::pair<int, std::string>>;

int contarERemoverPorTipo(Resumo& lista, int tipo) {
  const auto antes = lista.size();
  lista.erase(std::remove_if(lista.begin(), lista.end(), [tipo](const auto& m) { return m.first == tipo; }),
              lista.end());
  return static_cast<int>(antes - lista.size());
}

mjson::JsonPtr montarNotificacao(Resumo lista) {
  auto json = mjson::novoObjeto();
  mjson::addInteiro(*json, "erros", contarERemoverPorTipo(lista, 10002));
  mjson::addInteiro(*json, "interrupcoes", contarERemoverPorTipo(lista, 10001));
  mjson::addInteiro(*json, "informacoes", contarERemoverPorTipo(lista, 10004));
  mjson::addInteiro(*json, "sucessos", contarERemoverPorTipo(lista, 10003));
  mjson::addInteiro(*json, "atualizacoes", contarERemoverPorTipo(lista, 10005));
  if (lista.size() == 1) mjson::addTexto(*json, "resumo", lista.front().second);
  return json;
}

// The lines of a text as the client's line lists take it: CR LF, LF or CR
// end a line, and a final line break adds no empty line.
std::vector<std::string> linhasDoTexto(std::string_view texto) {
  std::vector<std::string> linhas;
  std::string atual;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c != '\r' && c != '\n') {
      atual += c;
      continue;
    }
    if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    linhas.push_back(std::move(atual));
    atual.clear();
  }
  if (!atual.empty()) linhas.push_back(std::move(atual));
  return linhas;
}

}  // namespace

std::string decodificarURL(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '%') {
      saida += texto[i];
      continue;
    }
    const int alto = i + 2 < texto.size() ? digitoHex(texto[i + 1]) : -1;
    const int baixo = i + 2 < texto.size() ? digitoHex(texto[i + 2]) : -1;
    if (alto < 0 || baixo < 0) throw plat::Exception("Texto codificado inválido: sequência de escape malformada.");
    saida += static_cast<char>(alto * 16 + baixo);
    i += 2;
  }
  return saida;
}

namespace {

constexpr const char* kColunasGravadas =
    "id_sistema_origem, id_sistema_destino, cpf_cnpj, data, hora, tipo_mensagem, titulo, mensagem, identificador, "
    "id_operacao, numero_documento, linha, registro, campo, lancamento, nome_empresa";

}  // namespace

plat::db::Params TPersisteMensagem::valoresMensagem(const TMensagem& mensagem) {
  int idOrigem = 0;
  int idDestino = 0;
  {
    // The lookups share this object's connection: the message service keeps
    // one connection for all its messages.
    TPersisteSistema sistemas(query->conexao());
    idOrigem = sistemas.getSistemaPorSigla(mensagem.getSistemaOrigem().getSigla())->getId();
    idDestino = sistemas.getSistemaPorSigla(mensagem.getSistemaDestino().getSigla())->getId();
  }
  return {idOrigem, idDestino, mensagem.getCpfCnpj(), plat::dateToStr(mensagem.getData()),
          plat::timeToStr(mensagem.getHora()), mensagem.getTipo(), mensagem.getTitulo(), mensagem.getMensagem(),
          mensagem.getIdentificador(), static_cast<int>(mensagem.getOperacao()), mensagem.getNumeroDocumento(),
          mensagem.getLinha(), mensagem.getRegistro(), mensagem.getCampo(), mensagem.getLancamento(),
          mensagem.getNomeEmpresa()};
}

void TPersisteMensagem::inserirMensagem(const TMensagem& mensagem) {
  query->execSQL(std::string("INSERT INTO tb_mensagens (") + kColunasGravadas +
                     ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
                 valoresMensagem(mensagem));
}

void TPersisteMensagem::inserirMensagemUmaVez(int64_t& id, const TMensagem& mensagem) {
  TTransacaoOperacao transacao(*query);
  // Deliveries move a user's mark only over numbers no insert under way can
  // still take (entregarMensagensAoUsuario): the table's insert lock is held
  // from before the number is taken, as an INSERT alone would hold it.
  // An earlier try whose backend the database has not seen end yet is not
  // waited for without end: the write then fails, and nothing was stored
  // by it that its end will not undo.
  query->execSQL("SET LOCAL lock_timeout = '10s'");
  query->execSQL("LOCK TABLE tb_mensagens IN ROW EXCLUSIVE MODE");
  const auto travarNumero = [&] {
    query->execSQL("SELECT pg_advisory_xact_lock(hashtext('tb_mensagens'), $1::int)", {static_cast<long long>(id)});
  };
  if (id != 0) {
    // The earlier try's transaction holds this lock until it is over: once
    // it is had, that try's row is there or will never be.
    travarNumero();
    if (!query->open("SELECT 1 FROM tb_mensagens WHERE id_mensagem = $1", {static_cast<long long>(id)}).empty()) {
      query->close();
      transacao.commit();
      return;
    }
    query->close();
  }
  // A number of its own, not the earlier try's: a delivery may have passed
  // that one meanwhile.
  id = reservarIdSerial(*query, "tb_mensagens", "id_mensagem");
  travarNumero();
  auto valores = valoresMensagem(mensagem);
  valores.emplace_back(static_cast<long long>(id));
  query->execSQL(std::string("INSERT INTO tb_mensagens (") + kColunasGravadas +
                     ", id_mensagem) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, "
                     "$17)",
                 valores);
  aoConfirmar(query->conexao());
  transacao.commit();
}

std::unique_ptr<TMensagem> TPersisteMensagem::lerMensagemJSON(const nlohmann::ordered_json& json) {
  const auto lido = mjson::parse(decodificarURL(mjson::texto(json)));
  if (!lido || !mjson::ehObjeto(*lido)) throw plat::Exception("A mensagem recebida não é um objeto JSON válido.");
  auto mensagem = std::make_unique<TMensagem>();
  mensagem->fromJSON(*lido);
  return mensagem;
}

void TPersisteMensagem::inserirMensagemDoCliente(const TMensagem& mensagem) {
  // A try whose commit went through but whose answer was lost is found by
  // the next one, which adds nothing: the client hears "stored" exactly when
  // the message is there, once.
  int64_t id = 0;
  repetirEnquantoPassageira([&] { inserirMensagemUmaVez(id, mensagem); }, [&] { query->close(); });
}

void TPersisteMensagem::inserirMensagemJSON(const nlohmann::ordered_json& json) {
  inserirMensagemDoCliente(*lerMensagemJSON(json));
}

void TPersisteMensagem::entregarMensagensAoUsuario(int idUsuario) {
  // A delivery looks only at messages past the user's mark: the highest
  // message number every earlier message was already visible at, recorded
  // with the systems the user received then. When the systems change (a
  // permission granted or taken), the mark no longer holds and every message
  // is looked at again, as the first delivery does.
  //
  // One round trip reads the systems, the mark and the highest message
  // number committed so far. Most reads (the notification poll of every open
  // client) find nothing past the mark and end there, without the lock.
  std::string sistemas;
  int desde = 0;
  {
    const auto estado = query->open(
        std::string("SELECT r.s, e.ultima_mensagem, e.sistemas, "
                    "(SELECT coalesce(max(id_mensagem), 0) FROM tb_mensagens) AS maximo "
                    "FROM (SELECT coalesce(string_agg(CAST(x.id_sistema AS text), ',' ORDER BY x.id_sistema), '') "
                    "AS s FROM ") +
            kSistemasRecebiveis + " x) r LEFT JOIN tb_mensagens_entregas e ON e.id_usuario = $1",
        {idUsuario});
    sistemas = estado[0]["s"].asString();
    if (!estado[0]["sistemas"].isNull() && estado[0]["sistemas"].asString() == sistemas) {
      desde = estado[0]["ultima_mensagem"].asInt();
    }
    const int maximo = estado[0]["maximo"].asInt();
    query->close();
    if (maximo <= desde) return;
  }

  // Message numbers are taken when a message is inserted, but inserts commit
  // in any order: a number seen now says nothing of a lower one still being
  // written. A share lock on the table waits for the inserts under way and
  // holds new ones back for the instant it takes to read the highest number;
  // every message up to it is then committed, and the mark may move there.
  // Inside a caller's transaction (the lock would last as long as it) or
  // when inserts keep the table busy, the mark stays where it is.
  // -1: the mark stays (no message number is below 0, nor is `desde`).
  int visivelAte = -1;
  if (!query->inTransaction()) {
    query->startTransaction();
    try {
      query->execSQL("SET LOCAL lock_timeout = '1s'");
      query->execSQL("LOCK TABLE tb_mensagens IN SHARE MODE");
      visivelAte = query->open("SELECT coalesce(max(id_mensagem), 0) AS n FROM tb_mensagens")[0]["n"].asInt();
      query->close();
      query->commit();
    } catch (const plat::db::DatabaseError& e) {
      query->close();
      query->rollback();
      if (e.sqlState() != "55P03") throw;
      visivelAte = -1;
    }
  }

  // One statement: two reads of the same user at once may select the same
  // message, and the unique key (id_usuario, id_mensagem) then keeps one row.
  query->execSQL(
      std::string("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem, visualizada, notificada, resumida, "
                  "excluida) SELECT $1, m.id_mensagem, false, false, false, false FROM tb_mensagens m "
                  "WHERE m.id_mensagem > $2 AND (m.id_sistema_destino IN ") +
          kSistemasRecebiveis + " OR m.id_sistema_origem IN " + kSistemasRecebiveis +
          ") AND NOT EXISTS (SELECT 1 FROM tb_mensagens_usuarios mu WHERE mu.id_usuario = $1 "
          "  AND mu.id_mensagem = m.id_mensagem) "
          "ORDER BY m.id_mensagem "
          "ON CONFLICT (id_usuario, id_mensagem) DO NOTHING",
      {idUsuario, desde});

  if (visivelAte > desde) {
    // Two deliveries of one user at once: the higher mark of the same
    // systems stays.
    query->execSQL("INSERT INTO tb_mensagens_entregas (id_usuario, ultima_mensagem, sistemas) VALUES ($1, $2, $3) "
                   "ON CONFLICT (id_usuario) DO UPDATE SET ultima_mensagem = CASE "
                   "  WHEN tb_mensagens_entregas.sistemas = EXCLUDED.sistemas "
                   "  THEN greatest(tb_mensagens_entregas.ultima_mensagem, EXCLUDED.ultima_mensagem) "
                   "  ELSE EXCLUDED.ultima_mensagem END, sistemas = EXCLUDED.sistemas",
                   {idUsuario, visivelAte, sistemas});
  }
}

void TPersisteMensagem::marcarMensagemVisualizada(int idMensagem, int idUsuario) {
  query->execSQL("UPDATE tb_mensagens_usuarios SET visualizada = true, resumida = true, notificada = true "
                 "WHERE id_mensagem = $1 AND id_usuario = $2",
                 {idMensagem, idUsuario});
}

void TPersisteMensagem::excluirMensagem(int idMensagem, int idUsuario) {
  query->execSQL("UPDATE tb_mensagens_usuarios SET excluida = true WHERE id_mensagem = $1 AND id_usuario = $2",
                 {idMensagem, idUsuario});
}

void TPersisteMensagem::excluirTodasMensagensPorUsuario(int idUsuario, std::string_view titulo) {
  query->execSQL(std::string("UPDATE tb_mensagens_usuarios mu SET excluida = true FROM tb_mensagens m "
                             "WHERE m.id_mensagem = mu.id_mensagem AND mu.id_usuario = $1 "
                             "AND mu.excluida IS NOT TRUE AND ") +
                     kFiltroTitulo,
                 {idUsuario, titulo});
}

void TPersisteMensagem::excluirMensagensUsuarioFiltroData(int idUsuario, std::string_view data,
                                                          std::string_view titulo) {
  query->execSQL(std::string("UPDATE tb_mensagens_usuarios mu SET excluida = true FROM tb_mensagens m "
                             "WHERE m.id_mensagem = mu.id_mensagem AND mu.id_usuario = $1 "
                             "AND mu.excluida IS NOT TRUE AND m.data = CAST($3 AS date) AND ") +
                     kFiltroTitulo,
                 {idUsuario, titulo, data});
}

void TPersisteMensagem::excluirMensagensUsuarioFiltroTipo(int idUsuario, int tipo, std::string_view titulo) {
  query->execSQL(std::string("UPDATE tb_mensagens_usuarios mu SET excluida = true FROM tb_mensagens m "
                             "WHERE m.id_mensagem = mu.id_mensagem AND mu.id_usuario = $1 "
                             "AND mu.excluida IS NOT TRUE AND m.tipo_mensagem = $3 AND ") +
                     kFiltroTitulo,
                 {idUsuario, titulo, tipo});
}

std::unique_ptr<TListaGenerica<TMensagem>> TPersisteMensagem::getMensagensPorUsuario(int idUsuario) {
  entregarMensagensAoUsuario(idUsuario);
  auto lista = std::make_unique<TListaGenerica<TMensagem>>();
  const auto fechar = query->fecharAoSair();
  const auto linhas = query->open(std::string(kColunasMensagem) + kMensagensDoUsuario +
                                      " ORDER BY m.id_mensagem DESC LIMIT " + std::to_string(kLimiteLista),
                                  {idUsuario});
  std::vector<int> ids;
  for (const auto& linha : linhas) {
    lista->add(lerMensagem(linha));
    ids.push_back(lista->get(lista->count() - 1)->getId());
  }
  if (!ids.empty()) {
    query->execSQL("UPDATE tb_mensagens_usuarios SET notificada = true, resumida = true "
                   "WHERE id_usuario = $1 AND id_mensagem = ANY (CAST($2 AS integer[]))",
                   {idUsuario, arrayInteiros(ids)});
  }
  return lista;
}

mjson::JsonPtr TPersisteMensagem::getNotificacao(int idUsuario) {
  try {
    entregarMensagensAoUsuario(idUsuario);
    const auto fechar = query->fecharAoSair();
    const auto linhas =
        query->open(std::string("SELECT m.tipo_mensagem, m.titulo FROM tb_mensagens m "
                                "JOIN tb_mensagens_usuarios mu ON mu.id_mensagem = m.id_mensagem "
                                "JOIN tb_usuarios u ON u.id_usuario = mu.id_usuario "
                                "JOIN tb_configuracoes c ON c.id_configuracao = u.id_configuracao "
                                "WHERE mu.id_usuario = $1 AND mu.notificada IS NOT TRUE AND mu.excluida IS NOT TRUE "
                                "AND c.notificar AND EXISTS (SELECT 1 FROM tb_tipo_mensagem_sistema_configuracao t "
                                "  WHERE t.id_configuracao = u.id_configuracao AND t.tipo_mensagem = m.tipo_mensagem "
                                "  AND t.id_sistema = m.id_sistema_destino) "
                                "AND m.id_sistema_destino IN ") +
                        kSistemasRecebiveis,
                    {idUsuario});
    Resumo pendentes;
    for (const auto& linha : linhas) pendentes.emplace_back(linha["tipo_mensagem"].asInt(), linha["titulo"].asString());
    return montarNotificacao(std::move(pendentes));
  } catch (const std::exception& e) {
    // The client polls this: a failure is an answer it shows, not an error.
    auto erro = mjson::novoObjeto();
    mjson::addTexto(*erro, "erro", e.what());
    return erro;
  }
}

mjson::JsonPtr TPersisteMensagem::getResumoMensagensPorUsuario(int idUsuario) {
  entregarMensagensAoUsuario(idUsuario);
  const auto fechar = query->fecharAoSair();
  // The newest message and the counts over all of them in one statement, so
  // both describe the same rows.
  const auto linhas =
      query->open(std::string(kColunasMensagem) +
                      ", count(*) FILTER (WHERE m.tipo_mensagem = 10002) OVER () AS erros"
                      ", count(*) FILTER (WHERE m.tipo_mensagem = 10001) OVER () AS interrupcoes"
                      ", count(*) FILTER (WHERE m.tipo_mensagem = 10004) OVER () AS informacoes"
                      ", count(*) FILTER (WHERE m.tipo_mensagem = 10003) OVER () AS sucessos"
                      ", count(*) FILTER (WHERE m.tipo_mensagem = 10005) OVER () AS atualizacoes" +
                      kMensagensDoUsuario +
                      " AND mu.resumida IS NOT TRUE AND mu.visualizada IS NOT TRUE ORDER BY m.id_mensagem DESC LIMIT 1",
                  {idUsuario});
  if (linhas.empty()) return nullptr;
  const auto linha = linhas[0];
  auto json = mjson::novoObjeto();
  mjson::addValor(*json, "ultimaMensagem", lerMensagem(linha)->toJSON());
  for (const char* chave : {"erros", "interrupcoes", "informacoes", "sucessos", "atualizacoes"}) {
    mjson::addTexto(*json, chave, std::to_string(linha[chave].asInt64()));
  }
  return json;
}

mjson::JsonPtr TPersisteMensagem::getMensagensPaginadas(int idUsuario, int pagina, std::string_view titulo) {
  return lerPagina(idUsuario, pagina, titulo, "", nullptr, true);
}

mjson::JsonPtr TPersisteMensagem::getMensagensFiltroTipo(int idUsuario, int pagina, int tipo, std::string_view titulo) {
  return lerPagina(idUsuario, pagina, titulo, " AND m.tipo_mensagem = $3", tipo, false);
}

mjson::JsonPtr TPersisteMensagem::getMensagensFiltroData(int idUsuario, int pagina, std::string_view data,
                                                         std::string_view titulo) {
  return lerPagina(idUsuario, pagina, titulo, " AND m.data = CAST($3 AS date)", data, false);
}

mjson::JsonPtr TPersisteMensagem::lerPagina(int idUsuario, int pagina, std::string_view titulo,
                                            const std::string& condicao, const plat::db::Param& valor,
                                            bool limitarContagem) {
  // The client program writes "#espaco#" for each space of the filter.
  const std::string filtro = plat::replaceAll(std::string(titulo), "#espaco#", " ");
  TMensagensPaginadas resposta;
  entregarMensagensAoUsuario(idUsuario);

  plat::db::Params parametros{idUsuario, filtro};
  if (!condicao.empty()) parametros.push_back(valor);
  const std::string onde = std::string(kMensagensDoUsuario) + " AND " + kFiltroTitulo + condicao;

  const auto fechar = query->fecharAoSair();
  const std::string contagem = limitarContagem
                                   ? "SELECT count(*) AS n FROM (SELECT 1" + onde +
                                         " ORDER BY m.id_mensagem DESC LIMIT " + std::to_string(kLimiteLista) + ") t"
                                   : "SELECT count(*) AS n" + onde;
  const int64_t n = query->open(contagem, parametros)[0]["n"].asInt64();
  const int porPagina = resposta.getLimiteMensagensPorPagina();
  const int maximo = n == 0 ? 1 : static_cast<int>((n + porPagina - 1) / porPagina);
  // Kept within the pages there are: a page past the last shows the last, and
  // one below the first shows the first.
  const int atual = std::clamp(pagina, 1, maximo);
  resposta.getInfoPaginacao().setMaximoPaginas(maximo);
  resposta.getInfoPaginacao().setPaginaAtual(atual);

  parametros.push_back(static_cast<long long>(atual - 1) * porPagina);
  const auto linhas = query->open(std::string(kColunasMensagem) + onde + " ORDER BY m.id_mensagem DESC LIMIT " +
                                      std::to_string(porPagina) + " OFFSET $" + std::to_string(parametros.size()),
                                  parametros);
  for (const auto& linha : linhas) resposta.getMensagens().add(lerMensagem(linha));
  return resposta.toJSON();
}

mjson::JsonPtr TPersisteMensagem::getNotificacaoAtualizacao(int idUsuario) {
  entregarMensagensAoUsuario(idUsuario);
  const auto fechar = query->fecharAoSair();
  const auto linhas = query->open("SELECT m.titulo FROM tb_mensagens m "
                                  "JOIN tb_mensagens_usuarios mu ON mu.id_mensagem = m.id_mensagem "
                                  "JOIN tb_usuarios u ON u.id_usuario = mu.id_usuario "
                                  "WHERE mu.id_usuario = $1 AND m.tipo_mensagem = 10005 AND mu.notificada IS NOT TRUE "
                                  "AND mu.excluida IS NOT TRUE AND u.id_grupo = 10001",
                                  {idUsuario});
  if (linhas.empty()) return mjson::novoObjeto();
  TNotificacao notificacao;
  notificacao.setTipo(tnAtualizacao);
  if (linhas.size() == 1) {
    notificacao.getListaDescricao() = linhasDoTexto(linhas[0]["titulo"].asString());
  } else {
    notificacao.getListaDescricao().push_back("Existem " + std::to_string(linhas.size()) +
                                              " atualizações disponíveis.");
  }
  return notificacao.toJSON();
}

mjson::JsonPtr TPersisteMensagem::getTipoMensagens() {
  const auto fechar = query->fecharAoSair();
  auto array = mjson::novoArray();
  for (const auto& linha :
       query->open("SELECT tipo_mensagem, descricao FROM tb_tipo_mensagens WHERE visivel ORDER BY tipo_mensagem")) {
    auto par = mjson::novoArray();
    mjson::arrayAddTexto(*par, std::to_string(linha["tipo_mensagem"].asInt()));
    mjson::arrayAddTexto(*par, linha["descricao"].asString());
    mjson::arrayAdd(*array, std::move(par));
  }
  return array;
}
