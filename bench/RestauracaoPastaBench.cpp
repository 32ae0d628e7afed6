// Restoring an archive of many files into one folder beside the same files
// spread over 200 folders: the case-insensitive look-up of every new name
// must not grow with the folder, so both take about the same time.
//
//   build/release/bench/bench_restauracao_pasta --benchmark_counters_tabular=true
//
// Each iteration restores into an empty group folder; the archive (empty
// files, stored) is made once per case by hand, as the desktop tool writes it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/maintenance/TQWBStudio.h"
#include "server/tasks/maintenance/tests/ArquivoFeito.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSistema = "X:\\QWSFTW\\EFQW\\";

class MotorSilencioso : public TQWBStudio {
 public:
  MotorSilencioso() { setRelogio(relogio); }
  void mostrarMensagem(const std::string&) override {}
  int32_t mostrarMensagemBox(const std::string&, const std::string&, uint32_t) override { return qwb::IDYES; }
  RelogioTeste relogio{plat::encodeDate(2026, 3, 20) + plat::encodeTime(10, 0, 0, 0)};
};

class UmGrupo : public TEscolhaGrupoQWB {
 public:
  std::string escolher(const std::vector<std::string>& grupos) override { return grupos.front(); }
};

void restaurar(benchmark::State& state, int pastas) {
  const int arquivos = static_cast<int>(state.range(0));
  vorn_test::TempDir raiz("restauracao");
  plat::PathMapper mapa;
  mapa.mapDrive('X', raiz.path());
  plat::PathMapper::setGlobal(mapa);
  std::vector<EntradaFeita> entradas;
  for (int i = 0; i < arquivos; ++i) {
    const std::string pasta = pastas == 1 ? "NFE" : "NFE" + std::to_string(i % pastas);
    entradas.push_back({pasta + "\\NOTA" + std::to_string(i) + ".XML", ""});
  }
  fs::create_directories(raiz.path() / "Backup");
  std::ofstream(raiz.path() / "Backup" / "EFQW.QWB", std::ios::binary) << montar(entradas);
  const fs::path grupo = raiz.path() / "QWSFTW" / "EFQW" / "G";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(grupo);
    fs::create_directories(grupo);
    auto m = std::make_unique<MotorSilencioso>();
    m->setSilencioso(true);
    m->setSistema("EFQW");
    m->setDiretorioSistemaDestino(kSistema);
    m->setArquivoCopia("X:\\Backup\\EFQW.QWB");
    m->setEscolhaGrupo(std::make_unique<UmGrupo>());
    m->carregarArquivo();
    m->selecionarGrupo();
    m->carregarEmpresas();
    m->setDiretorioDadosGerais("X:\\QWSFTW\\DADOSGERAIS\\");
    m->setEmpresas({"0"});
    state.ResumeTiming();
    m->restaurar(std::string(kSistema) + "G\\");
  }
  state.counters["arquivos"] = arquivos;
  state.counters["pastas"] = pastas;
  state.counters["us/arquivo"] =
      benchmark::Counter(arquivos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  plat::PathMapper::setGlobal({});
}

void UmaPasta(benchmark::State& state) { restaurar(state, 1); }
void DuzentasPastas(benchmark::State& state) { restaurar(state, 200); }

}  // namespace

BENCHMARK(UmaPasta)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DuzentasPastas)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
