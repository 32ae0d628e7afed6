#include "server/core/rest/FilaLogProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"
#include "platform/testing/TempDir.h"

namespace {

// A store that can be taken away: while `fora`, every write fails as a lost
// connection does.
struct Destino {
  std::mutex mutex;
  std::vector<std::string> linhas;
  std::atomic<bool> fora{false};
  FilaLogProxy::Gravar gravar() {
    return [this](const TLog& l) {
      if (fora) throw plat::db::DatabaseError("sem conexão", "08006", true);
      if (l.getMensagem().find('!') != std::string::npos) throw plat::db::DatabaseError("recusada", "22021");
      std::lock_guard lock(mutex);
      linhas.push_back(l.getMensagem());
    };
  }
  std::vector<std::string> copia() {
    std::lock_guard lock(mutex);
    return linhas;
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
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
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
  opcoes.maximoMemoria = 3;
  opcoes.intervalo = std::chrono::milliseconds(10);
  Destino destino;
  std::vector<std::string> esperadas;
  {
    FilaLogProxy fila(opcoes, destino.gravar());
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
  FilaLogProxy fila(opcoes, destino.gravar());
  // A line the database refuses for itself is dropped, not retried for ever.
  enviar(fila, "recusada!");
  enviar(fila, "depois");
  esperadas.push_back("depois");
  ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
  EXPECT_EQ(destino.copia(), esperadas);
  EXPECT_FALSE(std::filesystem::exists(opcoes.arquivo));
  plat::ui::setLogSink({});
  EXPECT_NE(log.find("11 linha(s) do log dos clientes aguardaram o banco de dados por "), std::string::npos) << log;
}

TEST(FilaLogProxy, AFullQueueDropsTheNewestAndSaysHowMany) {
  vorn_test::TempDir pasta("vfila");
  FilaLogProxy::Opcoes opcoes;
  opcoes.arquivo = pasta.path() / "pendentes";
  opcoes.maximoMemoria = 2;
  opcoes.maximoArquivo = 100;  // room for a few short lines
  opcoes.intervalo = std::chrono::milliseconds(10);
  Destino destino;
  destino.fora = true;
  FilaLogProxy fila(opcoes, destino.gravar());
  for (int i = 0; i < 20; ++i) enviar(fila, std::to_string(i));
  const std::size_t guardadas = fila.pendentes();
  EXPECT_LT(guardadas, 20u);
  EXPECT_GT(guardadas, 2u);
  EXPECT_LE(std::filesystem::file_size(opcoes.arquivo), 100u);
  destino.fora = false;
  ASSERT_TRUE(aguardar([&] { return fila.pendentes() == 0; }));
  std::vector<std::string> esperadas;
  for (std::size_t i = 0; i < guardadas; ++i) esperadas.push_back(std::to_string(i));
  EXPECT_EQ(destino.copia(), esperadas);
}
