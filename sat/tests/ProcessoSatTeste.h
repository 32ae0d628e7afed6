#pragma once
// The ServicoSat program run by a test as a second process: a copy in a
// folder of the test's own, with its debug folder and its secrets file
// beside it, as installed.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/testing/TestDatabase.h"
#include "platform/process/ChildProcess.h"
#include "sat/tests/SatTeste.h"

class ProcessoSat {
 public:
  // Copies the program into `pasta` (created) with an empty debug folder and
  // a secrets file holding the test cluster's password and `segredos`
  // ("name=value" lines).
  explicit ProcessoSat(std::filesystem::path pasta, const std::string& segredos = {}) : pasta_(std::move(pasta)) {
    namespace fs = std::filesystem;
    fs::create_directories(pasta_ / "debug");
    fs::copy_file(VORN_SERVICO_SAT, pasta_ / "ServicoSat");
    const auto arquivo = pasta_ / "secrets.conf";
    std::ofstream(arquivo, std::ios::binary) << "postgres_password=" << plat::testdb::clusterSettings().password << "\n"
                                             << segredos;
    fs::permissions(arquivo, fs::perms::owner_read | fs::perms::owner_write);
  }

  void iniciar() {
    plat::SpawnOptions opcoes;
    opcoes.argv = {(pasta_ / "ServicoSat").string()};
    opcoes.workingDirectory = pasta_;
    opcoes.output = plat::ChildOutput::Capture;
    // The program finds its secrets beside itself, as installed.
    std::vector<std::string> ambiente;
    for (auto& v : plat::currentEnvironment())
      if (v.rfind("VORN_SECRETS_FILE=", 0) != 0) ambiente.push_back(v);
    plat::setEnvironmentValue(ambiente, "TZ", "America/Sao_Paulo");
    opcoes.environment = ambiente;
    processo_ = std::make_unique<plat::ChildProcess>(plat::ChildProcess::spawn(opcoes));
  }
  // Waits, with a limit, until the debug files hold `texto` or the program ends.
  bool aguardarDebug(const std::string& texto, std::chrono::seconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (debug().find(texto) != std::string::npos) return true;
      if (processo_->wait(std::chrono::milliseconds(100))) break;
    }
    return debug().find(texto) != std::string::npos;
  }
  std::string debug() const { return SatTeste::debug(pasta_); }
  plat::ChildProcess& processo() { return *processo_; }

 private:
  std::filesystem::path pasta_;
  std::unique_ptr<plat::ChildProcess> processo_;
};
