#include "platform/db/Connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <list>
#include <pqxx/connection>
#include <pqxx/except>
#include <pqxx/nontransaction>
#include <pqxx/prepared_statement>
#include <pqxx/transaction>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/db/ConnectFailureLog.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/ResultData.h"
#include "platform/files/IoFaults.h"

namespace plat::db {

namespace {

constexpr const char* kTextoComNulo = "Texto com caractere nulo (U+0000) não pode ser enviado ao banco de dados.";

std::string cleanMessage(const char* what) {
  std::string text = what ? what : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// libpq names the host, port, role and database when a connection fails;
// callers (remote ones among them) get only what went wrong, and the log
// keeps the whole text for whoever looks after the server.
[[noreturn]] void failConnect(const char* what, std::string sqlState) {
  // A database not created yet is what the first start meets before it
  // creates it: no error for the administrator to chase.
  const std::string texto = cleanMessage(what);
  const bool ausente =
      texto.find("database \"") != std::string::npos && texto.find("does not exist") != std::string::npos;
  plat::ui::log(ausente ? plat::ui::LogLevel::Debug : plat::ui::LogLevel::Error,
                std::string(kConnectFailureLogPrefix) + texto);
  if (sqlState == "28P01" || sqlState == "28000") {
    throw DatabaseError("O banco de dados recusou o acesso do servidor.", std::move(sqlState), true);
  }
  throw DatabaseError("Não foi possível conectar ao banco de dados.", std::move(sqlState), true);
}

// libpqxx 6 reports a refused login as broken_connection, without a state:
// the server's own words tell it apart.
std::string connectState(const char* what) {
  const std::string text = what ? what : "";
  if (text.find("password authentication failed") != std::string::npos ||
      text.find("no pg_hba.conf entry") != std::string::npos || text.find("role \"") != std::string::npos) {
    return "28P01";
  }
  return "08001";
}

}  // namespace

// Statements run outside a transaction are prepared once per connection and
// then only executed: the server parses and plans them once instead of on
// every call. Bounded, the least recently used going first. A text is
// prepared the second time it runs: one-off texts (a name of their own in
// them) would only fill the server's memory and push the useful ones out.
constexpr std::size_t kMostPrepared = 128;
constexpr std::size_t kMostSeenOnce = 512;

struct Connection::Impl {
  std::unique_ptr<pqxx::connection> conn;
  std::unique_ptr<pqxx::work> work;
  std::string database;
  std::function<void(const std::string&)> trace;
  bool broken = false;

  struct Prepared {
    std::string name;
    std::list<std::string>::iterator place;  // in recent
    bool ran = false;                        // executed at least once
  };
  std::unordered_map<std::string, Prepared> prepared;  // by statement text
  std::list<std::string> recent;                       // most recently used first
  std::size_t preparedTotal = 0;
  std::size_t nextName = 0;
  std::unordered_set<std::string> seenOnce;  // texts run once, not prepared

  Prepared& preparedFor(const std::string& sql) {
    auto it = prepared.find(sql);
    if (it != prepared.end()) {
      recent.splice(recent.begin(), recent, it->second.place);
      return it->second;
    }
    if (prepared.size() >= kMostPrepared) {
      const std::string oldest = recent.back();
      forget(oldest);
    }
    // The server is asked to prepare it on its first execution.
    std::string name = "vorn_" + std::to_string(++nextName);
    conn->prepare(name, sql);
    ++preparedTotal;
    recent.push_front(sql);
    return prepared.emplace(sql, Prepared{std::move(name), recent.begin(), false}).first->second;
  }

  void forget(const std::string& sql) {
    auto it = prepared.find(sql);
    if (it == prepared.end()) return;
    const std::string name = it->second.name;
    recent.erase(it->second.place);
    prepared.erase(it);
    try {
      conn->unprepare(name);
    } catch (...) {
      // Gone with the connection, or left on the server unused: no result
      // depends on it.
    }
  }

  pqxx::result execPrepared(const std::string& sql, const std::vector<const char*>& values) {
    if (prepared.find(sql) == prepared.end() && seenOnce.find(sql) == seenOnce.end()) {
      if (seenOnce.size() >= kMostSeenOnce) seenOnce.clear();
      seenOnce.insert(sql);
      pqxx::nontransaction tx(*conn);
      return tx.exec_params(sql, pqxx::prepare::make_dynamic_params(values));
    }
    seenOnce.erase(sql);
    for (int attempt = 0;; ++attempt) {
      Prepared& p = preparedFor(sql);
      try {
        pqxx::nontransaction tx(*conn);
        auto result = tx.exec_prepared(p.name, pqxx::prepare::make_dynamic_params(values));
        p.ran = true;
        return result;
      } catch (const pqxx::sql_error& e) {
        if (!conn->is_open()) throw;
        // A table whose columns changed since the statement was prepared
        // (ALTER TABLE under "SELECT *"): the server refuses the old plan
        // before running anything, so preparing it again answers as an
        // unprepared statement would.
        const bool reshaped =
            e.sqlstate() == "0A000" && std::strstr(e.what(), "cached plan must not change result type") != nullptr;
        // One that never ran may have failed being prepared: not kept.
        if (reshaped || !p.ran) forget(sql);
        if (!reshaped || attempt > 0) throw;
      }
    }
  }

  void note(const std::string& what) const {
    if (!trace) return;
    try {
      trace(what);
    } catch (...) {
      // A trace that fails must not fail the statement it traces.
    }
  }

