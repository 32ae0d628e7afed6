// Opening a 5-record table whose side files are damaged far beyond its size
// (sparse files, in a temporary folder removed at exit), beside the same
// open of the table as written, which is the reference: a 2 GiB index and a
// 1.2 GB deleted list are rebuilt without being read, and a memo entry of
// 300 MB is refused after its first 16 MiB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

enum Dano { kNenhum, kIndice2GiB, kExcluidos1200MB };

// Nome text 21 (index Nome, .Q01), Codigo auto-inc long (the key).
struct Tabela {
  QWTable t{"TBGrandes"};
  Tabela() {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
    t.setArquivo("BENCH");
    t.setCampoChave("Codigo");
    t.NomeOpcao = "Bench";
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
    t.Loaded();
  }
};

struct Pasta {
  vorn_test::TempDir tmp{"vorn-bench-grandes"};
  const std::string pasta = tmp.pathWithSlash();
  std::string q01, qe;
  Pasta() {
    VARIAVEISGLOBAIS::ContextoPastas contexto;
    vg.DiretorioSecundario = pasta;
    Tabela tab;
    QWDataSource ds("DS");
    ds.SetTabela(&tab.t);
    ds.Open(false);
    for (const char* nome : {"ANA", "BETO", "CARLA", "DORA", "EVA"}) {
      ds.Insert();
      ds.SV("Nome", nome);
      ds.Post();
    }
    ds.Close();
    q01 = ler(pasta + "BENCH.Q01");
    qe = ler(pasta + "BENCH.QE");
  }
  static std::string ler(const std::string& nome) {
    std::ifstream f(nome, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // `conteudo` and then a hole up to `tamanho` bytes.
  static void gravar(const std::string& nome, const std::string& conteudo, off_t tamanho) {
    std::ofstream(nome, std::ios::binary | std::ios::trunc)
        .write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (tamanho > static_cast<off_t>(conteudo.size()) && ::truncate(nome.c_str(), tamanho) != 0) std::abort();
  }
  void preparar(Dano dano) const {
    gravar(pasta + "BENCH.Q01", q01, dano == kIndice2GiB ? off_t{2} << 30 : 0);
    gravar(pasta + "BENCH.QE", qe, dano == kExcluidos1200MB ? off_t{1200000000} : 0);
  }
};

const Pasta& pasta() {
  static const Pasta p;
  return p;
}

void BM_AberturaComArquivoLateral(benchmark::State& estado) {
  const Pasta& p = pasta();
  const auto dano = static_cast<Dano>(estado.range(0));
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  vg.DiretorioSecundario = p.pasta;
  Tabela tab;
  for (auto _ : estado) {
    estado.PauseTiming();
    p.preparar(dano);
    QWDataSource ds("DS");
    ds.SetTabela(&tab.t);
    estado.ResumeTiming();
    ds.Open(true);
    benchmark::DoNotOptimize(ds.CountReg());
    ds.Close();
  }
}
BENCHMARK(BM_AberturaComArquivoLateral)
    ->Arg(kNenhum)
    ->Arg(kIndice2GiB)
    ->Arg(kExcluidos1200MB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The first record's memo text: an entry of 1 KB as reference, then one of
// 300 MB ended by its '#' and zero (a hole in between), which is refused.
void BM_LeituraMemo(benchmark::State& estado) {
  const Pasta& p = pasta();
  const bool longo = estado.range(0) != 0;
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  vg.DiretorioSecundario = p.pasta;
  p.preparar(kNenhum);
  const std::string nome = p.pasta + "MEMO.QM";
  std::string inicio = std::string("##\0", 3) + "#";
  if (longo) {
    inicio += 'a';
    Pasta::gravar(nome, inicio, off_t{300} << 20);
    std::ofstream(nome, std::ios::binary | std::ios::app).write("#\0", 2);
  } else {
    Pasta::gravar(nome, inicio + std::string(1024, 'a') + std::string("#\0", 2), 0);
  }
  plat::File f;
  if (f.open(nome, plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok) std::abort();
  for (auto _ : estado) benchmark::DoNotOptimize(QWDataSource::LerArqMemo(f, 3));
}
BENCHMARK(BM_LeituraMemo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
