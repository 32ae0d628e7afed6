// The reading side of the message persistence: lists, pages, counters,
// summaries and notifications.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "server/persistence/TPersisteMensagem.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

using Json = nlohmann::ordered_json;

// Seeds the tables with plain SQL instead of the class's own writes, so a test can choose system
// ids, dates and document numbers freely. Nothing is delivered here: the reads under test find the
// user's messages by themselves.
class TPersisteMensagemLeituraDb : public BancoTeste {
 protected:
  // A user whose group receives EFQW (10003) and may only view DPQW (10002),
  // with settings of its own that notify errors and certificate errors
  // addressed to EFQW.
  void SetUp() override {
    const int grupo = inteiro("INSERT INTO tb_grupos (descricao) VALUES ('Fiscal') RETURNING id_grupo");
    const int permissao = inteiro("INSERT INTO tb_permissoes (descricao) VALUES ('p') RETURNING id_permissao");
    sql("INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES ($1, $2)", {grupo, permissao});
    // The two grants cross their numbers: here 10003 is the system and 10002 the attribute that
    // delivers; in the next one 10002 is the system and 10003 the attribute that only lets it be
    // viewed.
    sql("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10003, $1, 10002)",
        {permissao});
    sql("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10002, $1, 10003)",
        {permissao});
    configuracao_ = inteiro("INSERT INTO tb_configuracoes (notificar) VALUES (true) RETURNING id_configuracao");
    // The settings hold pairs of type and system. Just (10002, 10003) and (10007, 10003) are
    // stored, so a message notifies when both its type and its destination match one of them.
    for (int tipo : {10002, 10007}) {
      sql("INSERT INTO tb_tipo_mensagem_sistema_configuracao (tipo_mensagem, id_sistema, id_configuracao) "
          "VALUES ($1, 10003, $2)",
          {tipo, configuracao_});
    }
    usuario_ = inteiro(
        "INSERT INTO tb_usuarios (nome, usuario, senha, id_grupo, id_configuracao) VALUES ('F', 'f', '', $1, $2) "
        "RETURNING id_usuario",
        {grupo, configuracao_});
  }

  // Stores a message (systems by id) and answers its id.
  int postar(const std::string& titulo, int tipo = 10002, int origem = 10007, int destino = 10003,
             const std::string& data = "16/12/2026", const std::string& cpfCnpj = "") {
    // The date arrives as day/month/year text and is cast by the database, so the session must
    // read the day first; read month first, 16/12/2026 would be refused. $5 is the type and $6 the
    // title, not the order of the method's arguments.
    return inteiro(
        "INSERT INTO tb_mensagens (id_sistema_origem, id_sistema_destino, cpf_cnpj, data, hora, tipo_mensagem, "
        "titulo, mensagem, id_operacao) VALUES ($1, $2, $3, CAST($4 AS date), '10:20:30', $5, $6, 'corpo', 10007) "
        "RETURNING id_mensagem",
        {origem, destino, cpfCnpj, data, tipo, titulo});
  }
  // Many messages at once, titled "m<n>", of one type.
  void postarVarias(int quantidade, int tipo = 10002) {
    // The rows get rising ids in the order of n, so the highest number is the newest message. All
    // share one date and time, which leaves the id to tell newer from older.
    sql("INSERT INTO tb_mensagens (id_sistema_origem, id_sistema_destino, data, hora, tipo_mensagem, titulo) "
        "SELECT 10007, 10003, '2026-12-16', '10:00:00', $2, 'm' || n FROM generate_series(1, $1) n",
        {quantidade, tipo});
  }
  static std::vector<std::string> titulos(const Json& pagina) {
    std::vector<std::string> lidos;
    for (const auto& m : pagina["mensagens"]) lidos.push_back(m["titulo"].get<std::string>());
    return lidos;
  }
  // Packs three numbers for a single comparison: the page count, the page answered and how many
  // messages it holds. {3, 3, 2} is the third of three pages, with two messages.
  static std::vector<int> paginacao(const Json& pagina) {
    return {pagina["infoPaginacao"]["maximoPaginas"].get<int>(), pagina["infoPaginacao"]["paginaAtual"].get<int>(),
            static_cast<int>(pagina["mensagens"].size())};
  }
  int flags(const std::string& coluna) {
    return inteiro("SELECT count(*) FROM tb_mensagens_usuarios WHERE id_usuario = $1 AND " + coluna, {usuario_});
  }

