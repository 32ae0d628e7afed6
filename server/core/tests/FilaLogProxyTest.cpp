#include "server/core/rest/FilaLogProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"
#include "platform/files/IoFaults.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "server/persistence/TPersisteLog.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// A store that can be taken away: while `fora`, every write fails as a lost
// connection does. Rows are kept by id, as the table's key keeps them.
struct Destino {
  std::mutex mutex;
  std::map<int64_t, std::string> linhas;
  std::atomic<int64_t> sequencia{0};
  std::atomic<bool> fora{false};
  // The next n writes store their row, then fail as a connection cut before
  // the answer does.
  std::atomic<int> respostasPerdidas{0};
  FilaLogProxy::Reservar reservar() {
    return [this] {
      if (fora) throw plat::db::DatabaseError("sem conexão", "08006", true);
      return ++sequencia;
    };
  }
  FilaLogProxy::Gravar gravar() {
    return [this](int64_t id, const TLog& l) {
      if (fora) throw plat::db::DatabaseError("sem conexão", "08006", true);
      if (l.getMensagem().find('!') != std::string::npos) throw plat::db::DatabaseError("recusada", "22021");
      {
        std::lock_guard lock(mutex);
        linhas.emplace(id, l.getMensagem());
      }
      if (respostasPerdidas > 0 && respostasPerdidas-- > 0)
        throw plat::db::DatabaseError("conexão perdida", "08006", true);
    };
  }
  std::vector<std::string> copia() {
    std::lock_guard lock(mutex);
    std::vector<std::string> r;
    for (const auto& [id, texto] : linhas) r.push_back(texto);
    return r;
  }
};

void enviar(FilaLogProxy& fila, const std::string& texto) {
  TLog l;
  l.setDataHora(plat::encodeDate(2026, 12, 17) + plat::encodeTime(9, 30, 15, 250));
  l.setTipo(10004);
  l.setMensagem(texto);
  fila.inserir(l);
}

bool aguardar(const std::function<bool()>& pronto) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

TEST(FilaLogProxy, LinesLeftWaitingAtTheEndAreStoredByTheNextStartInOrder) {
  std::string log;
  std::mutex mutexLog;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) {
    std::lock_guard lock(mutexLog);
    log += t + "\n";
  });
  vorn_test::TempDir pasta("vfila");
  FilaLogProxy::Opcoes opcoes;
  opcoes.arquivo = pasta.path() / "DireruziVorn.log.pendentes";
  opcoes.intervalo = std::chrono::milliseconds(10);
  Destino destino;
  std::vector<std::string> esperadas;
  {
    FilaLogProxy fila(opcoes, destino.reservar(), destino.gravar());
    enviar(fila, "antes");
    destino.fora = true;
    // Texts with the file's own separators come back whole.
    for (int i = 0; i < 10; ++i) enviar(fila, "linha " + std::to_string(i) + "\tcom\\tab\r\nquebra");
    EXPECT_EQ(fila.pendentes(), 10u);
    EXPECT_TRUE(std::filesystem::exists(opcoes.arquivo));
  }
  EXPECT_EQ(destino.copia(), std::vector<std::string>{"antes"});
  esperadas.push_back("antes");
  for (int i = 0; i < 10; ++i) esperadas.push_back("linha " + std::to_string(i) + "\tcom\\tab\r\nquebra");

  destino.fora = false;
  FilaLogProxy fila(opcoes, destino.reservar(), destino.gravar());
  // A line the database refuses for itself is dropped, not retried for ever.
  enviar(fila, "recusada!");
  enviar(fila, "depois");
  esperadas.push_back("depois");
  ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
  EXPECT_EQ(destino.copia(), esperadas);
  EXPECT_FALSE(std::filesystem::exists(opcoes.arquivo));
  EXPECT_FALSE(std::filesystem::exists(opcoes.arquivo.string() + ".posicao"));
  // The summary follows the last line stored.
  EXPECT_TRUE(aguardar([&] {
    std::lock_guard lock(mutexLog);
    return log.find("11 linha(s) do log dos clientes aguardaram o banco de dados por ") != std::string::npos;
  })) << log;
  plat::ui::setLogSink({});
}

// The client hears when its line could be neither stored nor kept.
TEST(FilaLogProxy, ALineTheFileCannotTakeIsRefusedToTheCaller) {
  enum class Falha { Cheio, SemEspaco, SemPasta, SemArquivo };
  for (const Falha falha : {Falha::Cheio, Falha::SemEspaco, Falha::SemPasta, Falha::SemArquivo}) {
    SCOPED_TRACE(static_cast<int>(falha));
    vorn_test::TempDir pasta("vfila");
    FilaLogProxy::Opcoes opcoes;
    opcoes.arquivo = falha == Falha::SemPasta     ? pasta.path() / "nao-existe" / "pendentes"
                     : falha == Falha::SemArquivo ? std::filesystem::path()
                                                  : pasta.path() / "pendentes";
    opcoes.maximoArquivo = falha == Falha::Cheio ? 100 : 1024 * 1024;  // Cheio: room for a few short lines
    opcoes.intervalo = std::chrono::milliseconds(10);
    Destino destino;
    destino.fora = true;
    FilaLogProxy fila(opcoes, destino.reservar(), destino.gravar());
    std::vector<std::string> aceitas;
    int recusadas = 0;
    for (int i = 0; i < 20; ++i) {
      std::optional<plat::io::FaultScope> disco;
      if (falha == Falha::SemEspaco && i >= 3) disco.emplace(plat::io::Op::Write, 1, ENOSPC);
      try {
        enviar(fila, std::to_string(i));
        aceitas.push_back(std::to_string(i));
      } catch (const plat::Exception& e) {
        ++recusadas;
        EXPECT_NE(std::string(e.what()).find("não pôde ser guardada"), std::string::npos) << e.what();
      }
    }
    EXPECT_GT(recusadas, 0);
    EXPECT_EQ(fila.pendentes(), aceitas.size());
    // Every line the caller was told about is stored once the database is back.
    destino.fora = false;
    ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
    EXPECT_EQ(destino.copia(), aceitas);
  }
}

