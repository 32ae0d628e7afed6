// scripts/pg-local.sh with an installation's conf.ini: the configured port is
// taken, so another one is used and written back, the file's other lines and
// line ends untouched.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns its exit code, or -1 when it can't be started or a signal ended
// it. Only standard output is collected; errors go where the test's own errors go.
int run(const std::string& command, std::string* out = nullptr) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buffer[256];
  // The output is read to its end even when no one asked for it, since closing the pipe early
  // could kill the command with SIGPIPE and lose its exit code.
  while (std::fgets(buffer, sizeof buffer, p)) {
    if (out) *out += buffer;
  }
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& file) { return vorn_test::readText(file); }

// Listens on a free loopback port until destroyed.
class Occupied {
 public:
  Occupied() {
    // Close-on-exec keeps the script, and the server it starts, from inheriting the socket and
    // holding the port after this object has closed it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero in this address, which lets the kernel choose a free one; getsockname
    // then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Occupied() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace

TEST(PgLocalDb, ATakenPortIsReplacedAndWrittenBackToConf) {
  const std::string script = plat::testdb::pgLocalScript();
  const std::string dir = "/tmp/" + plat::testdb::uniqueDatabaseName("vpl");
  const vorn_test::TempDir tmp("pgconf");
  const fs::path work = tmp.path();
  // Lives until the test ends, so the configured port is taken during every script call below.
  Occupied taken;
  const fs::path conf = work / "conf.ini";
  // Port appears in two sections and the lines end in CRLF: only the one under [POSTGRES] may
  // change, and the comparison of the whole file further down shows it.
  std::ofstream(conf, std::ios::binary) << "[VORN]\r\nPort=8080\r\n[POSTGRES]\r\nPort=" << taken.port()
                                        << "\r\n; comment\r\n";
  const std::string args =
      " --test --dir " + dir + " --conf " + conf.string() + " --secrets " + (work / "s.conf").string();

  std::string out;
  ASSERT_EQ(run(script + " start" + args, &out), 0) << out;
  const auto pos = out.find("port=");
  // The port is what stands between "port=", five characters long, and the end of that line.
  const std::string port = out.substr(pos + 5, out.find('\n', pos) - pos - 5);
  EXPECT_NE(port, std::to_string(taken.port()));
  EXPECT_EQ(slurp(conf), "[VORN]\r\nPort=8080\r\n[POSTGRES]\r\nPort=" + port + "\r\n; comment\r\n");

  std::string status;
  EXPECT_EQ(run(script + " status --dir " + dir, &status), 0);
  EXPECT_NE(status.find("running port=" + port), std::string::npos) << status;

  // The server's role logs in with its password over TCP and is no superuser.
  plat::db::ConnectionSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  s.user = "vorn";
  s.database = "postgres";
  const auto secrets = slurp(work / "s.conf");
  // Takes the 16 characters after the first equals sign, which leaves the line end out. This
  // relies on the password being the first entry of the file.
  s.password = secrets.substr(secrets.find('=') + 1, 16);
  {
    plat::db::Connection c(s);
    auto r = c.exec("SELECT rolsuper, rolcreatedb FROM pg_roles WHERE rolname = current_user");
    EXPECT_FALSE(r[0]["rolsuper"].asBool());
    EXPECT_TRUE(r[0]["rolcreatedb"].asBool());
  }
  // Without this check the login above would prove little: a server that trusts local connections
  // accepts any password.
  s.password = "errada";
  EXPECT_THROW(plat::db::Connection{s}, std::exception);

  EXPECT_EQ(run(script + " stop --dir " + dir), 0);
  // A stopped cluster makes status exit with 3, where a running one gave 0.
  EXPECT_EQ(run(script + " status --dir " + dir + " >/dev/null"), 3);
  fs::remove_all(dir);
}

// A start without the secrets file (the database started alone, by hand)
// leaves the role's password as the server knows it, whether the cluster was
// stopped or still running.
TEST(PgLocalDb, AStartWithoutTheSecretsFileKeepsTheRolesPassword) {
  // The variable is removed for each script call, so a path set in the test's environment can't
  // stand in for the --secrets option left out below.
  const std::string script = "env -u VORN_SECRETS_FILE " + plat::testdb::pgLocalScript();
  const std::string dir = "/tmp/" + plat::testdb::uniqueDatabaseName("vpl");
  const vorn_test::TempDir tmp("pgsenha");
  const fs::path segredos = tmp.path() / "s.conf";
  std::string out;
  ASSERT_EQ(run(script + " start --test --dir " + dir + " --secrets " + segredos.string(), &out), 0) << out;
  const auto pos = out.find("port=");
  plat::db::ConnectionSettings s;
  s.host = "127.0.0.1";
  s.port = out.substr(pos + 5, out.find('\n', pos) - pos - 5);
  s.user = "vorn";
  s.database = "postgres";
  const auto texto = slurp(segredos);
  s.password = texto.substr(texto.find('=') + 1, 16);

  // The first round starts a cluster that is already running, the second one that has just been
  // stopped. Both name the port, so the settings in s keep reaching the same server.
  for (const bool pararAntes : {false, true}) {
    if (pararAntes) {
      ASSERT_EQ(run(script + " stop --dir " + dir), 0);
    }
    std::string de_novo;
    ASSERT_EQ(run(script + " start --test --dir " + dir + " --port " + s.port, &de_novo), 0) << de_novo;
    EXPECT_NO_THROW(plat::db::Connection{s}) << (pararAntes ? "after a stop" : "while running");
  }
  // The later starts must leave the file of the first one as it was, too.
  EXPECT_EQ(slurp(segredos), texto);
  EXPECT_EQ(run(script + " stop --dir " + dir), 0);
  fs::remove_all(dir);
}
