// Speed of implode and explode on 1 MiB of text-like data, of random data and
// of zeros (long runs: copies that overlap their own output), and of
// libdynamite's explode on the same streams. Throughput is counted in
// uncompressed bytes; the "ratio" counter is compressed size / input size.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/dcl/Dcl.h"
#include "platform/dcl/testing/Dynamite.h"
#include "platform/dcl/testing/SampleData.h"

namespace {

using namespace plat::dcl;

const std::string& sample(int kind) {
  static const std::string text = testing::textSample(1 << 20);
  static const std::string noise = testing::randomBytes(1 << 20);
  static const std::string zeros(1 << 20, '\0');
  return kind == 0 ? text : kind == 1 ? noise : zeros;
}

void label(benchmark::State& state, int kind, std::size_t streamSize) {
  state.SetLabel(kind == 0 ? "text" : kind == 1 ? "random" : "zeros");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample(kind).size()));
  state.counters["ratio"] = static_cast<double>(streamSize) / static_cast<double>(sample(kind).size());
}

void BM_Implode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto dictionary = static_cast<Dictionary>(state.range(1));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string stream = implode(sample(kind), dictionary);
    size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  label(state, kind, size);
}

void BM_Explode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string stream = implode(sample(kind), Dictionary::size4096);
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (explode(stream, out) != Status::ok) state.SkipWithError("explode failed");
    benchmark::DoNotOptimize(out.data());
  }
  label(state, kind, stream.size());
}

void BM_DynamiteExplode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string stream = implode(sample(kind), Dictionary::size4096);
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (!testing::dynamiteExplode(stream, out)) state.SkipWithError("libdynamite failed");
    benchmark::DoNotOptimize(out.data());
  }
  label(state, kind, stream.size());
}

BENCHMARK(BM_Implode)->ArgsProduct({{0, 1, 2}, {1024, 2048, 4096}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamiteExplode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
