/*
 * Checks the writing side of the message persistence against a real database: storing, delivering,
 * marking, deleting and the client's write. A message is one row in tb_mensagens;
 * entregarMensagensAoUsuario then gives the user a row in tb_mensagens_usuarios for each message
 * of the systems the group receives, and marking or deleting sets flags on that row, so delivery
 * has to come first. tb_mensagens_entregas keeps the highest message number a user's deliveries
 * have looked at. The last database tests cut the connection around a commit to show that a
 * client's message is stored once and still delivered.
 */
#include "server/persistence/TPersisteMensagem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "platform/testing/Processes.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// Stores messages through inserirMensagem itself, so systems are given by acronym and their ids
// are found on the way.
class TPersisteMensagemDb : public BancoTeste {
 protected:
  // A user whose group grants EFQW (10003) with "receive messages" and DPQW
  // (10002) with "view the log" only.
  void SetUp() override {
    const int grupo = inteiro("INSERT INTO tb_grupos (descricao) VALUES ('Fiscal') RETURNING id_grupo");
    const int permissao = inteiro("INSERT INTO tb_permissoes (descricao) VALUES ('p') RETURNING id_permissao");
    sql("INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES ($1, $2) RETURNING id_grupo",
        {grupo, permissao});
    sql("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10003, $1, 10002) "
        "RETURNING id_sistema",
        {permissao});
    sql("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10002, $1, 10003) "
        "RETURNING id_sistema",
        {permissao});
    usuario_ = inteiro(
        "INSERT INTO tb_usuarios (nome, usuario, senha, id_grupo, id_configuracao) VALUES ('F', 'f', '', $1, 10001) "
        "RETURNING id_usuario",
        {grupo});
  }

  // A message between those systems, dated 16/12/2026.
  static void preencher(TMensagem& m, const std::string& origem, const std::string& destino,
                        const std::string& titulo) {
    m.getSistemaOrigem().setSigla(origem);
    m.getSistemaDestino().setSigla(destino);
    m.setTitulo(titulo);
    m.setData(plat::encodeDate(2026, 12, 16));
  }

  // Stores a message and answers its id.
  int postar(const std::string& origem, const std::string& destino, const std::string& titulo, int tipo = 10002) {
    TMensagem m;
    preencher(m, origem, destino, titulo);
    m.setTipo(tipo);
    TPersisteMensagem().inserirMensagem(m);
    // The highest visible number is the new row as long as no other insert with a higher number
    // commits in between; a row still open in another transaction isn't seen.
    return inteiro("SELECT max(id_mensagem) FROM tb_mensagens");
  }
  // A set hides duplicates, which is why the tests about double delivery count the rows with SQL.
  std::set<int> entregues() {
    std::set<int> ids;
    for (const auto& l : sql("SELECT id_mensagem FROM tb_mensagens_usuarios WHERE id_usuario = $1", {usuario_}))
      ids.insert(l[0].asInt());
    return ids;
  }
  std::set<int> excluidas() {
    std::set<int> ids;
    for (const auto& l :
         sql("SELECT id_mensagem FROM tb_mensagens_usuarios WHERE id_usuario = $1 AND excluida", {usuario_}))
      ids.insert(l[0].asInt());
    return ids;
  }

  int usuario_ = 0;
};

}  // namespace

