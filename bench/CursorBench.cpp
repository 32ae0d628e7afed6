// The cursor over a large table: a generated data file of 1,000,000 records
// of 496 bytes (about 500 MB, in a temporary folder removed at exit), walked
// reading one field, searched by index (warm, and first after an open), and
// reindexed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/TabelaBench.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/IoFaults.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"

namespace {

constexpr int kRegistros = 1000000;

using Tabela = TabelaBench;
const auto aleatorio = aleatorioBench;

std::string nomeDe(int r) {
  uint32_t s = static_cast<uint32_t>(r) * 2654435761u;
  char nome[48];
  std::snprintf(nome, sizeof nome, "CLIENTE %08u LTDA", aleatorio(s) % 100000000u);
  return nome;
}

struct Dados {
  vorn_test::TempDir tmp{"vorn-bench-cursor"};
  const std::string pasta = tmp.pathWithSlash();
  Dados() {
    Tabela tab;
    const int tam = tab.t.getTamanhoRegistro();
    std::ofstream f(pasta + "BENCH.QD", std::ios::binary);
    std::vector<uint8_t> bloco;
    std::vector<uint8_t> r(static_cast<std::size_t>(tam));
    for (int i = 0; i < kRegistros; ++i) {
      std::fill(r.begin(), r.end(), 0);
      r[0] = r[static_cast<std::size_t>(tam - 1)] = '*';
      std::string nome = nomeDe(i);
      std::memcpy(r.data() + 2, nome.data(), nome.size());
      plat::writeLE<int32_t>(r.data() + 103, i + 1);
      plat::writeLE<int32_t>(r.data() + 107, 20000101 + (i % 12) * 100 + i % 28);
      for (int k = 0; k < 48; ++k) plat::writeLE(r.data() + 111 + k * 8, i * 0.01 + k);
      bloco.insert(bloco.end(), r.begin(), r.end());
      if (bloco.size() > (1u << 22)) {
        f.write(reinterpret_cast<const char*>(bloco.data()), static_cast<std::streamsize>(bloco.size()));
        bloco.clear();
      }
    }
    f.write(reinterpret_cast<const char*>(bloco.data()), static_cast<std::streamsize>(bloco.size()));
  }
};

Dados& dados() {
  static Dados d;
  return d;
}

}  // namespace

