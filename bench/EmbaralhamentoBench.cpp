// Records are unscrambled on every read of a data file, also over whole files
// when reindexing and filtering: both directions must stay a table look-up per
// byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qwvcl/recordengine/Embaralhamento.h"

static void BM_DesembaralhaRegistro(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::vector<uint8_t> plano(static_cast<std::size_t>(n), 0x41);
  plano.front() = plano.back() = '*';
  plano[1] = 0;
  std::vector<uint8_t> embaralhado = plano;
  EmbaralhaRegistro(embaralhado.data(), n);
  std::vector<uint8_t> r(embaralhado.size());
  for (auto _ : state) {
    r = embaralhado;
    DesembaralhaRegistro(r.data(), n, "Arquivo:X.QD");
    benchmark::DoNotOptimize(r.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_DesembaralhaRegistro)->Arg(148)->Arg(2725)->Arg(65535);

static void BM_EmbaralhaRegistro(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::vector<uint8_t> plano(static_cast<std::size_t>(n), 0x41);
  plano.front() = plano.back() = '*';
  plano[1] = 0;
  std::vector<uint8_t> r(plano.size());
  for (auto _ : state) {
    r = plano;
    EmbaralhaRegistro(r.data(), n);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_EmbaralhaRegistro)->Arg(148)->Arg(2725)->Arg(65535);

BENCHMARK_MAIN();
