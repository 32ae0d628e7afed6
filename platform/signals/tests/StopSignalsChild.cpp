// The program the stop-signal tests send signals to: "stop_signals_child
// headless|qt". It blocks the signals first, as every main of ours does,
// prints "pronto" once it waits, and prints the number of the first signal
// it reads before it ends. Gives up after 30 s, so a test that dies leaves
// nothing running for long.

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <QCoreApplication>
#include <QTimer>

#include "platform/signals/StopSignalWatcher.h"
#include "platform/signals/StopSignals.h"
#include "platform/signals/ui/StopSignalNotifier.h"

namespace {

void pronto() {
  std::printf("pronto\n");
  std::fflush(stdout);
}

int semInterface(plat::StopSignals& sinais) {
  std::mutex m;
  std::condition_variable mudou;
  int recebido = 0;
  {
    plat::StopSignalWatcher vigia(sinais, [&](int s) {
      std::lock_guard trava(m);
      if (recebido == 0) recebido = s;
      mudou.notify_all();
    });
    pronto();
    std::unique_lock trava(m);
    mudou.wait_for(trava, std::chrono::seconds(30), [&] { return recebido != 0; });
  }
  return recebido;
}

int comQt(plat::StopSignals& sinais, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int recebido = 0;
  plat::ui::StopSignalNotifier aviso(sinais, [&](int s) {
    if (recebido == 0) recebido = s;
    QCoreApplication::quit();
  });
  QTimer::singleShot(0, [] { pronto(); });
  QTimer::singleShot(30000, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  return recebido;
}

}  // namespace

int main(int argc, char** argv) {
  plat::StopSignals sinais;
  if (sinais.fd() < 0) return 2;
  const bool qt = argc > 1 && std::strcmp(argv[1], "qt") == 0;
  const int recebido = qt ? comQt(sinais, argc, argv) : semInterface(sinais);
  std::printf("%d\n", recebido);
  return recebido != 0 ? 0 : 1;
}