TEST_F(TPersisteMensagemDb, AMessageIsStoredWithItsSystemsAndTextsUnchanged) {
  TMensagem m;
  m.getSistemaOrigem().setSigla("efqw");
  m.getSistemaDestino().setSigla("DPQW");
  m.setCpfCnpj("12345678000199");
  m.setData(plat::encodeDate(2026, 3, 1));
  m.setHora(plat::encodeTime(14, 5, 9, 0));
  m.setTipo(10003);
  m.setTitulo("Título d'água");
  m.setMensagem("linha 1\nlinha 'dois'");
  m.setIdentificador("id");
  m.setOperacao(tovnBombas);
  m.setNumeroDocumento(12);
  m.setLinha(3);
  m.setRegistro("C100");
  m.setCampo(4);
  m.setLancamento(5);
  m.setNomeEmpresa("Empresa");
  TPersisteMensagem().inserirMensagem(m);
  // The quotes, accents and line break must come back as given. The lower-case origin "efqw" still
  // resolves to system 10003, and tovnBombas is stored as 10006.
  const auto r = sql("SELECT * FROM tb_mensagens");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["id_sistema_origem"].asInt(), 10003);
  EXPECT_EQ(r[0]["id_sistema_destino"].asInt(), 10002);
  EXPECT_EQ(r[0]["cpf_cnpj"].asString(), "12345678000199");
  EXPECT_EQ(r[0]["data"].asString(), "2026-03-01");
  EXPECT_EQ(r[0]["hora"].asString(), "14:05:09");
  EXPECT_EQ(r[0]["tipo_mensagem"].asInt(), 10003);
  EXPECT_EQ(r[0]["titulo"].asString(), "Título d'água");
  EXPECT_EQ(r[0]["mensagem"].asString(), "linha 1\nlinha 'dois'");
  EXPECT_EQ(r[0]["identificador"].asString(), "id");
  EXPECT_EQ(r[0]["id_operacao"].asInt(), 10006);
  EXPECT_EQ(r[0]["numero_documento"].asInt(), 12);
  EXPECT_EQ(r[0]["linha"].asInt(), 3);
  EXPECT_EQ(r[0]["registro"].asString(), "C100");
  EXPECT_EQ(r[0]["campo"].asInt(), 4);
  EXPECT_EQ(r[0]["lancamento"].asInt(), 5);
  EXPECT_EQ(r[0]["nome_empresa"].asString(), "Empresa");
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios"), 0);  // delivered only when read
}

TEST_F(TPersisteMensagemDb, DeliveryFollowsTheGroupsGrantsOnly) {
  const int paraEfqw = postar("VORN", "EFQW", "a");
  const int deEfqw = postar("EFQW", "SCQW", "b");        // the origin suffices
  const int soVisualizar = postar("DPQW", "DPQW", "c");  // 10003 alone does not deliver
  const int fora = postar("VORN", "ATQW", "d", 10005);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  // Comparing the whole set also shows that c and d were left out: DPQW may only be viewed, and
  // neither VORN nor ATQW is granted.
  EXPECT_EQ(entregues(), (std::set<int>{paraEfqw, deEfqw}));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios WHERE visualizada OR notificada OR resumida "
                    "OR excluida"),
            0);
  (void)soVisualizar;
  (void)fora;

  const int depois = postar("EFQW", "EFQW", "e", 10005);  // any type, once read again
  EXPECT_EQ(entregues().count(depois), 0u);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(entregues(), (std::set<int>{paraEfqw, deEfqw, depois}));
}

// Deliveries look only past the user's mark; the mark follows the systems
// the user receives, so a grant made later still brings the older messages
// of the newly granted system.
TEST_F(TPersisteMensagemDb, AGrantMadeAfterADeliveryStillBringsOlderMessages) {
  const int efqw = postar("EFQW", "EFQW", "a");
  const int dpqw = postar("DPQW", "DPQW", "b");
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(entregues(), (std::set<int>{efqw}));
  // The mark stands at b although b wasn't delivered: it records how far the delivery looked, not
  // what it gave.
  EXPECT_EQ(inteiro("SELECT ultima_mensagem FROM tb_mensagens_entregas WHERE id_usuario = $1", {usuario_}), dpqw);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios"), 1);  // nothing twice

  // With attribute 10001 the system's messages are delivered too. b lies at the old mark, not past
  // it, so with the mark kept after the change only c would arrive.
  sql("UPDATE tb_permissoes_sistemas SET id_atributo = 10001 WHERE id_sistema = 10002 RETURNING id_sistema");
  const int nova = postar("DPQW", "DPQW", "c");
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(entregues(), (std::set<int>{efqw, dpqw, nova}));
}

