// The stop signals reach a real program through a real kill, in both ways a
// program reads them: a headless program's thread and a Qt event loop.

#include <signal.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/process/ChildProcess.h"

using namespace std::chrono_literals;

namespace {

plat::ChildProcess iniciar(const std::string& modo) {
  plat::SpawnOptions opcoes;
  opcoes.argv = {VORN_STOP_SIGNALS_CHILD, modo};
  opcoes.output = plat::ChildOutput::Capture;
  return plat::ChildProcess::spawn(opcoes);
}

// Waits until the program has its signals blocked and waits for them.
bool aguardarPronto(plat::ChildProcess& filho) {
  for (int i = 0; i < 1200 && filho.output().find("pronto\n") == std::string::npos; ++i) {
    if (filho.wait(50ms)) return false;
  }
  return filho.output().find("pronto\n") != std::string::npos;
}

TEST(StopSignalsProc, EachStopSignalIsReadAndEndsTheProgramInOrder) {
  for (const std::string modo : {"headless", "qt"}) {
    for (int sinal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(modo + " " + std::to_string(sinal));
      auto filho = iniciar(modo);
      ASSERT_TRUE(aguardarPronto(filho)) << filho.output();
      // To the process, not to a thread: any of its threads could take it.
      ASSERT_EQ(::kill(filho.pid(), sinal), 0);
      ASSERT_TRUE(filho.wait(30s));
      EXPECT_EQ(filho.signal(), 0) << "ended by the signal instead of reading it";
      EXPECT_EQ(filho.exitCode(), 0);
      EXPECT_EQ(filho.output(), "pronto\n" + std::to_string(sinal) + "\n");
    }
  }
}

}  // namespace
