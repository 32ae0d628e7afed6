// A server stand-in for the crash tests of the client log queue: it runs a
// FilaLogProxy over the test database and is killed by the test.
//
//   AjudanteFilaLog <file> <database|-> <lines> <pause after>
//
// "-" for the database: every connection fails, as with the database away.
// It sends `lines` lines "linha <n>" and prints "ok <n>" once each is
// answered ("erro <n>" when refused). With a pause after k > 0 the k-th row
// the queue stores is committed and then the queue stops for good before it
// hears the answer ("pausa" printed): the test kills it there. Otherwise it
// prints "vazia" once nothing waits and ends (never, while the database is
// away: the test kills it once every line is answered). The connection comes from the
// database fixture of the tests (VORN_TEST_PG).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/DateTime.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/core/rest/FilaLogProxy.h"
#include "server/persistence/TPersisteLog.h"

namespace {

void dizer(const std::string& texto) {
  std::fputs((texto + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string banco = argv[2];
  const int linhas = std::stoi(argv[3]);
  const int pausarApos = std::stoi(argv[4]);
  auto ajustes = plat::testdb::clusterSettings();
  if (banco == "-") {
    ajustes.host = "/nao-existe/vorn";
  } else {
    ajustes.database = banco;
  }
  plat::db::define("pg_qw", ajustes);

  int gravadas = 0;
  FilaLogProxy::Opcoes opcoes;
  opcoes.arquivo = argv[1];
  opcoes.intervalo = std::chrono::milliseconds(20);
  FilaLogProxy fila(
      opcoes, [] { return TPersisteLog().reservarId(); },
      [&](int64_t id, const TLog& linha) {
        TPersisteLog().inserirComId(id, linha);
        if (++gravadas == pausarApos) {
          dizer("pausa");
          for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
      });
  for (int i = 0; i < linhas; ++i) {
    TLog linha;
    linha.setDataHora(plat::encodeDate(2026, 12, 17) + plat::encodeTime(9, 0, 0, 0));
    linha.setTipo(10004);
    linha.setMensagem("linha " + std::to_string(i));
    try {
      fila.inserir(linha);
      dizer("ok " + std::to_string(i));
    } catch (const std::exception&) {
      dizer("erro " + std::to_string(i));
    }
  }
  while (fila.pendentes() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  dizer("vazia");
  return 0;
}
