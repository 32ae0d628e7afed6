// A second program on the same table for the write-path tests: it reads one
// command a line from stdin and answers one line ("ok", a number, or
// "erro <message>").
//   pasta <folder>         the company folder
//   bloquear <n>           opens the table and locks record n (n-th in view)
//   liberar                unlocks it and closes the table
//   incluir <n> <base>     n inserts in controls mode, Nome "P<base+i>", Numero base+i
//   excluir <n>            deletes the n-th record of the view (controls mode)
//   substituir <outra> <n> <base>
//                          builds the table anew in folder <outra> with n
//                          inserts as "incluir" does, then renames each of
//                          its files over the same name in the company
//                          folder, the data file last
//   ciclo <tipo> <semente> <ms> <log>
//                          inserts, edits (new Nome and Numero) or deletes
//                          ("incluir", "editar", "excluir", "misto") without
//                          end, and kills itself with SIGKILL after <ms>.
//                          Each step appends "- i <n>", "- e <old> <new>" or
//                          "- x <n>" to <log> before it starts and "+" once
//                          its post returned; it never answers.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "platform/files/Retry.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"

namespace {
// Waits of the file opens: the first ones of a wait pass quickly, with some
// jitter so that two of these programs do not keep meeting at the same
// moment; a wait that goes on (the other program descheduled while it holds
// the file, on a loaded machine) gets the engine's own pauses, so the engine's
// full patience applies and the outcome never hangs on how fast the machine
// is. Pauses asked less than 100 ms apart belong to one wait.
void esperaCurta(int ms) {
  static thread_local std::minstd_rand gerador(static_cast<unsigned>(getpid()));
  static thread_local int seguidas = 0;
  static thread_local std::chrono::steady_clock::time_point ultima;
  const auto agora = std::chrono::steady_clock::now();
  seguidas = agora - ultima < std::chrono::milliseconds(100) ? seguidas + 1 : 0;
  if (seguidas >= 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    const int limite = ms < 20 ? ms : 20;
    ::usleep(static_cast<useconds_t>(limite * 500 + static_cast<int>(gerador() % 5000)));
  }
  ultima = std::chrono::steady_clock::now();
}

void posicionar(QWDataSource& ds, int n) {
  ds.First();
  for (int i = 0; i < n; ++i) ds.Next();
}

// Inserts people base .. base + n - 1, each as P<number>.
void incluirPessoas(QWDataSource& ds, int n, int base) {
  for (int i = 0; i < n; ++i) {
    ds.Insert();
    ds.SV("Nome", "P" + std::to_string(base + i));
    ds.SV("Numero", base + i);
    ds.Post();
  }
}

void anotar(int log, const std::string& linha) {
  const std::string l = linha + "\n";
  if (::write(log, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
}

[[noreturn]] void ciclo(QWTable& tabela, const std::string& tipo, unsigned semente, int ms,
                        const std::string& nomeLog) {
  const int log = ::open(nomeLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) std::abort();
  std::thread([ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(::getpid(), SIGKILL);
  }).detach();
  std::minstd_rand g(semente);
  int proximo = static_cast<int>(semente) * 100000;
  QWDataSource ds("DSCiclo");
  ds.SetTabela(&tabela);
  ds.Open(false);
  for (;;) {
    const int n = ds.CountReg();
    char op = tipo == "misto" ? "iex"[g() % 3] : tipo[0];
    if (n < 20) op = 'i';
    if (op == 'i') {
      const int b = ++proximo;
      anotar(log, "- i " + std::to_string(b));
      ds.Insert();
      ds.SV("Nome", "N" + std::to_string(b));
      ds.SV("Numero", b);
      ds.Post();
    } else {
      posicionar(ds, static_cast<int>(g() % static_cast<unsigned>(n)));
      const auto a = ds.GV("Numero").inteiro();
      if (op == 'e') {
        const int b = ++proximo;
        anotar(log, "- e " + std::to_string(a) + " " + std::to_string(b));
        ds.Edit();
        ds.SV("Nome", "N" + std::to_string(b));
        ds.SV("Numero", b);
        ds.Post();
      } else {
        anotar(log, "- x " + std::to_string(a));
        if (!ds.Delete(false)) std::abort();
      }
    }
    anotar(log, "+");
  }
}
}  // namespace

int main() {
  plat::setSleepFunction(esperaCurta);
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  QWTable tabela("TBCliente");
  edicaoteste::montarCliente(tabela, false);
  std::unique_ptr<QWDataSource> travado;
  std::string linha;
  while (std::getline(std::cin, linha)) {
    std::istringstream in(linha);
    std::string comando;
    in >> comando;
    try {
      if (comando == "pasta") {
        std::string pasta;
        in >> pasta;
        vg.DiretorioSecundario = pasta;
      } else if (comando == "bloquear") {
        int n = 0;
        in >> n;
        travado = std::make_unique<QWDataSource>("DSTrava");
        travado->SetTabela(&tabela);
        travado->Open(true);
        posicionar(*travado, n);
        travado->BloqRegistro();
      } else if (comando == "liberar") {
        travado->UnBloqRegistro();
        travado->Close();
        travado.reset();
      } else if (comando == "incluir") {
        int n = 0, base = 0;
        in >> n >> base;
        QWDataSource ds("DSInclui");
        ds.SetTabela(&tabela);
        ds.SetControles(true);
        ds.Open(false);
        incluirPessoas(ds, n, base);
        ds.Close();
      } else if (comando == "excluir") {
        int n = 0;
        in >> n;
        QWDataSource ds("DSExclui");
        ds.SetTabela(&tabela);
        ds.SetControles(true);
        ds.Open(false);
        posicionar(ds, n);
        if (!ds.Delete(false)) throw std::runtime_error("nada exclu\u00eddo");
        ds.Close();
      } else if (comando == "substituir") {
        std::string outra;
        int n = 0, base = 0;
        in >> outra >> n >> base;
        const std::string pasta = vg.DiretorioSecundario;
        vg.DiretorioSecundario = outra;
        {
          QWDataSource ds("DSNova");
          ds.SetTabela(&tabela);
          ds.Open(false);
          incluirPessoas(ds, n, base);
          ds.Close();
        }
        vg.DiretorioSecundario = pasta;
        for (const char* extensao : {".Q01", ".Q02", ".QE", ".QD"}) {
          const std::string de = outra + "CLIENTE" + extensao;
          if (::access(de.c_str(), F_OK) != 0) continue;
          if (std::rename(de.c_str(), (pasta + "CLIENTE" + extensao).c_str()) != 0)
            throw std::runtime_error("rename " + de);
        }
      } else if (comando == "ciclo") {
        std::string tipo, log;
        unsigned semente = 0;
        int ms = 0;
        in >> tipo >> semente >> ms >> log;
        ciclo(tabela, tipo, semente, ms, log);
      } else {
        throw std::runtime_error("comando desconhecido");
      }
      std::cout << "ok" << std::endl;
    } catch (const std::exception& e) {
      std::string m = e.what();
      for (char& c : m)
        if (c == '\n' || c == '\r') c = ' ';
      std::cout << "erro " << m << std::endl;
    }
  }
  return 0;
}
