#include "platform/db/testing/TestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/db/Connection.h"

// Same entry as tests/lsan.supp, so a bare ctest (without test.sh's
// LSAN_OPTIONS) judges database tests alike: libpqxx 6.4 drops the PGresult of
// a statement sent on a connection the server has just closed.
extern "C" const char* __lsan_default_suppressions() { return "leak:pqxx::connection_base::exec_params\n"; }

namespace plat::testdb {

namespace {

// "<pid>-<start time>" of a process, and its parent's pid; empty when it is
// gone. The start time tells a process from a later one with the same pid.
struct ProcessName {
  std::string name;
  pid_t parent = 0;
};

ProcessName processName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  // The command name, in parentheses, may hold spaces: count after it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // Fields 4 (parent) and 22 (start time) of the line, here 1 and 19.
  if (fields.size() < 20) return {};
  ProcessName out;
  out.name = std::to_string(pid) + "-" + fields[19];
  out.parent = static_cast<pid_t>(std::stol(fields[1]));
  return out;
}

// VORN_TEST_PG holds one state folder per ctest run (run-<pid>-<start>, see
// scripts/pg-test-fixture.sh); ours is the one of our nearest ancestor, which
// is the ctest that started the test. A folder with connection.conf of its
// own is used as it is (the fixture's template program, a cluster set up by
// hand).
std::string findStateFolder() {
  const char* dir = std::getenv("VORN_TEST_PG");
  if (dir == nullptr || *dir == '\0') {
    throw plat::Exception("VORN_TEST_PG não definido: rode os testes de banco pelo ctest (fixture pg).");
  }
  const std::string root = dir;
  if (::access((root + "/connection.conf").c_str(), R_OK) == 0) return root;
  for (pid_t pid = ::getppid(); pid > 1;) {
    const auto p = processName(pid);
    if (p.name.empty()) break;
    const std::string folder = root + "/run-" + p.name;
    if (::access((folder + "/connection.conf").c_str(), R_OK) == 0) return folder;
    pid = p.parent;
  }
  throw plat::Exception("Nenhum cluster de teste desta execução do ctest em " + root +
                        ": rode os testes de banco pelo ctest (fixture pg).");
}

std::string stateFolder() {
  static const std::string folder = findStateFolder();
  return folder;
}

std::map<std::string, std::string> readPairs(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw plat::Exception("Arquivo da fixture de banco não encontrado: " + file);
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[trim(line.substr(0, eq))] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace

plat::db::ConnectionSettings clusterSettings() {
  const auto folder = stateFolder();
  auto conn = readPairs(folder + "/connection.conf");
  auto secrets = readPairs(folder + "/secrets.conf");
  plat::db::ConnectionSettings s;
  s.host = conn["host"];
  s.port = conn["port"];
  s.user = conn["user"];
  s.password = secrets["postgres_password"];
  s.database = "postgres";
  s.applicationName = "vorn-tests";
  return s;
}

std::string templateName() {
  auto conn = readPairs(stateFolder() + "/connection.conf");
  return conn["template"];
}

std::string pgLocalScript() {
  auto conn = readPairs(stateFolder() + "/connection.conf");
  return conn["pg_local"];
}

std::string uniqueDatabaseName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
         strprintf("%08x", static_cast<unsigned>(rd()));
}

TestDatabase::TestDatabase() : TestDatabase(templateName()) {}

TestDatabase::TestDatabase(const std::string& fromTemplate) : name_(uniqueDatabaseName()) {
  plat::db::Connection admin(clusterSettings());
  // Names are ours (letters, digits, _), so they can stand in the text.
  admin.exec("CREATE DATABASE " + name_ + " TEMPLATE " + fromTemplate);
}

TestDatabase::~TestDatabase() {
  try {
    plat::db::Connection admin(clusterSettings());
    admin.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {
    // In a destructor: a database left behind goes with the test cluster.
  }
}

plat::db::ConnectionSettings TestDatabase::settings() const {
  auto s = clusterSettings();
  s.database = name_;
  return s;
}

}  // namespace plat::testdb
