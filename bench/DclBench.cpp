// Speed of implode and explode on 8 MiB of text-like data, of binary records,
// of random data and of zeros (long runs: copies that overlap their own
// output), at dictionary 4096, beside StormLib's implode and explode and
// libdynamite's explode of the same data and streams. Throughput is counted
// in uncompressed bytes; "ratio" is the compressed size / input size.
//
//   build/release/bench/dcl_bench --benchmark_counters_tabular=true
//
// The smaller dictionaries are timed on the text only.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/dcl/Dcl.h"
#include "platform/dcl/testing/Dynamite.h"
#include "platform/dcl/testing/SampleData.h"
#include "platform/dcl/testing/Storm.h"

namespace {

using namespace plat::dcl;

// 8 << 20 is 8,388,608 bytes. BM_StormExplode passes this as the expected output size, so it holds
// only while every sample is exactly this long.
constexpr std::size_t kSize = 8u << 20;
// Indexed by the benchmarks' first argument. The order must match the cases in sample(), and the
// four entries match the stream cache and the loop in main.
const char* const kKinds[] = {"text", "binary", "random", "zeros"};

// The first call builds all four samples, whichever kind is asked for, because the statics come
// before the switch. Later calls return references to the same strings.
const std::string& sample(int kind) {
  static const std::string text = testing::textSample(kSize);
  static const std::string binary = testing::binarySample(kSize);
  static const std::string noise = testing::randomBytes(kSize);
  static const std::string zeros(kSize, '\0');
  switch (kind) {
    case 0: return text;
    case 1: return binary;
    case 2: return noise;
    default: return zeros;
  }
}

// An empty slot means the stream is not made yet. All three explode benchmarks read this one
// stream per kind, so their figures differ by decoder and not by input.
const std::string& ourStream(int kind) {
  static std::string streams[4];
  if (streams[kind].empty()) streams[kind] = implode(sample(kind), Dictionary::size4096);
  return streams[kind];
}

// Both directions count the uncompressed size: 10 iterations give 83,886,080 bytes, however small
// the stream is. A ratio below 1 means the data shrank.
void label(benchmark::State& state, int kind, std::size_t streamSize) {
  state.SetLabel(kKinds[kind]);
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

void BM_StormImplode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string stream = testing::stormImplode(sample(kind));
    if (stream.empty()) state.SkipWithError("StormLib failed");
    size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  label(state, kind, size);
}

void BM_Explode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& stream = ourStream(kind);
  std::string out;
  // Reserved outside the loop, and clear() keeps the capacity, so the timing does not include
  // growing the string to 8 MiB.
  out.reserve(kSize);
  for (auto _ : state) {
    out.clear();
    if (explode(stream, out) != Status::ok) state.SkipWithError("explode failed");
    benchmark::DoNotOptimize(out.data());
  }
  label(state, kind, stream.size());
}

void BM_StormExplode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& stream = ourStream(kind);
  std::string out;
  for (auto _ : state) {
    if (!testing::stormExplode(stream, kSize, out)) state.SkipWithError("StormLib failed");
    benchmark::DoNotOptimize(out.data());
  }
  label(state, kind, stream.size());
}

void BM_DynamiteExplode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& stream = ourStream(kind);
  std::string out;
  out.reserve(kSize);
  for (auto _ : state) {
    out.clear();
    if (!testing::dynamiteExplode(stream, out)) state.SkipWithError("libdynamite failed");
    benchmark::DoNotOptimize(out.data());
  }
  label(state, kind, stream.size());
}

// The product pairs each kind with 4096, giving four runs: range(0) is the kind and range(1) the
// dictionary.
BENCHMARK(BM_Implode)->ArgsProduct({{0, 1, 2, 3}, {4096}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormImplode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StormExplode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamiteExplode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
// Registering the function again adds runs to the earlier four: (0, 1024) and (0, 2048).
BENCHMARK(BM_Implode)->ArgsProduct({{0}, {1024, 2048}})->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN() to leave room for the preparation. BM_Implode calls
// sample() inside its timed loop, so without it the first run would also time the making of the
// samples. A filtered run still prepares all four kinds.
int main(int argc, char** argv) {
  // The inputs and streams are made before anything is timed.
  for (int kind = 0; kind < 4; ++kind) ourStream(kind);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
