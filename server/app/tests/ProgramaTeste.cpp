/*
 * Builds a private copy of the server program in a folder of its own, runs it as a child process
 * and lets a test wait on its output or its end. The constructor lays out the folder and writes
 * conf.ini; settings, time zone and extra environment are changed after that and before the start,
 * since the environment is put together at each spawn. Starting fills processo, which the waiting
 * methods use without a check, so they come after iniciar.
 */
#include "server/app/tests/ProgramaTeste.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/db/testing/TestDatabase.h"

namespace teste {

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// socket is closed before the return, so the number is not reserved: another process may take it
// before the caller binds it.
int portaLivre(bool udp) {
  const int s = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// An empty t gives the program its own lock folder inside p; two objects given the same t compete
// for one lock. The folder must not hold an earlier copy, because copy_file throws when its target
// exists.
ProgramaTeste::ProgramaTeste(const std::filesystem::path& p, std::filesystem::path t, bool comCompanheiros)
    : pasta(p),
      travas(t.empty() ? p / "travas" : std::move(t)),
      portaHttp(portaLivre()),
      portaGuarda(portaLivre(true)) {
  namespace fs = std::filesystem;
  fs::create_directories(pasta);
  fs::copy_file(VORN_PROGRAMA, pasta / "DireruziVorn");
  for (const auto& e : fs::directory_iterator(VORN_PASTA_PROGRAMA)) {
    const auto nome = e.path().filename().string();
    // The name must be longer than the suffix: "abDefs" is copied, a bare "Defs" is not.
    if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, "Defs") == 0) fs::copy_file(e.path(), pasta / nome);
  }
  fs::copy(fs::path(VORN_PASTA_PROGRAMA) / "estruturas", pasta / "estruturas");
  if (comCompanheiros) {
    for (const char* nome : {"WebServiceVorn", "ServicoSat", "VornMonitor"})
      fs::copy_file(VORN_FAKE_CHILD, pasta / nome);
  }
  std::ofstream conf(pasta / "conf.ini", std::ios::binary);
  conf << "[VORN]\r\nPort=" << portaHttp << "\r\nPastaTravas=" << travas.string()
       << "\r\nEnderecoBroadcast=127.255.255.255\r\nPortaBroadcast=" << portaGuarda
       << "\r\nEnderecoEscuta=127.0.0.1\r\n";
}

// The text lands in whichever section the file ends in: [VORN] at first, [POSTGRES] once that
// header has been appended.
void ProgramaTeste::acrescentarConf(const std::string& texto) {
  std::ofstream(pasta / "conf.ini", std::ios::binary | std::ios::app) << texto;
}

void ProgramaTeste::usarBanco(const std::string& nomeBanco) {
  const auto s = plat::testdb::clusterSettings();
  acrescentarConf("[POSTGRES]\r\nServer=" + s.host + "\r\nPort=" + s.port + "\r\nUser=" + s.user +
                  "\r\nDatabase=" + nomeBanco + "\r\n");
  const auto segredos = pasta / "secrets.conf";
  std::ofstream(segredos, std::ios::binary) << "postgres_password=" << s.password << "\n";
  std::filesystem::permissions(segredos, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void ProgramaTeste::iniciar() { processo = iniciarOutraVez(); }

// Leaves processo alone, so a second child can run in the same folder beside the first; the caller
// owns the one returned.
std::unique_ptr<plat::ChildProcess> ProgramaTeste::iniciarOutraVez() const {
  plat::SpawnOptions opcoes;
  opcoes.argv = {(pasta / "DireruziVorn").string()};
  opcoes.workingDirectory = pasta;
  opcoes.output = plat::ChildOutput::Capture;
  std::vector<std::string> limpo;
  for (auto& v : plat::currentEnvironment()) {
    // A console without a session: no display and no runtime folder.
    if (v.rfind("VORN_SECRETS_FILE=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
      continue;
    limpo.push_back(v);
  }
  plat::setEnvironmentValue(limpo, "QT_QPA_PLATFORM", "offscreen");
  if (!fuso.empty()) {
    plat::setEnvironmentValue(limpo, "TZ", fuso);
  } else {
    std::erase_if(limpo, [](const std::string& v) { return v.rfind("TZ=", 0) == 0; });
  }
  // The office's locale: Qt hands it to the C library, decimal comma and all.
  plat::setEnvironmentValue(limpo, "LANG", "pt_BR.UTF-8");
  plat::setEnvironmentValue(limpo, "LC_ALL", "pt_BR.UTF-8");
  // Applied last, so an entry here overrides the values set above. Each needs its '=': "TMPDIR=/x"
  // splits into TMPDIR and /x.
  for (const std::string& v : ambiente) {
    const auto igual = v.find('=');
    plat::setEnvironmentValue(limpo, v.substr(0, igual), v.substr(igual + 1));
  }
  opcoes.environment = limpo;
  return std::make_unique<plat::ChildProcess>(plat::ChildProcess::spawn(opcoes));
}

bool ProgramaTeste::aguardar(const std::function<bool()>& condicao, std::chrono::seconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fim) {
    if (condicao()) return true;
    processo->wait(std::chrono::milliseconds(100));
  }
  // One last look, for a condition that came true during the final wait.
  return condicao();
}

// The child's end also stops the wait, so a program that died early does not use up the whole
// limit; the second search tells the two outcomes apart.
bool ProgramaTeste::aguardarSaida(const std::string& texto, std::chrono::seconds limite) {
  return aguardar([&] { return processo->output().find(texto) != std::string::npos || processo->ended(); }, limite) &&
         processo->output().find(texto) != std::string::npos;
}

bool ProgramaTeste::terminou(std::chrono::seconds limite) {
  return processo->wait(std::chrono::duration_cast<std::chrono::milliseconds>(limite));
}

std::string ProgramaTeste::saida() { return processo ? processo->output() : std::string(); }

}  // namespace teste
