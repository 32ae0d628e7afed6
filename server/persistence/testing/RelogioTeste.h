#pragma once
// A clock whose time passes only in sleep, at once: a test lets minutes of a
// task's waits pass in milliseconds. Events scheduled at a moment of that
// time run inside the sleep that reaches it; `aoDormir` runs after every
// sleep (a stand-in monitor, for instance), `aoLer` before every reading.
// `adiantamento` moves the machine's clock (now) without the time that
// passes (monotonic): a clock set ahead while the program runs.

#include <chrono>
#include <functional>
#include <map>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"

class RelogioTeste : public plat::Clock {
 public:
  explicit RelogioTeste(plat::TDateTime inicio = plat::now()) : inicio_(inicio) {}

  plat::TDateTime now() override {
    if (aoLer) aoLer();
    return inicio_ + adiantamento + static_cast<double>(decorrido.count()) / 86400000.0;
  }
  std::chrono::milliseconds monotonic() override { return decorrido; }
  void sleep(std::chrono::milliseconds duracao) override {
    if (duracao.count() <= 0) return;
    decorrido += duracao;
    while (!eventos_.empty() && eventos_.begin()->first <= decorrido) {
      auto evento = std::move(eventos_.begin()->second);
      eventos_.erase(eventos_.begin());
      evento();
    }
    if (aoDormir) aoDormir();
  }

  void em(std::chrono::milliseconds quando, std::function<void()> evento) {
    eventos_.emplace(quando, std::move(evento));
  }

  std::chrono::milliseconds decorrido{0};
  // Days the machine's clock was set ahead (negative: back) since the start.
  double adiantamento = 0;
  std::function<void()> aoDormir;
  // Runs at every reading of the time: a change of the world at a moment the
  // task only looks at the clock.
  std::function<void()> aoLer;

 private:
  plat::TDateTime inicio_;
  std::multimap<std::chrono::milliseconds, std::function<void()>> eventos_;
};