  int usuario_ = 0;
  int configuracao_ = 0;
};

}  // namespace

TEST_F(TPersisteMensagemLeituraDb, TheFullListIsTheNewest2000AndMarksOnlyThose) {
  postarVarias(2500);
  const auto lista = TPersisteMensagem().getMensagensPorUsuario(usuario_);
  ASSERT_EQ(lista->count(), 2000);
  EXPECT_EQ(lista->get(0)->getTitulo(), "m2500");
  // Index 1999 is the 2000th newest: 2500 - 1999 = 501.
  EXPECT_EQ(lista->get(1999)->getTitulo(), "m501");
  EXPECT_GT(lista->get(0)->getId(), lista->get(1)->getId());
  EXPECT_FALSE(lista->get(0)->getNotificada());  // read before the marking
  EXPECT_EQ(flags("notificada AND resumida"), 2000);
  // m500 is the first message past the limit and m1 the oldest, so both ends of the part left out
  // are checked. Marking them would hide them from the counters and the summary although the list
  // never returned them.
  EXPECT_EQ(flags("(notificada OR resumida) AND id_mensagem IN (SELECT id_mensagem FROM tb_mensagens "
                  "WHERE titulo IN ('m1', 'm500'))"),
            0);
  EXPECT_EQ(flags("visualizada"), 0);
}

TEST_F(TPersisteMensagemLeituraDb, AMessageIsReadWithEveryField) {
  // System 777 has no row. The message still reaches the user because its origin, 10003, is a
  // system the group receives.
  const int semSistema = postar("sem sistema", 10004, 10003, 777);
  postar("cnpj", 10002, 10007, 10003, "16/12/2026", "11222333000181");
  postar("pontuado", 10002, 10007, 10003, "16/12/2026", "529.982.247-25");  // as long as a bare CNPJ
  postar("cpf", 10002, 10007, 10003, "01/02/2026", "52998224725");
  const auto lista = TPersisteMensagem().getMensagensPorUsuario(usuario_);
  ASSERT_EQ(lista->count(), 4);
  // Newest first, so index 0 is the last one posted: 11 bare digits come back punctuated as a CPF.
  // Index 1 was stored with punctuation and has 14 characters, as many as a bare CNPJ, so length
  // alone can't choose the format; it must come back unchanged.
  EXPECT_EQ(lista->get(0)->getCpfCnpj(), "529.982.247-25");
  EXPECT_EQ(lista->get(1)->getCpfCnpj(), "529.982.247-25");
  EXPECT_EQ(lista->get(2)->getCpfCnpj(), "11.222.333/0001-81");

  const auto json = lista->get(0)->toJSON();
  EXPECT_EQ((*json)["titulo"], "cpf");
  EXPECT_EQ((*json)["mensagem"], "corpo");
  EXPECT_EQ((*json)["tipo"], 10002);
  EXPECT_EQ((*json)["data"], "01/02/2026");
  EXPECT_EQ((*json)["hora"], "10:20:30");
  EXPECT_EQ((*json)["operacao"], 10007);
  EXPECT_EQ((*json)["sistemaOrigem"]["sigla"], "VORN");
  EXPECT_EQ((*json)["sistemaDestino"]["sigla"], "EFQW");
  EXPECT_EQ((*json)["sistemaDestino"]["id"], 10003);

  // A destination without a systems row: empty acronym, the rest as a new
  // system starts.
  const TMensagem& m = *lista->get(3);
  EXPECT_EQ(m.getId(), semSistema);
  EXPECT_EQ(m.getSistemaDestino().getSigla(), "");
  EXPECT_EQ(m.getSistemaDestino().getId(), TSistema().getId());
  EXPECT_EQ(m.getSistemaOrigem().getSigla(), "EFQW");
}

