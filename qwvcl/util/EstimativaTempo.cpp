#include "qwvcl/util/EstimativaTempo.h"

#include <cmath>
#include <cstdio>

EstimativaTempo::Relogio EstimativaTempo::relogioMonotonico() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
}

EstimativaTempo::EstimativaTempo(Relogio relogio)
    : relogio_(std::move(relogio)), inicio_(relogio_()), ultimaAtualizacao_(inicio_) {}

void EstimativaTempo::iniciar() {
  inicio_ = ultimaAtualizacao_ = relogio_();
  primeira_ = true;
}

std::optional<EstimativaTempo::Tempos> EstimativaTempo::atualizar(int maximo, int progresso) {
  const std::chrono::milliseconds agora = relogio_();
  if (!primeira_ && (agora - ultimaAtualizacao_).count() <= 500) return std::nullopt;
  primeira_ = false;
  ultimaAtualizacao_ = agora;

  Tempos t;
  t.decorridoMs = (ultimaAtualizacao_ - inicio_).count();
  const double s = static_cast<double>(t.decorridoMs / 1000);
  const double m = maximo > 0 ? maximo : 0.01;
  const double p = progresso > 0 ? progresso : 0.01;
  // A stalled gauge can make the estimate absurd; keep it representable.
  constexpr double kMaxSegundos = 9.0e15;
  const double total = std::trunc(m * s / p);
  const std::int64_t totalSeg = static_cast<std::int64_t>(total < kMaxSegundos ? total : kMaxSegundos);
  t.totalMs = totalSeg * 1000;
  t.restanteMs = t.totalMs > t.decorridoMs ? t.totalMs - t.decorridoMs : 0;
  return t;
}

std::string EstimativaTempo::formataTempo(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t seg = ms / 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seg / 3600),
                static_cast<long long>(seg / 60 % 60), static_cast<long long>(seg % 60));
  return buf;
}