// Inserts commit in any order: a message whose insert was still open while a
// later one was already visible is delivered once it commits, and the mark
// never passes it.
TEST_F(TPersisteMensagemDb, AMessageCommittedAfterALaterOneIsStillDelivered) {
  const int primeira = postar("EFQW", "EFQW", "a");
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);

  // A second connection keeps its transaction open. The row's number is drawn at the insert, not
  // at the commit, so "aberta" gets the lower number but becomes visible after "c".
  auto lenta = plat::db::pool("pg_qw")->acquire();
  lenta->begin();
  lenta->exec("INSERT INTO tb_mensagens (id_sistema_origem, id_sistema_destino, titulo, tipo_mensagem) "
              "VALUES (10003, 10003, 'aberta', 10002)");
  const int rapida = postar("EFQW", "EFQW", "c");  // numbered after the open one, committed first

  // Needs a thread of its own: the call blocks until the commit that the main thread makes below.
  std::thread leitor([&] { TPersisteMensagem().entregarMensagensAoUsuario(usuario_); });
  // The delivery waits for the open insert before it moves its mark.
  const bool esperando = vorn_test::eventually([&] {
    return inteiro("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                   "AND wait_event_type = 'Lock'") > 0;
  });
  lenta->commit();
  leitor.join();
  EXPECT_TRUE(esperando);
  const int aberta = inteiro("SELECT id_mensagem FROM tb_mensagens WHERE titulo = 'aberta'");
  EXPECT_LT(aberta, rapida);
  // Once more: had the mark passed the late message, it would never come.
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(entregues(), (std::set<int>{primeira, aberta, rapida}));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios"), 3);
}

TEST_F(TPersisteMensagemDb, ADeletedMessageIsNeverDeliveredAgain) {
  const int id = postar("EFQW", "EFQW", "a");
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  TPersisteMensagem().excluirMensagem(id, usuario_);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  // Deletion keeps the row and sets excluida; one row, still deleted, means the second delivery
  // neither added nor reset it.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios WHERE id_mensagem = $1", {id}), 1);
  EXPECT_EQ(excluidas(), std::set<int>{id});
}

TEST_F(TPersisteMensagemDb, ReadsOfOneUserAtOnceDeliverEachMessageOnce) {
  for (int i = 0; i < 200; ++i) postar("EFQW", "EFQW", "m" + std::to_string(i));
  std::vector<std::thread> leitores;
  std::atomic<int> falhas{0};
  for (int i = 0; i < 6; ++i) {
    leitores.emplace_back([&] {
      try {
        // Six threads with five calls each make 30 deliveries racing for the same 200 messages. An
        // exception leaving a thread would end the whole process, so it is counted here and
        // checked after the join.
        for (int j = 0; j < 5; ++j) TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
      } catch (...) {
        ++falhas;
      }
    });
  }
  for (auto& t : leitores) t.join();
  EXPECT_EQ(falhas.load(), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios"), 200);
}

TEST_F(TPersisteMensagemDb, MarkingSeenSetsTheThreeFlagsAndMissingRowsAreNoError) {
  const int id = postar("EFQW", "EFQW", "a");
  // Both calls are for a delivery row that doesn't exist yet: they change nothing, create nothing
  // and raise no error.
  TPersisteMensagem().marcarMensagemVisualizada(id, usuario_);  // not delivered yet
  TPersisteMensagem().excluirMensagem(id, usuario_);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios"), 0);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  TPersisteMensagem().marcarMensagemVisualizada(id, usuario_);
  const auto r = sql("SELECT * FROM tb_mensagens_usuarios");
  EXPECT_TRUE(r[0]["visualizada"].asBool());
  EXPECT_TRUE(r[0]["notificada"].asBool());
  EXPECT_TRUE(r[0]["resumida"].asBool());
  EXPECT_FALSE(r[0]["excluida"].asBool());
}

TEST_F(TPersisteMensagemDb, BulkDeletionsMatchTheTitleAnywhereInAnyCase) {
  const int erro = postar("EFQW", "EFQW", "Erro na importação");
  const int erroMaiusculo = postar("EFQW", "EFQW", "FALHA: ERRO", 10004);
  const int sucesso = postar("EFQW", "EFQW", "Sucesso", 10003);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  const int naoEntregue = postar("EFQW", "EFQW", "Erro novo");

  // A filter that is just the marker deletes nothing, though two delivered titles contain a space:
  // here it acts neither as a space nor as an empty filter, which would take all three.
  TPersisteMensagem().excluirTodasMensagensPorUsuario(usuario_, "#espaco#");
  EXPECT_TRUE(excluidas().empty());
  // Finds both titles whatever their case and type. "Erro novo" fits too, but it has no delivery
  // row to mark yet.
  TPersisteMensagem().excluirTodasMensagensPorUsuario(usuario_, "erro");
  EXPECT_EQ(excluidas(), (std::set<int>{erro, erroMaiusculo}));
  // The undelivered message is delivered undeleted at the next read.
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(excluidas(), (std::set<int>{erro, erroMaiusculo}));
  TPersisteMensagem().excluirTodasMensagensPorUsuario(usuario_, "");
  EXPECT_EQ(excluidas(), (std::set<int>{erro, erroMaiusculo, sucesso, naoEntregue}));
}

TEST_F(TPersisteMensagemDb, BulkDeletionsByTypeAndByDate) {
  const int erro = postar("EFQW", "EFQW", "Erro");
  const int info = postar("EFQW", "EFQW", "Info", 10004);
  // preencher dates every message 16/12/2026; moving this one a day back lets the date filter
  // below tell the two apart.
  sql("UPDATE tb_mensagens SET data = '2026-12-15' WHERE id_mensagem = $1", {info});
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);

  // The type fits and the title doesn't, so nothing goes: both conditions must hold.
  TPersisteMensagem().excluirMensagensUsuarioFiltroTipo(usuario_, 10004, "nada");
  EXPECT_TRUE(excluidas().empty());
  TPersisteMensagem().excluirMensagensUsuarioFiltroTipo(usuario_, 10004, "");
  EXPECT_EQ(excluidas(), std::set<int>{info});
  TPersisteMensagem().excluirMensagensUsuarioFiltroData(usuario_, "16/12/2026", "ERR");
  EXPECT_EQ(excluidas(), (std::set<int>{info, erro}));
}