TEST_F(TPersisteMensagemLeituraDb, TwelveMessagesPageAsFiveFiveTwo) {
  // Twelve matches at five a page give 12 / 5 rounded up, 3 pages. The filter is a capital M while
  // the titles have a small one, and "outra coisa" has no m at all.
  postarVarias(12);
  postar("outra coisa");  // left out by the filter
  std::vector<std::string> vistos;
  for (int pagina : {1, 2, 3}) {
    const auto p = TPersisteMensagem().getMensagensPaginadas(usuario_, pagina, "M");
    EXPECT_EQ(paginacao(*p), (std::vector<int>{3, pagina, pagina == 3 ? 2 : 5})) << pagina;
    for (const auto& t : titulos(*p)) vistos.push_back(t);
    EXPECT_EQ((*p)["limiteMensagensPorPagina"], 5);
  }
  ASSERT_EQ(vistos.size(), 12u);
  EXPECT_EQ(vistos.front(), "m12");
  EXPECT_EQ(vistos.back(), "m1");
  // Past the last page: the last page. Below the first: the first.
  const auto alem = TPersisteMensagem().getMensagensPaginadas(usuario_, 4, "M");
  EXPECT_EQ(paginacao(*alem), (std::vector<int>{3, 3, 2}));
  EXPECT_EQ(titulos(*alem), (std::vector<std::string>{"m2", "m1"}));
  // Zero and negative page numbers are raised to 1, and the answer reports the page really read,
  // not the one asked for.
  for (int pagina : {0, -3}) {
    const auto aquem = TPersisteMensagem().getMensagensPaginadas(usuario_, pagina, "M");
    EXPECT_EQ(paginacao(*aquem), (std::vector<int>{3, 1, 5})) << pagina;
    EXPECT_EQ(titulos(*aquem).front(), "m12") << pagina;
  }
  // Paging marks nothing.
  EXPECT_EQ(flags("notificada OR resumida OR visualizada"), 0);
}

TEST_F(TPersisteMensagemLeituraDb, TheUnfilteredPageCountStopsAt2000) {
  postarVarias(2003);
  // Without type or title the count is cut at 2000, the size of the full list: 2000 / 5 = 400
  // pages. The same 2003 messages counted by type give 2003 / 5 rounded up, 401.
  EXPECT_EQ(paginacao(*TPersisteMensagem().getMensagensPaginadas(usuario_, 1, "")), (std::vector<int>{400, 1, 5}));
  EXPECT_EQ(paginacao(*TPersisteMensagem().getMensagensFiltroTipo(usuario_, 1, 10002, "")),
            (std::vector<int>{401, 1, 5}));
}

TEST_F(TPersisteMensagemLeituraDb, PagesByTypeCountEveryMessageOfTheType) {
  postarVarias(10, 10004);
  // These three must not enter the count of type 10004: 13 messages would make 3 pages, while 10
  // make exactly 2, with no empty page after the last full one.
  postarVarias(3, 10002);
  EXPECT_EQ(paginacao(*TPersisteMensagem().getMensagensFiltroTipo(usuario_, 2, 10004, "")),
            (std::vector<int>{2, 2, 5}));
  postar("mais uma", 10004);
  const auto p = TPersisteMensagem().getMensagensFiltroTipo(usuario_, 3, 10004, "");
  EXPECT_EQ(paginacao(*p), (std::vector<int>{3, 3, 1}));
  EXPECT_EQ(titulos(*p), std::vector<std::string>{"m1"});
  EXPECT_EQ(paginacao(*TPersisteMensagem().getMensagensFiltroTipo(usuario_, 1, 10005, "")),
            (std::vector<int>{1, 1, 0}));
}

TEST_F(TPersisteMensagemLeituraDb, AUserWithoutMessagesHasOneEmptyPage) {
  // With nothing to count, both ways of paging answer page 1 of 1, never page 0.
  for (const auto& p : {TPersisteMensagem().getMensagensPaginadas(usuario_, 1, ""),
                        TPersisteMensagem().getMensagensFiltroData(usuario_, 1, "16/12/2026", "")}) {
    EXPECT_EQ(paginacao(*p), (std::vector<int>{1, 1, 0}));
  }
}

TEST_F(TPersisteMensagemLeituraDb, PagesByDate) {
  postar("ontem", 10002, 10007, 10003, "15/12/2026");
  postar("hoje 1");
  postar("hoje 2");
  const auto p = TPersisteMensagem().getMensagensFiltroData(usuario_, 1, "16/12/2026", "");
  EXPECT_EQ(titulos(*p), (std::vector<std::string>{"hoje 2", "hoje 1"}));
  // The marker stands for a space, so the filter is " 1": it fits "hoje 1" and not "hoje 2".
  EXPECT_EQ(titulos(*TPersisteMensagem().getMensagensFiltroData(usuario_, 1, "16/12/2026", "#espaco#1")),
            std::vector<std::string>{"hoje 1"});
  // The text has the right shape but names a day that doesn't exist; it must be refused, not
  // answered with an empty page.
  EXPECT_THROW(TPersisteMensagem().getMensagensFiltroData(usuario_, 1, "31/02/2026", ""), plat::Exception);
}

