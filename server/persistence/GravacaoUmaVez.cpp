/*
 * Retries database work through one loop, repetirEnquantoPassageira; gravarUmaVez puts the id
 * reservation and the write inside it, and the TQuery overload supplies a reservation taken from
 * the table's sequence.
 */
#include "server/persistence/GravacaoUmaVez.h"

#include <string>
#include <thread>

#include "platform/db/DatabaseError.h"
#include "server/persistence/TQuery.h"

bool falhaPassageira(const plat::db::DatabaseError& e) {
  // An empty SQLSTATE matches no class and leaves the answer to connectionBroken; the classes are
  // connection trouble (08), lack of resources (53) and operator intervention such as a shutdown
  // (57).
  const std::string classe = e.sqlState().substr(0, 2);
  return e.connectionBroken() || classe == "08" || classe == "53" || classe == "57";
}

void repetirEnquantoPassageira(const std::function<void()>& tentar, const std::function<void()>& aposFalha,
                               int tentativas, std::chrono::milliseconds pausa) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      tentar();
      return;
    } catch (const plat::db::DatabaseError& e) {
      // Runs before the decision to rethrow, so the last failure cleans up too: with 3 tries it
      // runs up to three times, the pause twice.
      if (aposFalha) aposFalha();
      if (!falhaPassageira(e) || tentativa >= tentativas) throw;
    }
    std::this_thread::sleep_for(pausa);
  }
}

int64_t gravarUmaVez(const std::function<int64_t()>& reservar, const std::function<void(int64_t)>& gravar,
                     const std::function<void()>& aposFalha, int tentativas, std::chrono::milliseconds pausa) {
  int64_t id = 0;
  repetirEnquantoPassageira(
      [&] {
        if (id == 0) id = reservar();
        gravar(id);
      },
      aposFalha, tentativas, pausa);
  return id;
}

int64_t gravarUmaVez(TQuery& query, const char* tabela, const char* coluna, const std::function<void(int64_t)>& gravar) {
  return gravarUmaVez([&] { return reservarIdSerial(query, tabela, coluna); }, gravar, [&] { query.close(); });
}

int64_t reservarIdSerial(TQuery& query, const char* tabela, const char* coluna) {
  const auto fechar = query.fecharAoSair();
  // nextval is not undone by a rollback, so an abandoned id just leaves a gap.
  return query.open("SELECT nextval(pg_get_serial_sequence($1, $2))", {std::string(tabela), std::string(coluna)})[0][0]
      .asInt64();
}
