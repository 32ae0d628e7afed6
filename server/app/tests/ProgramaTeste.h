#pragma once
// A copy of the server program in a folder of the test's own, with its
// definition files, stand-ins for its companion programs, a conf.ini on
// loopback with free ports and a lock folder of its own, started as a child
// process whose output the test reads.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace teste {

// A port free right now (TCP or UDP).
int portaLivre(bool udp = false);

struct ProgramaTeste {
  // `travas`: the lock folder (two programs share one to meet each other).
  explicit ProgramaTeste(const std::filesystem::path& pasta, std::filesystem::path travas = {},
                         bool comCompanheiros = true);

  // Adds lines to conf.ini (sections and keys).
  void acrescentarConf(const std::string& texto);
  // Database settings of a test database; its password goes to the secrets
  // file beside the program.
  void usarBanco(const std::string& nomeBanco);

  void iniciar();
  // Another start of the same program in the same folder, as a second
  // ./run.sh would make; its output is captured like the first one's.
  std::unique_ptr<plat::ChildProcess> iniciarOutraVez() const;
  // Waits until the output holds `texto`, or the program ends, or the limit.
  bool aguardarSaida(const std::string& texto, std::chrono::seconds limite);
  bool aguardar(const std::function<bool()>& condicao, std::chrono::seconds limite);
  bool terminou(std::chrono::seconds limite);
  std::string saida();

  std::filesystem::path pasta;
  std::filesystem::path travas;
  // "NAME=value" entries the program's environment takes over ours.
  std::vector<std::string> ambiente;
  int portaHttp;
  int portaGuarda;
  std::unique_ptr<plat::ChildProcess> processo;
  // TZ of the started program; empty starts it without TZ, as a program
  // started outside run.sh is.
  std::string fuso = "America/Sao_Paulo";
};

}  // namespace teste
