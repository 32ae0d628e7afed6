// The record engine beside SQLite doing the same work in one run, on a table
// of 496-byte records with two indexes, at 10,000, 100,000 and 1,000,000
// records: one insert, a full scan reading one field, a key search, and an
// update (search, edit, post) that moves the record in one index. SQLite runs
// with WAL and synchronous=NORMAL, one transaction per statement: like the
// engine, it survives a killed process but does not wait for the disk.
//
// After the runs a table prints engine time / SQLite time per work and size.
// Reads run before writes at each size, since the writes grow the tables.
// The tables live in temporary folders (about 1.1 GB at the largest size),
// removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/TabelaBench.h"
#include "platform/base/LittleEndian.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Miscelan.h"

namespace {

constexpr int kTamanhos[] = {10000, 100000, 1000000};

using Tabela = TabelaBench;
const auto aleatorio = aleatorioBench;

// Distinct for every record number below 10^8 (7919 is prime to 10^8).
std::string nomeDe(uint32_t r, const char* fim = "LTDA") {
  char nome[48];
  std::snprintf(nome, sizeof nome, "CLIENTE %08u %s", (r * 7919u) % 100000000u, fim);
  return nome;
}

int32_t dataDe(uint32_t r) { return 20000101 + static_cast<int32_t>((r % 12) * 100 + r % 28); }

void exigir(int rc, sqlite3* db, const char* onde) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", onde, sqlite3_errmsg(db));
    std::abort();
  }
}

struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt *inserir = nullptr, *varrer = nullptr, *buscar = nullptr, *alterar = nullptr;
  ~Sqlite() {
    for (auto* s : {inserir, varrer, buscar, alterar}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void executar(const char* sql) { exigir(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
  sqlite3_stmt* preparar(const char* sql) {
    sqlite3_stmt* s = nullptr;
    exigir(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
    return s;
  }
  void incluir(const std::string& nome, int32_t data, const std::vector<uint8_t>& valores) {
    sqlite3_bind_text(inserir, 1, nome.c_str(), static_cast<int>(nome.size()), SQLITE_STATIC);
    sqlite3_bind_int(inserir, 2, data);
    sqlite3_bind_blob(inserir, 3, valores.data(), static_cast<int>(valores.size()), SQLITE_STATIC);
    exigir(sqlite3_step(inserir), db, "insert");
    sqlite3_reset(inserir);
  }
};

struct Base {
  int n;
  vorn_test::TempDir pasta{"vorn-bench-motor"};
  Tabela tabela;
  QWDataSource ds{"DSBench"};
  Sqlite sql;

  explicit Base(int registros) : n(registros) {
    const std::string dir = pasta.pathWithSlash();
    vg.DiretorioSecundario = dir;
    const int tam = tabela.t.getTamanhoRegistro();
    std::vector<uint8_t> valores(48 * 8);
    {
      std::ofstream f(dir + "BENCH.QD", std::ios::binary);
      std::vector<uint8_t> r(static_cast<std::size_t>(tam));
      for (int i = 0; i < n; ++i) {
        std::fill(r.begin(), r.end(), 0);
        r[0] = r[static_cast<std::size_t>(tam - 1)] = '*';
        const std::string nome = nomeDe(static_cast<uint32_t>(i));
        std::memcpy(r.data() + 2, nome.data(), nome.size());
        plat::writeLE<int32_t>(r.data() + 103, i + 1);
        plat::writeLE<int32_t>(r.data() + 107, dataDe(static_cast<uint32_t>(i)));
        for (int k = 0; k < 48; ++k) plat::writeLE(r.data() + 111 + k * 8, i * 0.01 + k);
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
      }
    }
    ds.SetTabela(&tabela.t);
    ds.SetValidarCampos(false);  // as the server programs write
    ds.ReindexaBD(false, false);
    ds.SetIndiceNome("Nome");
    ds.Open(false);

    exigir(sqlite3_open((dir + "bench.db").c_str(), &sql.db), sql.db, "open");
    sql.executar("PRAGMA journal_mode=WAL");
    sql.executar("PRAGMA synchronous=NORMAL");
    sql.executar("CREATE TABLE t(codigo INTEGER PRIMARY KEY, nome TEXT, data INTEGER, valores BLOB)");
    sql.executar("CREATE INDEX t_nome ON t(nome)");
    sql.executar("CREATE INDEX t_data ON t(data)");
    sql.inserir = sql.preparar("INSERT INTO t(nome, data, valores) VALUES(?, ?, ?)");
    sql.executar("BEGIN");
    for (int i = 0; i < n; ++i) sql.incluir(nomeDe(static_cast<uint32_t>(i)), dataDe(static_cast<uint32_t>(i)), valores);
    sql.executar("COMMIT");
    sql.varrer = sql.preparar("SELECT data FROM t");
    sql.buscar = sql.preparar("SELECT codigo FROM t WHERE nome = ?");
    sql.alterar = sql.preparar("UPDATE t SET data = ? WHERE nome = ?");
  }
};

Base& base(int n) {
  static std::map<int, std::unique_ptr<Base>> bases;
  auto& b = bases[n];
  if (!b) b = std::make_unique<Base>(n);
  vg.DiretorioSecundario = b->pasta.pathWithSlash();
  return *b;
}

// ---- The work, once per side ----------------------------------------------------------

// Both sides scan once untimed: the goal is a scan from the page cache, and
// the first walk over a fresh mapping pays the page-table fills (on a
// virtual machine with shadow page tables, most of a second at 1M records),
// as SQLite's first pass would pay its page reads.
void varrerMotor(benchmark::State& state, int n) {
  Base& b = base(n);
  const int offset = b.tabela.t.CamposDef[2].Offset;
  auto varrer = [&] {
    int64_t soma = 0;
    for (b.ds.First(); !b.ds.Eof(); b.ds.Next()) soma += plat::readLE<int32_t>(b.ds.BufferRegistro().data() + offset);
    return soma;
  };
  benchmark::DoNotOptimize(varrer());
  for (auto _ : state) benchmark::DoNotOptimize(varrer());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.ds.CountRegTotal() *
                          b.tabela.t.getTamanhoRegistro());
}

void varrerSqlite(benchmark::State& state, int n) {
  Base& b = base(n);
  auto varrer = [&] {
    int64_t soma = 0;
    while (sqlite3_step(b.sql.varrer) == SQLITE_ROW) soma += sqlite3_column_int(b.sql.varrer, 0);
    sqlite3_reset(b.sql.varrer);
    return soma;
  };
  benchmark::DoNotOptimize(varrer());
  for (auto _ : state) benchmark::DoNotOptimize(varrer());
}

void buscarMotor(benchmark::State& state, int n) {
  Base& b = base(n);
  uint32_t s = 12345;
  int achados = 0;
  for (auto _ : state)
    achados += b.ds.BuscaKeyBD("Nome", nomeDe(aleatorio(s) % static_cast<uint32_t>(n)), false, false) ? 1 : 0;
  if (achados != static_cast<int>(state.iterations())) state.SkipWithError("chave n\u00e3o encontrada");
}

void buscarSqlite(benchmark::State& state, int n) {
  Base& b = base(n);
  uint32_t s = 12345;
  int achados = 0;
  for (auto _ : state) {
    const std::string nome = nomeDe(aleatorio(s) % static_cast<uint32_t>(n));
    sqlite3_bind_text(b.sql.buscar, 1, nome.c_str(), static_cast<int>(nome.size()), SQLITE_STATIC);
    achados += sqlite3_step(b.sql.buscar) == SQLITE_ROW ? 1 : 0;
    sqlite3_reset(b.sql.buscar);
  }
  if (achados != static_cast<int>(state.iterations())) state.SkipWithError("chave n\u00e3o encontrada");
}

// New names and dates land anywhere in both indexes.
void incluirMotor(benchmark::State& state, int n) {
  Base& b = base(n);
  uint32_t s = 99;
  for (auto _ : state) {
    const uint32_t r = aleatorio(s);
    b.ds.Insert();
    b.ds.SV("Nome", nomeDe(r, "NOVA"));
    b.ds.SV("Data", std::to_string(dataDe(r) % 100) + "0" + std::to_string(1 + r % 9) +
                        std::to_string(1990 + r % 30));
    b.ds.Post();
  }
}

void incluirSqlite(benchmark::State& state, int n) {
  Base& b = base(n);
  uint32_t s = 99;
  const std::vector<uint8_t> valores(48 * 8);
  for (auto _ : state) {
    const uint32_t r = aleatorio(s);
    b.sql.incluir(nomeDe(r, "NOVA"), dataDe(r), valores);
  }
}

// Search by name, change the date: the record moves in the Data index.
void alterarMotor(benchmark::State& state, int n) {
  Base& b = base(n);
  uint32_t s = 777;
  for (auto _ : state) {
    const uint32_t r = aleatorio(s) % static_cast<uint32_t>(n);
    if (!b.ds.BuscaKeyBD("Nome", nomeDe(r), true, false)) {
      state.SkipWithError("chave n\u00e3o encontrada");
      break;
    }
    b.ds.Edit();
    b.ds.SV("Data", "0" + std::to_string(1 + r % 9) + "0" + std::to_string(1 + r % 9) +
                        std::to_string(1990 + r % 30));
    b.ds.Post();
  }
}

void alterarSqlite(benchmark::State& state, int n) {
  Base& b = base(n);
  uint32_t s = 777;
  for (auto _ : state) {
    const uint32_t r = aleatorio(s) % static_cast<uint32_t>(n);
    const std::string nome = nomeDe(r);
    sqlite3_bind_int(b.sql.alterar, 1, 19900101 + static_cast<int>(r % 9) * 101);
    sqlite3_bind_text(b.sql.alterar, 2, nome.c_str(), static_cast<int>(nome.size()), SQLITE_STATIC);
    exigir(sqlite3_step(b.sql.alterar), b.sql.db, "update");
    sqlite3_reset(b.sql.alterar);
  }
}

// ---- Ratios ------------------------------------------------------------------------------

// Prints as the console does, and keeps each run's time per iteration to
// print engine / SQLite per work and size at the end.
class Razoes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0 && !r.error_occurred) {
        std::string nome = r.benchmark_name();
        nome = nome.substr(0, nome.find("/iterations:"));
        tempos_[nome] = r.real_accumulated_time / static_cast<double>(r.iterations);
      }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %10s %14s %14s %10s\n", "work", "records", "engine", "sqlite", "ratio");
    for (const char* obra : {"insert", "scan", "search", "update"})
      for (int n : kTamanhos) {
        const std::string sufixo = "/" + std::to_string(n);
        auto m = tempos_.find(std::string(obra) + "/engine" + sufixo);
        auto s = tempos_.find(std::string(obra) + "/sqlite" + sufixo);
        if (m == tempos_.end() || s == tempos_.end()) continue;
        // Numbers through the one locale-proof formatter; printf only pads texts.
        std::printf("%-10s %10d %11s us %11s us %9sx\n", obra, n, Redondo(m->second * 1e6, 1).c_str(),
                    Redondo(s->second * 1e6, 1).c_str(), Redondo(m->second / s->second, 2).c_str());
      }
  }

 private:
  std::map<std::string, double> tempos_;
};

void registrar() {
  using Obra = void (*)(benchmark::State&, int);
  struct Par {
    const char* nome;
    Obra motor, sqlite;
    int iteracoes;  // 0: as many as the library chooses
  };
  const Par pares[] = {{"scan", varrerMotor, varrerSqlite, 3},
                       {"search", buscarMotor, buscarSqlite, 0},
                       {"insert", incluirMotor, incluirSqlite, 300},
                       {"update", alterarMotor, alterarSqlite, 300}};
  for (int n : kTamanhos)
    for (const Par& p : pares)
      for (bool motor : {true, false}) {
        const std::string nome = std::string(p.nome) + (motor ? "/engine/" : "/sqlite/") + std::to_string(n);
        auto* b = benchmark::RegisterBenchmark(nome.c_str(), motor ? p.motor : p.sqlite, n);
        b->Unit(benchmark::kMicrosecond);
        if (p.iteracoes > 0) b->Iterations(p.iteracoes);
      }
}

}  // namespace

int main(int argc, char** argv) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  registrar();
  benchmark::Initialize(&argc, argv);
  Razoes razoes;
  benchmark::RunSpecifiedBenchmarks(&razoes);
  benchmark::Shutdown();
  return 0;
}