static void BM_ReindexaBD(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  QWDataSource ds("DSBench");
  ds.SetTabela(&tab.t);
  for (auto _ : state) ds.ReindexaBD(false, false);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRegistros);
}
BENCHMARK(BM_ReindexaBD)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_VarreduraLendoUmCampo(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  QWDataSource ds("DSBench");
  ds.SetTabela(&tab.t);
  ds.Open(true);
  const int offset = tab.t.CamposDef[2].Offset;
  for (auto _ : state) {
    int64_t soma = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      soma += plat::readLE<int32_t>(ds.BufferRegistro().data() + offset);
    }
    benchmark::DoNotOptimize(soma);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRegistros);
}
BENCHMARK(BM_VarreduraLendoUmCampo)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_BuscaKeyBDPorIndice(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  QWDataSource ds("DSBench");
  ds.SetTabela(&tab.t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
  uint32_t s = 12345;
  int achados = 0;
  for (auto _ : state) {
    const std::string nome = nomeDe(static_cast<int>(aleatorio(s) % kRegistros));
    achados += ds.BuscaKeyBD("Nome", nome, state.range(0) != 0, false) ? 1 : 0;
  }
  if (achados != static_cast<int>(state.iterations())) state.SkipWithError("chave n\u00e3o encontrada");
}
BENCHMARK(BM_BuscaKeyBDPorIndice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first key search after an open beside a warm search (the table kept
// open), with the same keys, in one run: each iteration of the first opens
// a new data source, searches once and closes it, as a task run does; only
// the search is timed. What the process keeps across opens (the loads, the
// probed keys, the data file's mapping) stays, as for every open of a run
// but the process's first. Two repetitions: in the first, the opens before
// enough reads have gone through the file for a mapping read the deeper
// probes with read calls (leituras_por_busca, read calls per search); the
// second is a run's steady state. The goal: the first search within twice
// the warm one.
namespace {

using Relogio = std::chrono::steady_clock;

double segundos(Relogio::time_point de, Relogio::time_point ate) {
  return std::chrono::duration<double>(ate - de).count();
}

void abrirParaBusca(QWDataSource& ds, Tabela& tab) {
  ds.SetTabela(&tab.t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
}

// Read calls of a search of `ds` (untimed), beside the figures.
void leiturasPorBusca(benchmark::State& state, QWDataSource& ds) {
  uint32_t s = 999;
  plat::io::CountScope contagem;
  for (int i = 0; i < 100; ++i) ds.BuscaKeyBD("Nome", nomeDe(static_cast<int>(aleatorio(s) % kRegistros)), true, false);
  state.counters["leituras_por_busca"] = static_cast<double>(contagem.count(plat::io::Op::Read)) / 100;
}

}  // namespace

static void BM_BuscaQuente(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  QWDataSource ds("DSBench");
  abrirParaBusca(ds, tab);
  uint32_t s = 4321;
  int achados = 0;
  for (auto _ : state) {
    const std::string nome = nomeDe(static_cast<int>(aleatorio(s) % kRegistros));
    const auto t0 = Relogio::now();
    achados += ds.BuscaKeyBD("Nome", nome, true, false) ? 1 : 0;
    state.SetIterationTime(segundos(t0, Relogio::now()));
  }
  if (achados != static_cast<int>(state.iterations())) state.SkipWithError("chave n\u00e3o encontrada");
  leiturasPorBusca(state, ds);
}
BENCHMARK(BM_BuscaQuente)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100000);

static void BM_PrimeiraBuscaAposAbertura(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  {
    // The indexes exist and a load is kept, as after a run's first open.
    QWDataSource ds("DSBench");
    abrirParaBusca(ds, tab);
    ds.Close();
  }
  uint32_t s = 4321;
  int achados = 0;
  uint64_t leituras = 0;
  for (auto _ : state) {
    const std::string nome = nomeDe(static_cast<int>(aleatorio(s) % kRegistros));
    QWDataSource ds("DSBench");
    abrirParaBusca(ds, tab);
    plat::io::CountScope contagem;
    const auto t0 = Relogio::now();
    achados += ds.BuscaKeyBD("Nome", nome, true, false) ? 1 : 0;
    state.SetIterationTime(segundos(t0, Relogio::now()));
    leituras += contagem.count(plat::io::Op::Read);
    ds.Close();
  }
  if (achados != static_cast<int>(state.iterations())) state.SkipWithError("chave n\u00e3o encontrada");
  state.counters["leituras_por_busca"] = static_cast<double>(leituras) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrimeiraBuscaAposAbertura)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000)->Repetitions(2);

// Writes come last: they grow the shared table. Each post rewrites the index
// files whole (4 MB each at a million records), as the file format asks.
static void BM_InsercaoComIndices(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  QWDataSource ds("DSBench");
  ds.SetTabela(&tab.t);
  ds.SetValidarCampos(false);  // as the server programs write
  ds.Open(false);
  int n = 0;
  for (auto _ : state) {
    ds.Insert();
    ds.SV("Nome", "NOVO " + std::to_string(n));
    ds.SV("Data", "15062024");
    ds.Post();
    ++n;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_InsercaoComIndices)->Unit(benchmark::kMillisecond)->Iterations(100);

// An edit that changes one indexed field: one index rewritten, the other
// kept because its key is unchanged.
static void BM_AlteracaoDeUmaChave(benchmark::State& state) {
  Tabela tab;
  vg.DiretorioSecundario = dados().pasta;
  QWDataSource ds("DSBench");
  ds.SetTabela(&tab.t);
  ds.SetValidarCampos(false);
  ds.Open(false);
  uint32_t s = 777;
  for (auto _ : state) {
    const std::string nome = nomeDe(static_cast<int>(aleatorio(s) % kRegistros));
    if (!ds.BuscaKeyBD("Nome", nome, true, false)) {
      state.SkipWithError("chave n\u00e3o encontrada");
      break;
    }
    ds.Edit();
    ds.SV("Nome", nome);  // same text: the key is the same, nothing moves
    ds.SV("Data", "01012001");
    ds.Post();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AlteracaoDeUmaChave)->Unit(benchmark::kMillisecond)->Iterations(100);

BENCHMARK_MAIN();
