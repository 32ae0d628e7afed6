#include "qwvcl/util/EstimativaTempo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

// The start the CadaSegundo estimators share, in ms of the injected clock;
// 0: not set (a monotonic clock is never 0 once the machine runs).
std::atomic<std::int64_t> inicioCompartilhado{0};

// trunc(maximo × segundos / progresso): one rounding, so a total that is a
// whole number of seconds comes out whole (7 of 12 after 35 s is 60 s, where
// dividing by the ratio 7/12 gives 59.999…). A stalled gauge can make the
// estimate absurd; keep it representable.
std::int64_t totalEstimado(double maximo, double segundos, double progresso) {
  constexpr double kMaxSegundos = 9.0e15;
  const double total = std::trunc(maximo * segundos / progresso);
  return static_cast<std::int64_t>(total < kMaxSegundos ? total : kMaxSegundos);
}

}  // namespace

EstimativaTempo::Relogio EstimativaTempo::relogioMonotonico() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
}

EstimativaTempo::EstimativaTempo(Relogio relogio, Ritmo ritmo)
    : relogio_(std::move(relogio)),
      ritmo_(ritmo),
      inicio_(relogio_()),
      ultimaAtualizacao_(inicio_),
      // The server's window shows its first elapsed time even before a start.
      primeira_(ritmo == Ritmo::CadaSegundo) {}

void EstimativaTempo::esquecerInicioCompartilhado() { inicioCompartilhado = 0; }

void EstimativaTempo::iniciar() {
  inicio_ = ultimaAtualizacao_ = relogio_();
  if (ritmo_ == Ritmo::CadaSegundo) inicioCompartilhado = inicio_.count();
  primeira_ = true;
  ultimoSegundo_ = segundoEstimativa_ = totalSegundos_ = restanteSegundos_ = 0;
}

std::optional<EstimativaTempo::Tempos> EstimativaTempo::atualizar(int maximo, int progresso) {
  return ritmo_ == Ritmo::CadaSegundo ? atualizarCadaSegundo(maximo, progresso)
                                      : atualizarCadaMeioSegundo(maximo, progresso);
}

std::optional<EstimativaTempo::Tempos> EstimativaTempo::atualizarCadaMeioSegundo(int maximo, int progresso) {
  const std::chrono::milliseconds agora = relogio_();
  if (!primeira_ && (agora - ultimaAtualizacao_).count() <= 500) return std::nullopt;
  primeira_ = false;
  ultimaAtualizacao_ = agora;

  Tempos t;
  t.decorridoMs = (ultimaAtualizacao_ - inicio_).count();
  const double s = static_cast<double>(t.decorridoMs / 1000);
  const std::int64_t total = totalEstimado(maximo > 0 ? maximo : 0.01, s, progresso > 0 ? progresso : 0.01) * 1000;
  t.totalMs = total;
  t.restanteMs = std::max<std::int64_t>(total - t.decorridoMs, 0);
  t.novaEstimativa = true;
  return t;
}

std::optional<EstimativaTempo::Tempos> EstimativaTempo::atualizarCadaSegundo(int maximo, int progresso) {
  const std::int64_t agora = relogio_().count();
  std::int64_t esperado = 0;
  inicioCompartilhado.compare_exchange_strong(esperado, agora);
  const std::int64_t decorrido = std::max<std::int64_t>((agora - inicioCompartilhado.load()) / 1000, 0);
  if (decorrido <= ultimoSegundo_ && !primeira_) return std::nullopt;
  primeira_ = false;

  Tempos t;
  t.decorridoMs = decorrido * 1000;
  if (decorrido > segundoEstimativa_ + 2) {
    segundoEstimativa_ = decorrido;
    // Without a maximum there is nothing to estimate from.
    if (maximo > 0 && static_cast<double>(progresso) / maximo > 0.0099) {
      totalSegundos_ = totalEstimado(maximo, static_cast<double>(decorrido), progresso);
      restanteSegundos_ = std::max<std::int64_t>(totalSegundos_ - decorrido, 0);
      t.totalMs = totalSegundos_ * 1000;
      t.restanteMs = restanteSegundos_ * 1000;
      t.novaEstimativa = true;
    }
  } else if (restanteSegundos_ != 0) {
    // A total already passed shows no time left rather than a negative one.
    restanteSegundos_ = std::max<std::int64_t>(totalSegundos_ - decorrido, 0);
    t.restanteMs = restanteSegundos_ * 1000;
  }
  ultimoSegundo_ = decorrido;
  return t;
}

std::string EstimativaTempo::formatar(std::int64_t ms) const {
  return ritmo_ == Ritmo::CadaSegundo ? formataMinutos(ms) : formataTempo(ms);
}

std::string EstimativaTempo::formataTempo(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t seg = ms / 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seg / 3600),
                static_cast<long long>(seg / 60 % 60), static_cast<long long>(seg % 60));
  return buf;
}

std::string EstimativaTempo::formataMinutos(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t seg = ms / 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seg / 60), static_cast<long long>(seg % 60));
  return buf;
}