TEST_F(TPersisteMensagemDb, AMessageFromTheClientIsUrlDecoded) {
  TMensagem m;
  m.setTitulo("X");
  m.setMensagem("corpo d'água");
  m.setData(plat::encodeDate(2026, 12, 16));
  // Only the title is replaced by percent-encoded text: %C3%A7 is ç and %C3%A3 is ã in UTF-8. The
  // body has no % and passes the decoding unchanged, apostrophe included.
  auto json = m.toJSON();
  (*json)["titulo"] = "Cobran%C3%A7a n%C3%A3o paga";
  TPersisteMensagem().inserirMensagemJSON(*json);
  const auto r = sql("SELECT titulo, mensagem, data FROM tb_mensagens");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["titulo"].asString(), "Cobrança não paga");
  EXPECT_EQ(r[0]["mensagem"].asString(), "corpo d'água");
  EXPECT_EQ(r[0]["data"].asString(), "2026-12-16");
}

TEST_F(TPersisteMensagemDb, ABadMessageFromTheClientStoresNothing) {
  TMensagem m;
  // The three cases fail for different reasons: a % without two hex digits after it, a quote that
  // ends the JSON string early, and a day 32 of month 13. Whatever the reason, the table must stay
  // empty.
  auto malformado = m.toJSON();
  (*malformado)["titulo"] = "100%";
  EXPECT_THROW(TPersisteMensagem().inserirMensagemJSON(*malformado), plat::Exception);
  auto aspas = m.toJSON();
  (*aspas)["titulo"] = "a%22b";  // a decoded quotation mark breaks the JSON text
  EXPECT_THROW(TPersisteMensagem().inserirMensagemJSON(*aspas), plat::Exception);
  auto dataRuim = m.toJSON();
  (*dataRuim)["data"] = "32/13/2026";
  EXPECT_THROW(TPersisteMensagem().inserirMensagemJSON(*dataRuim), plat::Exception);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens"), 0);
}

namespace {

// The client's write with the connection cut right after the row's commit:
// the backend that committed is ended from a second connection, as a restart
// of the database would, and the answer the write waited for is lost.
class RespostaPerdida : public TPersisteMensagem {
 public:
  // cortes is how many tries get cut: with 1 the first is cut and the next goes through; with 0
  // none is, and the object just counts tries.
  RespostaPerdida(const plat::db::ConnectionSettings& banco, int cortes) : banco_(banco), cortes_(cortes) {}
  void inserirMensagemUmaVez(int64_t& id, const TMensagem& mensagem) override {
    ++tentativas;
    TPersisteMensagem::inserirMensagemUmaVez(id, mensagem);
    // With cortes_ at 1 the test is 1 <= 0, false, so the cut follows and the count falls to 0;
    // the next try returns here. When antesDoCommit is set the || stops before the decrement,
    // which leaves the count to aoConfirmar.
    if (antesDoCommit || cortes_-- <= 0) return;
    // Waits up to 10 seconds for the backend to end. The pid is the one aoConfirmar noted during
    // this same try.
    plat::db::Connection(banco_).exec("SELECT pg_terminate_backend($1, 10000)", {pid_});
    // The base call has already returned normally, so the lost answer has to be thrown by hand;
    // 08006 is the SQLSTATE of a failed connection.
    throw plat::db::DatabaseError("server closed the connection unexpectedly", "08006", true);
  }
  int tentativas = 0;
  // When set, the cut comes before the commit instead, and this runs right
  // after it.
  std::function<void()> antesDoCommit;

