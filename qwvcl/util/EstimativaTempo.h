#pragma once
// The arithmetic behind the progress windows' three times (elapsed, estimated
// total, estimated remaining), kept apart from the labels that show them.
//
// Two rhythms: the library's windows refresh every half second and estimate
// at every refresh; the server's window changes its times once a second,
// estimates every three seconds once 1% is done, counts the remaining time
// down in between, and shares its start with every window of its rhythm in
// the process (the archive restore drives several in turn).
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

  enum class Ritmo {
    // Refresh when more than 500 ms have passed since the last one; every
    // refresh estimates from the whole seconds elapsed, a progress or
    // maximum not above 0 taken as 0.01; times as "hh:nn:ss".
    CadaMeioSegundo,
    // Refresh at each new whole second since the start; a new estimate when
    // more than 2 s passed since the last one and 1% is done; times as
    // "mm:ss". The start is the process's, shared by every estimator of
    // this rhythm.
    CadaSegundo,
  };

  // Timing counts from construction until the first iniciar (CadaSegundo:
  // from the first atualizar, unless a start is already shared).
  explicit EstimativaTempo(Relogio relogio = relogioMonotonico(), Ritmo ritmo = Ritmo::CadaMeioSegundo);

  // What a refresh changes. A time left empty keeps what it showed.
  struct Tempos {
    std::int64_t decorridoMs = 0;            // last refresh − start
    std::optional<std::int64_t> totalMs;     // estimated whole run, in whole seconds
    std::optional<std::int64_t> restanteMs;  // estimated end − last refresh, never negative
    bool novaEstimativa = false;             // a new estimate was made (not only a count-down)
  };

  // Restarts the times; the next atualizar always refreshes.
  void iniciar();

  // New times when the rhythm's interval has passed since the last refresh
  // (or this is the first after iniciar), otherwise nothing, so that a fast
  // loop does not spend its time painting. The estimate scales the whole
  // seconds elapsed by maximo / progresso.
  std::optional<Tempos> atualizar(int maximo, int progresso);

  // A time as this rhythm shows it.
  std::string formatar(std::int64_t ms) const;

  // "hh:nn:ss"; hours go past 23 rather than wrapping, so a long estimate
  // still reads right.
  static std::string formataTempo(std::int64_t ms);
  // "mm:ss" of the whole seconds, minutes not wrapped at 60 ("150:00").
  static std::string formataMinutos(std::int64_t ms);

  // Forgets the start the CadaSegundo estimators share (tests).
  static void esquecerInicioCompartilhado();

 private:
  std::optional<Tempos> atualizarCadaMeioSegundo(int maximo, int progresso);
  std::optional<Tempos> atualizarCadaSegundo(int maximo, int progresso);

  Relogio relogio_;
  Ritmo ritmo_;
  std::chrono::milliseconds inicio_;
  std::chrono::milliseconds ultimaAtualizacao_;
  bool primeira_ = false;
  // CadaSegundo: whole seconds at the last refresh and the last estimate.
  std::int64_t ultimoSegundo_ = 0;
  std::int64_t segundoEstimativa_ = 0;
  std::int64_t totalSegundos_ = 0;
  std::int64_t restanteSegundos_ = 0;
};
