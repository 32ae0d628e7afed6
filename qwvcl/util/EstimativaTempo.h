#pragma once
// The arithmetic behind the progress windows' three times (elapsed, estimated
// total, estimated remaining), kept apart from the labels that show them.
//
// Instants come from a monotonic clock, so a run that crosses midnight or a
// change of the wall clock does not break the estimate; tests inject a clock.
// Not thread-safe: one window, one thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class EstimativaTempo {
 public:
  using Relogio = std::function<std::chrono::milliseconds()>;

  // The steady clock of the process.
  static Relogio relogioMonotonico();

  // Timing counts from construction until the first iniciar().
  explicit EstimativaTempo(Relogio relogio = relogioMonotonico());

  struct Tempos {
    std::int64_t decorridoMs = 0;  // last refresh − start
    std::int64_t totalMs = 0;      // estimated whole run, in whole seconds
    std::int64_t restanteMs = 0;   // estimated end − last refresh, never negative
  };

  // Restarts the times; the next atualizar always refreshes.
  void iniciar();

  // New times when more than 500 ms have passed since the last refresh (or
  // this is the first after iniciar), otherwise nothing, so that a fast loop
  // does not spend its time painting. The estimate scales the whole seconds
  // elapsed by maximo / progresso, either taken as 0.01 when not above 0.
  std::optional<Tempos> atualizar(int maximo, int progresso);

  // "hh:nn:ss"; hours go past 23 rather than wrapping, so a long estimate
  // still reads right.
  static std::string formataTempo(std::int64_t ms);

 private:
  Relogio relogio_;
  std::chrono::milliseconds inicio_;
  std::chrono::milliseconds ultimaAtualizacao_;
  bool primeira_ = false;
};