  // Runs one step and turns the library's exceptions into DatabaseError,
  // noting a broken connection.
  template <typename F>
  auto guarded(F&& step) -> decltype(step()) {
    if (!conn || broken) throw DatabaseError("A conexão com o banco de dados foi perdida.", "08003", true);
    // A test's injected loss cuts the socket itself, so libpq meets a really
    // dead connection, the server ends the session (rolling back what it
    // held) and every layer above handles it as it would a network cut.
    if (plat::io::fails(plat::io::Op::Statement)) {
      const int fd = conn->sock();
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    try {
      return step();
    } catch (const pqxx::broken_connection& e) {
      broken = true;
      throw DatabaseError(cleanMessage(e.what()), "08006", true);
    } catch (const pqxx::in_doubt_error& e) {
      broken = true;
      throw DatabaseError(cleanMessage(e.what()), "08007", true);
    } catch (const pqxx::sql_error& e) {
      if (!conn->is_open()) broken = true;
      throw DatabaseError(cleanMessage(e.what()), e.sqlstate(), broken);
    } catch (const pqxx::failure& e) {
      if (!conn->is_open()) broken = true;
      throw DatabaseError(cleanMessage(e.what()), "", broken);
    } catch (const pqxx::usage_error& e) {
      throw DatabaseError(cleanMessage(e.what()));
    }
  }
};

Connection::Connection(const ConnectionSettings& settings) : impl_(std::make_unique<Impl>()) {
  impl_->database = settings.database;
  impl_->trace = settings.trace;
  impl_->note("conectar: " + describe(settings));
  try {
    impl_->conn = std::make_unique<pqxx::connection>(connectionString(settings));
    // A broken connection is the pool's to replace; the library must not
    // reconnect behind our back in the middle of an operation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    impl_->conn->inhibit_reactivation(true);
#pragma GCC diagnostic pop
  } catch (const pqxx::broken_connection& e) {
    failConnect(e.what(), connectState(e.what()));
  } catch (const pqxx::sql_error& e) {
    failConnect(e.what(), e.sqlstate());
  } catch (const std::exception& e) {
    failConnect(e.what(), connectState(e.what()));
  }
}

Connection::~Connection() {
  try {
    impl_->work.reset();  // rolls back what was not committed
  } catch (...) {
    // In a destructor: the connection is dropped all the same.
  }
  try {
    if (impl_->conn) impl_->conn->disconnect();
  } catch (...) {
    // In a destructor: the connection is dropped all the same.
  }
}

Result Connection::exec(std::string_view sql, const Params& params) {
  // Text values go to libpq as C strings, which end at the first NUL: the
  // server would see a shorter value than the caller gave (a login
  // "admin\0x" looking up "admin", a name stored cut). PostgreSQL text can't
  // hold NUL anyway, so such a value is refused before anything runs.
  if (sql.find('\0') != std::string_view::npos) throw DatabaseError(kTextoComNulo, "22021");
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) {
    if (!p.isNull() && p.text().find('\0') != std::string::npos) throw DatabaseError(kTextoComNulo, "22021");
    values.push_back(p.isNull() ? nullptr : p.text().c_str());
  }
  const std::string statement(sql);
  impl_->note("executar: " + statement);
  return impl_->guarded([&] {
    auto data = std::make_shared<ResultData>();
    if (impl_->work) {
      data->result = impl_->work->exec_params(statement, pqxx::prepare::make_dynamic_params(values));
    } else {
      data->result = impl_->execPrepared(statement, values);
    }
    return Result(std::move(data));
  });
}

void Connection::execScript(std::string_view script) {
  if (script.find('\0') != std::string_view::npos) throw DatabaseError(kTextoComNulo, "22021");
  const std::string text(script);
  impl_->note("script: " + text);
  impl_->guarded([&] {
    if (impl_->work) {
      impl_->work->exec(text);
    } else {
      pqxx::nontransaction tx(*impl_->conn);
      tx.exec(text);
    }
  });
}

void Connection::begin() {
  if (impl_->work) throw DatabaseError("Já existe uma transação aberta nesta conexão.");
  impl_->note("iniciar transação");
  impl_->guarded([&] { impl_->work = std::make_unique<pqxx::work>(*impl_->conn); });
}

void Connection::commit() {
  if (!impl_->work) throw DatabaseError("Não há transação aberta nesta conexão.");
  auto work = std::move(impl_->work);
  impl_->note("confirmar transação");
  impl_->guarded([&] { work->commit(); });
}

void Connection::rollback() {
  auto work = std::move(impl_->work);
  if (!work) return;
  impl_->note("desfazer transação");
  try {
    work->abort();
  } catch (...) {
    if (impl_->conn && !impl_->conn->is_open()) impl_->broken = true;
  }
}

bool Connection::inTransaction() const noexcept { return impl_->work != nullptr; }

bool Connection::isOpen() const noexcept { return impl_->conn && !impl_->broken && impl_->conn->is_open(); }

bool Connection::looksUsable() const noexcept {
  if (!isOpen() || impl_->work) return false;
  // An idle connection has nothing to read. Data waiting means the server
  // said goodbye (shutdown, terminated backend) or closed the socket.
  pollfd fd{};
  fd.fd = impl_->conn->sock();
  if (fd.fd < 0) return false;
  fd.events = POLLIN;
  const int n = ::poll(&fd, 1, 0);
  return n == 0;
}

const std::string& Connection::database() const noexcept { return impl_->database; }

std::size_t Connection::statementsPrepared() const noexcept { return impl_->preparedTotal; }

}  // namespace plat::db
