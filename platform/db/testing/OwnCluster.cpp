/*
 * Runs a PostgreSQL server of its own for tests, driven by a shell script, and deletes its folders
 * on destruction. The constructor starts the server, reads host, port and role from the script's
 * output and the password from the secrets file. The other methods build their shell commands from
 * those settings.
 */
#include "platform/db/testing/OwnCluster.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/db/testing/TestDatabase.h"

namespace plat::testdb {

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error(command + " failed to start");
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  const int status = ::pclose(p);
  // Only standard output is captured, so commands that want their error text in this exception
  // redirect it with 2>&1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command + " failed:\n" + out);
  return out;
}

std::string value(const std::string& out, const std::string& key) {
  const auto pos = out.find(key + "=");
  if (pos == std::string::npos) return {};
  const auto end = out.find('\n', pos);
  // From "port=5433" and a line end, this skips the key and the equals sign and takes 9 - 0 - 4 -
  // 1 = 4 characters.
  return out.substr(pos + key.size() + 1, end - pos - key.size() - 1);
}

}  // namespace

OwnCluster::OwnCluster() {
  script_ = pgLocalScript();
  dir_ = "/tmp/" + uniqueDatabaseName("vpg");
  // A writable array, because mkdtemp replaces the X characters in place.
  char modelo[] = "/tmp/vsecXXXXXX";
  if (::mkdtemp(modelo) == nullptr) throw std::runtime_error("mkdtemp failed");
  secretsDir_ = modelo;
  secrets_ = secretsDir_ + "/secrets.conf";
  const auto out = run(script_ + " start --test --dir " + dir_ + " --secrets " + secrets_);
  settings_.host = value(out, "host");
  settings_.port = value(out, "port");
  settings_.user = value(out, "role");
  settings_.database = "postgres";
  std::ifstream in(secrets_);
  std::string line;
  while (std::getline(in, line)) {
    // 18 is the length of "postgres_password=", which must stand at the start of the line.
    if (line.rfind("postgres_password=", 0) == 0) settings_.password = line.substr(18);
  }
}

OwnCluster::~OwnCluster() {
  try {
    run(script_ + " stop --mode immediate --dir " + dir_);
  } catch (...) {
    // In a destructor: a cluster that will not stop goes with its folder below.
  }
  // The error_code overloads report failure without throwing, as a destructor needs.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  std::filesystem::remove_all(secretsDir_, ec);
}

void OwnCluster::copyDatabase(const plat::db::ConnectionSettings& source, const std::string& database) {
  // Passwords and names go through the shell: tests only, our own values.
  const std::string bin = "/usr/lib/postgresql/15/bin/";
  const std::string destination = " -h " + settings_.host + " -p " + settings_.port + " -U " + settings_.user;
  // The database must exist first, since pg_dump without --create writes no statement to create
  // it.
  run("PGPASSWORD='" + settings_.password + "' " + bin + "createdb" + destination + " " + database + " 2>&1");
  // ON_ERROR_STOP makes psql exit with an error at the first failing statement, which run then
  // notices. The order of its redirections sends errors to the pipe and drops normal output.
  run("PGPASSWORD='" + source.password + "' " + bin + "pg_dump --no-owner --no-privileges -h " + source.host + " -p " +
      source.port + " -U " + source.user + " " + source.database + " | PGPASSWORD='" + settings_.password + "' " + bin +
      "psql -q -v ON_ERROR_STOP=1" + destination + " -d " + database + " 2>&1 >/dev/null");
}

void OwnCluster::stopHard() { run(script_ + " stop --mode immediate --dir " + dir_); }

void OwnCluster::stop() { run(script_ + " stop --mode fast --dir " + dir_); }

void OwnCluster::start() {
  // Reuses the port, folder and secrets of the first start, so settings_ stays valid for
  // reconnecting.
  run(script_ + " start --test --port " + settings_.port + " --dir " + dir_ + " --secrets " + secrets_);
}

}  // namespace plat::testdb
