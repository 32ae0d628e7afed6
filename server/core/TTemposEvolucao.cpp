/*
 * Turns a progress count into elapsed, total and remaining time texts. Each instance keeps its own
 * labels and pacing, while inicioProcesso, the start moment, is shared by all instances and
 * atomic. iniciar sets that moment and clears the instance; atualizar then measures from it and
 * rewrites the labels that are due.
 */
#include "server/core/TTemposEvolucao.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "platform/base/Strings.h"

namespace {
// 0: not set. Calendar seconds are never 0 in practice.
std::atomic<int64_t> inicioProcesso{0};
}  // namespace

TTemposEvolucao::Relogio TTemposEvolucao::relogioSistema() {
  return [] { return static_cast<int64_t>(std::time(nullptr)); };
}

TTemposEvolucao::TTemposEvolucao(Relogio relogio) : fRelogio(std::move(relogio)) {}

void TTemposEvolucao::esquecerInicio() { inicioProcesso = 0; }

std::string TTemposEvolucao::formatar(int64_t segundos) {
  return plat::strprintf("%02lld:%02lld", static_cast<long long>(segundos / 60), static_cast<long long>(segundos % 60));
}

void TTemposEvolucao::iniciar() {
  inicioProcesso = fRelogio();
  fDecorrido.clear();
  fTotal.clear();
  fRestante.clear();
  fUltimaAtualizacao = 0;
  fUltimaEstimativa = 0;
  // Zero also keeps atualizar out of its countdown branch, so the old fTotalEstimado, which is not
  // reset, goes unread until a new estimate.
  fRestanteEstimado = 0;
  fPrimeira = true;
}

bool TTemposEvolucao::atualizar(int progresso, int maximo) {
  const int64_t agora = fRelogio();
  int64_t esperado = 0;
  // Takes effect only while the start is still 0: an update without iniciar starts the timing
  // here, and a start already set stays.
  inicioProcesso.compare_exchange_strong(esperado, agora);
  const int64_t decorrido = agora - inicioProcesso.load();
  if (decorrido <= fUltimaAtualizacao && !fPrimeira) return false;
  fPrimeira = false;
  fDecorrido = formatar(decorrido);
  bool estimou = false;
  // The time of the try is stored even when progress is too low to estimate, so the next try also
  // waits 3 s.
  if (decorrido > fUltimaEstimativa + 2) {
    fUltimaEstimativa = decorrido;
    // Without a maximum there is nothing to estimate from.
    const double razao = maximo > 0 ? static_cast<double>(progresso) / maximo : 0.0;
    if (razao > 0.0099) {
      // At 30 s with 25 of 100 done, razao is 0.25, the total 120 s ("02:00") and the remaining
      // time 90 s ("01:30").
      fTotalEstimado = static_cast<int64_t>(std::trunc(static_cast<double>(decorrido) / razao));
      fTotal = formatar(fTotalEstimado);
      // A total already passed shows no time left rather than a negative one.
      fRestanteEstimado = std::max<int64_t>(fTotalEstimado - decorrido, 0);
      fRestante = formatar(fRestanteEstimado);
      estimou = true;
    }
  } else if (fRestanteEstimado != 0) {
    fRestanteEstimado = std::max<int64_t>(fTotalEstimado - decorrido, 0);
    fRestante = formatar(fRestanteEstimado);
  }
  fUltimaAtualizacao = decorrido;
  return estimou;
}
