#pragma once
// The times of the server's progress window (TEvolucaoBase1): elapsed,
// estimated total and estimated remaining, as "mm:ss" with the minutes not
// wrapped at 60 (150 minutes show as "150:00"). They change at most once a
// second; the estimate at most every 3 seconds and only after 1% of the
// work; between estimates the remaining time counts down.
//
// The moment timing started is one value for the whole process, shared by
// every progress window, as the archive restore drives several in turn.
// Main thread.

#include <cstdint>
#include <functional>
#include <string>

class TTemposEvolucao {
 public:
  // Whole seconds of calendar time; tests pass a fake clock.
  using Relogio = std::function<int64_t()>;
  static Relogio relogioSistema();

  explicit TTemposEvolucao(Relogio relogio = relogioSistema());

  // Start mode: the shared start moment := now, the labels emptied.
  void iniciar();
  // Update mode with the gauge's progress and maximum. Answers true when a
  // new estimate was made (the window then lets pending events run).
  bool atualizar(int progresso, int maximo);

  const std::string& decorrido() const { return fDecorrido; }
  const std::string& total() const { return fTotal; }
  const std::string& restante() const { return fRestante; }

  static std::string formatar(int64_t segundos);
  // Forgets the shared start moment (tests).
  static void esquecerInicio();

 private:
  Relogio fRelogio;
  int64_t fUltimaAtualizacao = 0;
  int64_t fUltimaEstimativa = 0;
  int64_t fTotalEstimado = 0;
  int64_t fRestanteEstimado = 0;
  bool fPrimeira = true;
  std::string fDecorrido, fTotal, fRestante;
};