TEST_F(TPersisteMensagemLeituraDb, TheTitleFilterFindsItsTextAnywhereInAnyCase) {
  postar("Erro no certificado");
  postar("Falha: ERRO NO envio");
  postar("Erro-no arquivo");
  postar("Sucesso 50% concluído", 10003);
  struct Caso {
    const char* filtro;
    std::vector<std::string> esperados;
  };
  // The expected titles are in reading order, newest first. Wildcards in a filter stay active,
  // which is why _ takes the hyphen in "Erro-no" and the % of 50%do reaches over "% concluí".
  const std::vector<Caso> casos = {
      {"Erro#espaco#no", {"Falha: ERRO NO envio", "Erro no certificado"}},
      {"erro#espaco#NO#espaco#c", {"Erro no certificado"}},
      {"erro_no", {"Erro-no arquivo", "Falha: ERRO NO envio", "Erro no certificado"}},  // "_": any character
      {"50%do", {"Sucesso 50% concluído"}},                                             // "%": any text
      {"Erro no", {"Falha: ERRO NO envio", "Erro no certificado"}},
      {"#ESPACO#", {}},  // the marker itself is case-sensitive
      {"nada", {}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(titulos(*TPersisteMensagem().getMensagensPaginadas(usuario_, 1, c.filtro)), c.esperados) << c.filtro;
  }
  // "erro no a" finds nothing because "Erro-no arquivo" has a hyphen there, while "no a" in the
  // next check does find it.
  EXPECT_EQ(titulos(*TPersisteMensagem().getMensagensFiltroTipo(usuario_, 1, 10002, "erro#espaco#no#espaco#a")),
            std::vector<std::string>{});
  EXPECT_EQ(titulos(*TPersisteMensagem().getMensagensFiltroTipo(usuario_, 1, 10002, "no#espaco#a")),
            std::vector<std::string>{"Erro-no arquivo"});
}

TEST_F(TPersisteMensagemLeituraDb, DeletedMessagesAreNeitherListedNorPaged) {
  const int apagada = postar("apagada");
  postar("fica");
  // Deleting sets a flag on the user's delivery row, so the messages must be delivered first;
  // without the row excluirMensagem would have nothing to mark.
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  TPersisteMensagem().excluirMensagem(apagada, usuario_);
  EXPECT_EQ(titulos(*TPersisteMensagem().getMensagensPaginadas(usuario_, 1, "")), std::vector<std::string>{"fica"});
  EXPECT_EQ(TPersisteMensagem().getMensagensPorUsuario(usuario_)->count(), 1);
}

TEST_F(TPersisteMensagemLeituraDb, NotificationCountersFollowTheUsersSettings) {
  const auto contadores = [&](const char* chave) { return (*TPersisteMensagem().getNotificacao(usuario_))[chave]; };
  for (int i = 0; i < 3; ++i) postar("erro " + std::to_string(i));
  postar("sucesso", 10003);                      // a pair the settings do not notify
  postar("vindo de EFQW", 10002, 10003, 10001);  // delivered by origin, destination not received
  // Five messages are delivered but three count: neither the success nor the message to system
  // 10001 fits a pair of the settings. The comparison as text also fixes the order of the keys.
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacao(usuario_)),
            R"({"erros":3,"interrupcoes":0,"informacoes":0,"sucessos":0,"atualizacoes":0})");

  // A certificate error raises none of the counters, erros stays at 3; its title goes into resumo,
  // a key that was absent before.
  postar("Certificado vencido", 10007);
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacao(usuario_)),
            R"({"erros":3,"interrupcoes":0,"informacoes":0,"sucessos":0,"atualizacoes":0,)"
            R"("resumo":"Certificado vencido"})");
  EXPECT_EQ(contadores("erros"), 3);  // counting marks nothing

  sql("UPDATE tb_configuracoes SET notificar = false WHERE id_configuracao = $1", {configuracao_});
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacao(usuario_)),
            R"({"erros":0,"interrupcoes":0,"informacoes":0,"sucessos":0,"atualizacoes":0})");
  // Switching notifications off empties the counters but not the list: 3 errors, the success, the
  // message from EFQW and the certificate error make 6. This read also marks all six as notified,
  // which the last check depends on.
  EXPECT_EQ(TPersisteMensagem().getMensagensPorUsuario(usuario_)->count(), 6);  // still listed

  sql("UPDATE tb_configuracoes SET notificar = true WHERE id_configuracao = $1", {configuracao_});
  EXPECT_EQ(contadores("erros"), 0);  // the full list notified them
}