 protected:
  void aoConfirmar(plat::db::Connection& conexao) override {
    // Must be asked on the write's own connection, since pg_backend_pid answers for the session
    // that runs it, and again at each try, which may get another session.
    pid_ = conexao.exec("SELECT pg_backend_pid()")[0][0].asInt();
    if (antesDoCommit && cortes_-- > 0) {
      plat::db::Connection(banco_).exec("SELECT pg_terminate_backend($1, 10000)", {pid_});
      // Runs with the row's transaction already ended. In the other order a delivery made here
      // would wait for the open insert, and the insert for this call, without end. Nothing is
      // thrown: the commit that follows fails on the dead connection.
      antesDoCommit();
    }
  }

 private:
  plat::db::ConnectionSettings banco_;
  int cortes_;
  int pid_ = 0;
};

}  // namespace

TEST_F(TPersisteMensagemDb, AClientsMessageWhoseCommitAnswerWasLostIsStoredOnceAndAnsweredStored) {
  TMensagem m;
  preencher(m, "EFQW", "EFQW", "resposta perdida");
  RespostaPerdida escrita(db_.settings(), 1);
  EXPECT_NO_THROW(escrita.inserirMensagemJSON(*m.toJSON()));
  // Two tries and one row: the second must recognise that the first was committed and answer
  // success instead of inserting again.
  EXPECT_EQ(escrita.tentativas, 2);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens WHERE titulo = 'resposta perdida'"), 1);

  // A row the database refuses for itself is not tried again, and is told.
  sql("CREATE FUNCTION recusar() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'recusada' USING ERRCODE = '23514'; "
      "END; $$ LANGUAGE plpgsql");
  // Every insert into the table now fails with 23514, a check violation, which another try would
  // not cure, unlike a lost connection. The next object has 0 cuts, so it serves only to count the
  // single try.
  sql("CREATE TRIGGER recusar BEFORE INSERT ON tb_mensagens FOR EACH ROW EXECUTE FUNCTION recusar()");
  RespostaPerdida recusada(db_.settings(), 0);
  EXPECT_THROW(recusada.inserirMensagemJSON(*m.toJSON()), plat::db::DatabaseError);
  EXPECT_EQ(recusada.tentativas, 1);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens"), 1);
}

// The connection cut before the commit, and meanwhile another message stored
// and delivered, moving the user's mark past the first try's number: the next
// try stores the message once under a number of its own, and it is delivered.
TEST_F(TPersisteMensagemDb, AClientsMessageCutBeforeItsCommitIsStoredOnceAndStillDelivered) {
  TMensagem m;
  preencher(m, "EFQW", "EFQW", "tentada de novo");
  RespostaPerdida escrita(db_.settings(), 1);
  int outra = 0;
  // Runs in the middle of the first try, when its number is taken but its row is lost. The
  // delivery moves the user's mark to outra, above that number.
  escrita.antesDoCommit = [&] {
    outra = postar("EFQW", "EFQW", "outra");
    TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  };
  EXPECT_NO_THROW(escrita.inserirMensagemJSON(*m.toJSON()));
  EXPECT_EQ(escrita.tentativas, 2);
  const int id = inteiro("SELECT id_mensagem FROM tb_mensagens WHERE titulo = 'tentada de novo'");
  // Had the next try kept the first number, it would lie below the mark and the delivery after
  // this would pass over it.
  EXPECT_GT(id, outra);
  TPersisteMensagem().entregarMensagensAoUsuario(usuario_);
  EXPECT_EQ(entregues(), (std::set<int>{outra, id}));
}

TEST(DecodificarURL, Cases) {
  // A plus sign stays a plus; the space has to come as %20.
  EXPECT_EQ(decodificarURL("a%20b+c"), "a b+c");
  EXPECT_EQ(decodificarURL("%c3%A7"), "ç");
  EXPECT_EQ(decodificarURL(""), "");
  // A % must be followed by two hex digits: these texts end too early or have a wrong digit.
  for (const char* ruim : {"%", "%2", "%zz", "a%g1"}) EXPECT_THROW(decodificarURL(ruim), plat::Exception) << ruim;
}
