#pragma once
// A client's write that is told "stored" exactly when its rows are there,
// once. A commit can go through while its answer is lost (the connection cut
// right after it, the database restarting): answered with an error, the
// client sends again and the rows would be stored twice. So the new row's id
// is taken from its sequence before the first try and kept for the next
// ones, the row is inserted under it with ON CONFLICT DO NOTHING (a try that
// finds it there knows an earlier one was committed, with everything its
// transaction held), and the server itself tries again while the database
// is away, so the client never has to.

#include <chrono>
#include <cstdint>
#include <functional>

namespace plat::db {
class DatabaseError;
}
class TQuery;

// A failure that says nothing against the statement: the connection cut or
// refused, the database restarting or out of connections. Trying again later
// may well succeed; any other failure would fail the same way.
bool falhaPassageira(const plat::db::DatabaseError& e);

// Runs `tentar`, again after a passing failure, up to `tentativas` tries
// with `pausa` between two (about 10 s in all); `aposFalha` runs after each
// failed try (giving a broken connection back). Rethrows any other failure,
// and the last passing one.
void repetirEnquantoPassageira(const std::function<void()>& tentar, const std::function<void()>& aposFalha = {},
                               int tentativas = 40, std::chrono::milliseconds pausa = std::chrono::milliseconds(250));

// Takes an id with `reservar` (again only while none was taken), runs
// `gravar(id)`, and does both again after a passing failure, up to
// `tentativas` tries with `pausa` between two (about 10 s in all);
// `aposFalha` runs after each failed try (giving a broken connection back).
// Returns the id; rethrows any other failure, and the last passing one.
int64_t gravarUmaVez(const std::function<int64_t()>& reservar, const std::function<void(int64_t)>& gravar,
                     const std::function<void()>& aposFalha = {}, int tentativas = 40,
                     std::chrono::milliseconds pausa = std::chrono::milliseconds(250));

// gravarUmaVez for a row of `tabela` whose id is its serial column `coluna`
// (reservarIdSerial), on `query`, closed after each failed try.
int64_t gravarUmaVez(TQuery& query, const char* tabela, const char* coluna, const std::function<void(int64_t)>& gravar);

// The id the next row of `tabela` takes from the sequence of its serial
// column `coluna` (both names of our own, never outside input), on `query`.
int64_t reservarIdSerial(TQuery& query, const char* tabela, const char* coluna);