TEST_F(TPersisteMensagemLeituraDb, ANotificationFailureIsAnAnswer) {
  // Takes away a table the query needs, to make it fail. The failure must come back as an object
  // with the single key erro, not as an exception.
  sql("ALTER TABLE tb_configuracoes RENAME TO tb_configuracoes_fora");
  const auto resposta = TPersisteMensagem().getNotificacao(usuario_);
  ASSERT_TRUE(resposta->contains("erro"));
  EXPECT_NE((*resposta)["erro"].get<std::string>().find("tb_configuracoes"), std::string::npos);
  EXPECT_EQ(resposta->size(), 1u);
}

TEST_F(TPersisteMensagemLeituraDb, TheSummaryIsTheNewestUnseenMessageWithCountsAsTexts) {
  EXPECT_FALSE(TPersisteMensagem().getResumoMensagensPorUsuario(usuario_));
  postar("erro 1");
  postar("erro 2");
  const int info = postar("informação", 10004);
  const int nova = postar("sucesso", 10003);
  auto resumo = TPersisteMensagem().getResumoMensagensPorUsuario(usuario_);
  ASSERT_TRUE(resumo);
  EXPECT_EQ((*resumo)["ultimaMensagem"]["id"], nova);
  EXPECT_EQ((*resumo)["ultimaMensagem"]["titulo"], "sucesso");
  // Taken out so that the rest can be compared whole; the counts are strings here, "2" where
  // getNotificacao gives a number.
  resumo->erase("ultimaMensagem");
  EXPECT_EQ(mjson::texto(*resumo),
            R"({"erros":"2","interrupcoes":"0","informacoes":"1","sucessos":"1","atualizacoes":"0"})");

  // Seeing the two newest leaves "erro 2" as the newest unseen one, and their types drop out of
  // the counts. Marking works because the summary read above has already delivered them.
  TPersisteMensagem().marcarMensagemVisualizada(nova, usuario_);
  TPersisteMensagem().marcarMensagemVisualizada(info, usuario_);
  resumo = TPersisteMensagem().getResumoMensagensPorUsuario(usuario_);
  ASSERT_TRUE(resumo);
  EXPECT_EQ((*resumo)["ultimaMensagem"]["titulo"], "erro 2");
  EXPECT_EQ((*resumo)["erros"], "2");
  EXPECT_EQ((*resumo)["sucessos"], "0");

  TPersisteMensagem().getMensagensPorUsuario(usuario_);
  EXPECT_FALSE(TPersisteMensagem().getResumoMensagensPorUsuario(usuario_));
}

TEST_F(TPersisteMensagemLeituraDb, UpdateNotificationsGoToTheAdministratorsGroupOnly) {
  // User 10002 (general viewers) receives ATQW's messages; 10001 too.
  postar("Nova versão do ATQW\r\nRevisão 12\n", 10005, 10007, 10001);
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacaoAtualizacao(10002)), "{}");
  EXPECT_EQ(TPersisteMensagem().getMensagensPorUsuario(10002)->count(), 1);

  // A single update is described by its title, cut at line breaks: \r\n counts as one break and
  // the final \n adds no empty entry. The tipo of the answer is 10002, although the message's own
  // type is 10005.
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacaoAtualizacao(10001)),
            R"({"listaDescricao":["Nova versão do ATQW","Revisão 12"],"tipo":10002})");
  // With two pending, the titles give way to one sentence with their number.
  postar("Nova versão do DPQW", 10005, 10007, 10002);
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacaoAtualizacao(10001)),
            R"({"listaDescricao":["Existem 2 atualizações disponíveis."],"tipo":10002})");
  TPersisteMensagem().getMensagensPorUsuario(10001);
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getNotificacaoAtualizacao(10001)), "{}");
}

// The ids are texts, in rising order, and 10006 isn't among the types answered.
TEST_F(TPersisteMensagemLeituraDb, TheVisibleMessageTypes) {
  EXPECT_EQ(mjson::texto(*TPersisteMensagem().getTipoMensagens()),
            R"([["10001","Interrupção"],["10002","Erro"],["10003","Sucesso"],["10004","Informação"],)"
            R"(["10005","Atualização"],["10007","Erro no Certificado"]])");
}