// The connection is cut after the row was committed, before its answer came:
// the line is tried again, and stored once.
TEST(FilaLogProxy, ATryWhoseAnswerWasLostDoesNotStoreTheLineTwice) {
  vorn_test::TempDir pasta("vfila");
  FilaLogProxy::Opcoes opcoes;
  opcoes.arquivo = pasta.path() / "pendentes";
  opcoes.intervalo = std::chrono::milliseconds(10);
  Destino destino;
  FilaLogProxy fila(opcoes, destino.reservar(), destino.gravar());
  destino.respostasPerdidas = 1;
  enviar(fila, "direta");  // the first try, at the call
  ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
  destino.fora = true;
  enviar(fila, "da fila");
  destino.respostasPerdidas = 1;
  destino.fora = false;  // the queue's thread tries it
  ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
  EXPECT_EQ(destino.copia(), (std::vector<std::string>{"direta", "da fila"}));
}

namespace {

class FilaLogProxyDb : public BancoTeste {
 protected:
  std::map<std::string, int> contagem(const std::string& prefixo) {
    std::map<std::string, int> r;
    for (const auto& l :
         sql("SELECT mensagem, count(*) FROM tb_log WHERE mensagem LIKE $1 GROUP BY mensagem", {prefixo + "%"}))
      r[l[0].asString()] = l[1].asInt();
    return r;
  }
};

// Waits until the child's output holds `texto`; false when it ended first or
// after two minutes.
bool aguardarSaida(plat::ChildProcess& filho, const std::string& texto) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (filho.output().find(texto) == std::string::npos) {
    if (filho.ended() || std::chrono::steady_clock::now() > limite) return false;
    filho.wait(std::chrono::milliseconds(20));
  }
  return true;
}

plat::ChildProcess ajudante(const std::filesystem::path& arquivo, const std::string& banco, int linhas,
                            int pausarApos) {
  plat::SpawnOptions o;
  o.argv = {VORN_AJUDANTE_FILA_LOG, arquivo.string(), banco, std::to_string(linhas), std::to_string(pausarApos)};
  o.output = plat::ChildOutput::Capture;
  return plat::ChildProcess::spawn(o);
}

}  // namespace

// The real table: the row committed, the connection then cut; the queue's
// try again finds it there.
TEST_F(FilaLogProxyDb, ATryAfterACommitWhoseAnswerWasLostStoresTheLineOnce) {
  vorn_test::TempDir pasta("vfila");
  FilaLogProxy::Opcoes opcoes;
  opcoes.arquivo = pasta.path() / "pendentes";
  opcoes.intervalo = std::chrono::milliseconds(10);
  std::atomic<int> cortes{1};
  FilaLogProxy fila(
      opcoes, [] { return TPersisteLog().reservarId(); },
      [&](int64_t id, const TLog& l) {
        TPersisteLog().inserirComId(id, l);
        if (cortes-- > 0) throw plat::db::DatabaseError("server closed the connection unexpectedly", "08006", true);
      });
  enviar(fila, "resposta perdida");
  ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
  EXPECT_EQ(contagem("resposta perdida"), (std::map<std::string, int>{{"resposta perdida", 1}}));
}

// The server killed twice: once with answered lines waiting for the database,
// then while storing them, right after a row's commit. Every answered line is
// stored, each once.
TEST_F(FilaLogProxyDb, AnsweredLinesSurviveKillsAndAreStoredOnce) {
  constexpr int kLinhas = 300;
  vorn_test::TempDir pasta("vfila");
  const auto arquivo = pasta.path() / "DireruziVorn.log.pendentes";
  {
    auto fora = ajudante(arquivo, "-", kLinhas, 0);
    ASSERT_TRUE(aguardarSaida(fora, "ok " + std::to_string(kLinhas - 1) + "\n")) << fora.output();
    fora.kill();
    EXPECT_EQ(fora.output().find("\nerro "), std::string::npos) << fora.output();
  }
  {
    auto gravando = ajudante(arquivo, db_.name(), 0, 100);
    ASSERT_TRUE(aguardarSaida(gravando, "pausa\n")) << gravando.output();
    gravando.kill();
  }
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem LIKE 'linha %'"), 100);
  auto retomada = ajudante(arquivo, db_.name(), 0, 0);
  ASSERT_TRUE(aguardarSaida(retomada, "vazia\n")) << retomada.output();
  retomada.waitForever();
  EXPECT_EQ(retomada.exitCode(), 0) << retomada.output();

  std::map<std::string, int> esperada;
  for (int i = 0; i < kLinhas; ++i) esperada["linha " + std::to_string(i)] = 1;
  EXPECT_EQ(contagem("linha "), esperada);
  EXPECT_FALSE(std::filesystem::exists(arquivo));
}
