/*
 * Sets up the process's access to PostgreSQL: settings and start command from conf.ini, the
 * "pg_qw" pool definition, the wait for the server and the debug file. The constructor loads what
 * it can and stays silent on a bad conf.ini; carregarParametrosConexao opens the file again and
 * throws the user's message. verificarServicoPostgres pings with the settings held by fBancoDados
 * and takes no connection from the pool. The destructor withdraws "pg_qw" before the debug file
 * goes.
 */
#include "server/persistence/TDMRecursosDB.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/db/Ping.h"
#include "platform/db/Pool.h"
#include "platform/ini/IniFile.h"
#include "server/persistence/TDebug.h"

extern char** environ;

TDMRecursosDB* DMRecursosDB = nullptr;

namespace {

// The scheduler's runs and the message service, beside one connection per
// HTTP thread (the pool's default of 48 is the 40 default threads plus these).
constexpr int kConexoesAlemDoHttp = 8;

std::string nomeDoPrograma() { return plat::programFile().stem().string(); }

// Runs the start command and waits for it; its exit status (-1: not started).
int executar(const std::vector<std::string>& comando) {
  // The pointers borrow the words of `comando`, and the null ends the list as the call requires.
  // `comando` must hold at least one word, since argv[0] names the program.
  std::vector<char*> argv;
  for (const auto& a : comando) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t vazio;
  sigemptyset(&vazio);
  // A spawned process inherits the signals its parent thread blocks. The empty mask lets the
  // command, and a server it starts, receive them again.
  posix_spawnattr_setsigmask(&attr, &vazio);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // Gives the error number as its result instead of setting errno, and looks the program up in
  // PATH.
  const int erro = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (erro != 0) return -1;
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  // A command ended by a signal has no exit status and gives -1 too.
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// The trace of "depurar": one file for every connection of the process.
class Rastro {
 public:
  explicit Rastro(std::filesystem::path arquivo) : fArquivo(std::move(arquivo)) {}
  void operator()(const std::string& texto) {
    // The line is put together before the lock is taken, so threads wait for each other only while
    // writing.
    std::ostringstream linha;
    linha << plat::formatDateTime("hh:nn:ss.zzz", plat::now()) << " " << std::this_thread::get_id() << " " << texto
          << "\r\n";
    std::lock_guard lock(fMutex);
    std::ofstream out(fArquivo, std::ios::app | std::ios::binary);
    out << linha.str();
  }

 private:
  std::filesystem::path fArquivo;
  std::mutex fMutex;
};

}  // namespace

TDMRecursosDB::TDMRecursosDB(std::filesystem::path pastaExecutavel, std::vector<std::string> argumentos)
    : fPasta(pastaExecutavel.empty() ? plat::programFolder() : std::move(pastaExecutavel)),
      fArgumentos(std::move(argumentos)),
      fBancoDados(std::make_unique<TBancoDados>()),
      fPausa([] { std::this_thread::sleep_for(std::chrono::seconds(1)); }) {
  const auto conf = fPasta / "conf.ini";
  std::error_code ec;
  if (std::filesystem::exists(conf, ec)) {
    try {
      fBancoDados->carregarConfiguracao(conf);
      plat::IniFile ini(conf);
      // Two blanks in a row give an empty word, which is skipped. There is no quoting: a path with
      // a blank in it becomes two words.
      for (auto& palavra : plat::split(plat::trim(ini.readString("POSTGRES", "ComandoIniciar", "")), ' ')) {
        if (!palavra.empty()) fComandoIniciar.push_back(palavra);
      }
    } catch (...) {
      // conf.ini problems are reported by carregarParametrosConexao.
    }
  }
  // A Debug that already exists is kept; fDebug then stays empty, which tells the destructor not
  // to clear a trace it doesn't own.
  if (Debug == nullptr) {
    fDebug = std::make_unique<TDebug>(fPasta, nomeDoPrograma());
    Debug = fDebug.get();
  }
}

TDMRecursosDB::~TDMRecursosDB() {
  plat::db::undefine("pg_qw");
  if (fDebug) Debug = nullptr;
  fDebug.reset();
}

void TDMRecursosDB::carregarParametrosConexao() {
  const auto conf = fPasta / "conf.ini";
  std::error_code ec;
  if (!std::filesystem::exists(conf, ec)) {
    throw plat::Exception(
        "Arquivos necessários para o funcionamento do Voduzedo estão faltando.\nPor favor reinstale o servidor.");
  }
  plat::IniFile ini(conf);
  // The password never lives in conf.ini: a value left there is wiped.
  ini.writeString("POSTGRES", "Password", "");
  fPorta = plat::trim(ini.readString("POSTGRES", "Port", ""));
  if (fPorta.empty()) {
    throw plat::Exception("Problemas na conexão com o banco de dados.\nPor favor reinstale o servidor.");
  }
  auto parametros = fBancoDados->parametros({}, fPorta);
  parametros.applicationName = "vorn";
  if (!fArgumentos.empty() && fArgumentos[0] == "depurar") {
    // Rastro holds a mutex and can't be copied; through the shared pointer, copies of the callback
    // write under one lock.
    parametros.trace = [rastro = std::make_shared<Rastro>(fPasta / "trace.txt")](const std::string& texto) {
      (*rastro)(texto);
    };
  }
  // Enough connections for every HTTP thread and the scheduler's runs at
  // once; a call beyond them waits for one to come free.
  plat::db::PoolLimits limites;
  const int threadsHttp = ini.readInteger("VORN", "ThreadsHttp", 0);
  // ThreadsHttp = 100 gives 108 connections; 0 or no entry keeps the pool's own default.
  // MaximoConexoes, when above 0, replaces either.
  const int padrao = threadsHttp > 0 ? threadsHttp + kConexoesAlemDoHttp : static_cast<int32_t>(limites.maxOpen);
  const int maximo = ini.readInteger("POSTGRES", "MaximoConexoes", padrao);
  if (maximo > 0) limites.maxOpen = limites.maxIdle = static_cast<std::size_t>(maximo);
  plat::db::define("pg_qw", std::move(parametros), limites);
}

bool TDMRecursosDB::verificarServicoPostgres(std::string& status) {
  status.clear();
  const auto parametros = fBancoDados->parametros();
  bool iniciou = false;
  for (int tentativa = 0; tentativa < 60; ++tentativa) {
    const auto resposta = plat::db::ping(parametros);
    if (resposta == plat::db::PingResult::Ok) {
      status = "Serviço rodando normalmente.";
      return true;
    }
    // Waiting can't help here, so the remaining tries are given up.
    if (resposta == plat::db::PingResult::NoAttempt) {
      status = "Serviço não encontrado.";
      return false;
    }
    if (!fComandoIniciar.empty() && !iniciou) {
      // Set before the command runs, so a command that fails isn't run again; the loop goes on
      // pinging either way.
      iniciou = true;
      const int codigo = executar(fComandoIniciar);
      if (codigo != 0) status = "Erro iniciando serviço: " + std::to_string(codigo);
    }
    fPausa();
  }
  status = "Serviço encontrado, mas não está em execução.";
  return false;
}
