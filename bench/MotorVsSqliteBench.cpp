// The record engine beside SQLite doing the same work in one run, on a table
// of 496-byte records with two indexes, at 10,000, 100,000 and 1,000,000
// records: one insert, a full scan in name order reading one field, a key
// search, and an update (search, edit, post) that moves the record in one
// index. SQLite runs with WAL and synchronous=NORMAL, one transaction per
// statement: like the engine, it survives a killed process but does not wait
// for the disk.
//
// Each work runs twice. Warm: many operations on one open table. Cold: what a
// task run pays, the first operation after an open: every iteration opens the
// table (a new data source; a new SQLite connection), does one operation and
// closes; only the operation is timed, the open and close show apart as
// open_close_us. The files stay in the page cache either way. The engine runs
// cold once more as "first": before each open what the process keeps across
// opens is dropped (the keys of the records key searches probe first, the
// load the last close handed over), as in a process opening the table for
// the first time (its table sets it beside SQLite cold).
//
// After the runs a table prints mean and median per operation, engine beside
// SQLite, per work, mode and size, and a second one the mean of open,
// operation and close together for the cold modes, with the load average of
// the machine.
// Reads run before writes at each size, since the writes grow the tables.
// The tables live in temporary folders (about 1.1 GB at the largest size),
// removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/TabelaBench.h"
#include "platform/base/LittleEndian.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/CargasGuardadas.h"
#include "qwvcl/recordengine/ChavesSondadas.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Miscelan.h"

namespace {

constexpr int kTamanhos[] = {10000, 100000, 1000000};

using Tabela = TabelaBench;
const auto aleatorio = aleatorioBench;
using Relogio = std::chrono::steady_clock;

double segundos(Relogio::time_point de, Relogio::time_point ate) {
  return std::chrono::duration<double>(ate - de).count();
}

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

// The same order as the engine's walk over its Nome index: through the name
// index, each row fetched from the table.
constexpr const char* kVarrer = "SELECT data FROM t ORDER BY nome";
constexpr const char* kBuscar = "SELECT codigo FROM t WHERE nome = ?";
constexpr const char* kAlterar = "UPDATE t SET data = ? WHERE nome = ?";
constexpr const char* kInserir = "INSERT INTO t(nome, data, valores) VALUES(?, ?, ?)";

struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt *inserir = nullptr, *varrer = nullptr, *buscar = nullptr, *alterar = nullptr;
  ~Sqlite() { fechar(); }
  void abrir(const std::string& arquivo) {
    exigir(sqlite3_open(arquivo.c_str(), &db), db, "open");
    executar("PRAGMA synchronous=NORMAL");
  }
  void fechar() {
    for (auto** s : {&inserir, &varrer, &buscar, &alterar}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    sqlite3_close(db);
    db = nullptr;
  }
  void preparar() {
    inserir = preparar(kInserir);
    varrer = preparar(kVarrer);
    buscar = preparar(kBuscar);
    alterar = preparar(kAlterar);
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

  std::string arquivoSqlite() const { return pasta.pathWithSlash() + "bench.db"; }

  void abrirMotor(QWDataSource& d) {
    d.SetTabela(&tabela.t);
    d.SetValidarCampos(false);  // as the server programs write
    d.SetIndiceNome("Nome");
    d.Open(false);
  }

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
    ds.SetValidarCampos(false);
    ds.ReindexaBD(false, false);
    abrirMotor(ds);

    sql.abrir(arquivoSqlite());
    sql.executar("PRAGMA journal_mode=WAL");
    sql.executar("CREATE TABLE t(codigo INTEGER PRIMARY KEY, nome TEXT, data INTEGER, valores BLOB)");
    sql.executar("CREATE INDEX t_nome ON t(nome)");
    sql.executar("CREATE INDEX t_data ON t(data)");
    sql.inserir = sql.preparar(kInserir);
    sql.executar("BEGIN");
    for (int i = 0; i < n; ++i)
      sql.incluir(nomeDe(static_cast<uint32_t>(i)), dataDe(static_cast<uint32_t>(i)), valores);
    sql.executar("COMMIT");
    sql.executar("ANALYZE");
    sqlite3_finalize(sql.inserir);
    sql.inserir = nullptr;
    sql.preparar();
    exigirOrdemDoIndice();
  }

  // A scan that sorted instead of walking the name index would not be the
  // engine's work.
  void exigirOrdemDoIndice() {
    sqlite3_stmt* plano = sql.preparar((std::string("EXPLAIN QUERY PLAN ") + kVarrer).c_str());
    std::string texto;
    while (sqlite3_step(plano) == SQLITE_ROW)
      texto += reinterpret_cast<const char*>(sqlite3_column_text(plano, 3)) + std::string("\n");
    sqlite3_finalize(plano);
    if (texto.find("t_nome") == std::string::npos || texto.find("TEMP B-TREE") != std::string::npos) {
      std::fprintf(stderr, "sqlite scan plan is not the name index:\n%s", texto.c_str());
      std::abort();
    }
  }
};

Base& base(int n) {
  static std::map<int, std::unique_ptr<Base>> bases;
  auto& b = bases[n];
  if (!b) b = std::make_unique<Base>(n);
  vg.DiretorioSecundario = b->pasta.pathWithSlash();
  return *b;
}

// Each iteration's time, for the median and the tail beside the mean.
class Amostras {
 public:
  explicit Amostras(benchmark::State& state) : state_(state) {}
  void medir(double s) {
    tempos_.push_back(s);
    state_.SetIterationTime(s);
  }
  void extra(const char* nome, double s) { extras_[nome] += s; }
  ~Amostras() {
    if (tempos_.empty()) return;
    std::sort(tempos_.begin(), tempos_.end());
    auto quantil = [&](double q) {
      return tempos_[std::min(tempos_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(tempos_.size())))];
    };
    state_.counters["p50_us"] = quantil(0.5) * 1e6;
    state_.counters["p99_us"] = quantil(0.99) * 1e6;
    for (const auto& [nome, total] : extras_) state_.counters[nome] = total * 1e6 / static_cast<double>(tempos_.size());
  }

 private:
  benchmark::State& state_;
  std::vector<double> tempos_;
  std::map<std::string, double> extras_;
};

// ---- The operations, once per side ----------------------------------------------------

int64_t varrerMotor(QWDataSource& ds, int offset) {
  int64_t soma = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) soma += plat::readLE<int32_t>(ds.BufferRegistro().data() + offset);
  return soma;
}

int64_t varrerSqlite(sqlite3_stmt* varrer) {
  int64_t soma = 0;
  while (sqlite3_step(varrer) == SQLITE_ROW) soma += sqlite3_column_int(varrer, 0);
  sqlite3_reset(varrer);
  return soma;
}

bool buscarMotor(QWDataSource& ds, uint32_t r) { return ds.BuscaKeyBD("Nome", nomeDe(r), false, false); }

bool buscarSqlite(sqlite3_stmt* buscar, uint32_t r) {
  const std::string nome = nomeDe(r);
  sqlite3_bind_text(buscar, 1, nome.c_str(), static_cast<int>(nome.size()), SQLITE_STATIC);
  const bool achou = sqlite3_step(buscar) == SQLITE_ROW;
  sqlite3_reset(buscar);
  return achou;
}

// New names and dates land anywhere in both indexes.
void incluirMotor(QWDataSource& ds, uint32_t r) {
  ds.Insert();
  ds.SV("Nome", nomeDe(r, "NOVA"));
  ds.SV("Data", std::to_string(dataDe(r) % 100) + "0" + std::to_string(1 + r % 9) + std::to_string(1990 + r % 30));
  ds.Post();
}

void incluirSqlite(Sqlite& sql, uint32_t r) {
  static const std::vector<uint8_t> valores(48 * 8);
  sql.incluir(nomeDe(r, "NOVA"), dataDe(r), valores);
}

// Search by name, change the date: the record moves in the Data index.
bool alterarMotor(QWDataSource& ds, uint32_t r) {
  if (!ds.BuscaKeyBD("Nome", nomeDe(r), true, false)) return false;
  ds.Edit();
  ds.SV("Data", "0" + std::to_string(1 + r % 9) + "0" + std::to_string(1 + r % 9) + std::to_string(1990 + r % 30));
  ds.Post();
  return true;
}

void alterarSqlite(Sqlite& sql, uint32_t r) {
  const std::string nome = nomeDe(r);
  sqlite3_bind_int(sql.alterar, 1, 19900101 + static_cast<int>(r % 9) * 101);
  sqlite3_bind_text(sql.alterar, 2, nome.c_str(), static_cast<int>(nome.size()), SQLITE_STATIC);
  exigir(sqlite3_step(sql.alterar), sql.db, "update");
  sqlite3_reset(sql.alterar);
}

enum class Obra { scan, search, insert, update };

// One operation of `obra` on an open table; false when a key was not found.
bool operarMotor(Obra obra, Base& b, QWDataSource& ds, uint32_t& s) {
  const uint32_t n = static_cast<uint32_t>(b.n);
  switch (obra) {
    case Obra::scan: benchmark::DoNotOptimize(varrerMotor(ds, b.tabela.t.CamposDef[2].Offset)); return true;
    case Obra::search: return buscarMotor(ds, aleatorio(s) % n);
    case Obra::insert: incluirMotor(ds, aleatorio(s)); return true;
    case Obra::update: return alterarMotor(ds, aleatorio(s) % n);
  }
  return false;
}

bool operarSqlite(Obra obra, Base& b, Sqlite& sql, uint32_t& s) {
  const uint32_t n = static_cast<uint32_t>(b.n);
  switch (obra) {
    case Obra::scan: benchmark::DoNotOptimize(varrerSqlite(sql.varrer)); return true;
    case Obra::search: return buscarSqlite(sql.buscar, aleatorio(s) % n);
    case Obra::insert: incluirSqlite(sql, aleatorio(s)); return true;
    case Obra::update: alterarSqlite(sql, aleatorio(s) % n); return true;
  }
  return false;
}

uint32_t sementeDe(Obra obra) {
  switch (obra) {
    case Obra::scan: return 1;
    case Obra::search: return 12345;
    case Obra::insert: return 99;
    case Obra::update: return 777;
  }
  return 1;
}

// Warm: the table stays open. A warm scan walks once untimed first: the goal
// is a scan from the page cache over pages already touched.
void quenteMotor(benchmark::State& state, int n, Obra obra) {
  Base& b = base(n);
  uint32_t s = sementeDe(obra);
  if (obra == Obra::scan) operarMotor(obra, b, b.ds, s);
  Amostras amostras(state);
  bool ok = true;
  for (auto _ : state) {
    const auto t0 = Relogio::now();
    ok = operarMotor(obra, b, b.ds, s) && ok;
    amostras.medir(segundos(t0, Relogio::now()));
  }
  if (!ok) state.SkipWithError("chave n\u00e3o encontrada");
}

void quenteSqlite(benchmark::State& state, int n, Obra obra) {
  Base& b = base(n);
  uint32_t s = sementeDe(obra);
  if (obra == Obra::scan) operarSqlite(obra, b, b.sql, s);
  Amostras amostras(state);
  bool ok = true;
  for (auto _ : state) {
    const auto t0 = Relogio::now();
    ok = operarSqlite(obra, b, b.sql, s) && ok;
    amostras.medir(segundos(t0, Relogio::now()));
  }
  if (!ok) state.SkipWithError("chave n\u00e3o encontrada");
}

// Cold: a new data source per iteration, opened, one operation, closed, as a
// task run does. The warm data source is closed meanwhile, as in a process
// that has only the task's.
void frioMotor(benchmark::State& state, int n, Obra obra, bool primeira) {
  Base& b = base(n);
  b.ds.Close();
  uint32_t s = sementeDe(obra) + (primeira ? 2 : 1);
  bool ok = true;
  {
    Amostras amostras(state);
    for (auto _ : state) {
      if (primeira) {
        ChavesSondadas::esquecerTodas();
        CargasGuardadas::esquecerTodas();
      }
      QWDataSource ds{"DSFrio"};
      const auto t0 = Relogio::now();
      b.abrirMotor(ds);
      const auto t1 = Relogio::now();
      ok = operarMotor(obra, b, ds, s) && ok;
      const auto t2 = Relogio::now();
      ds.Close();
      const auto t3 = Relogio::now();
      amostras.medir(segundos(t1, t2));
      amostras.extra("open_close_us", segundos(t0, t1) + segundos(t2, t3));
    }
  }
  b.abrirMotor(b.ds);
  if (!ok) state.SkipWithError("chave n\u00e3o encontrada");
}

void frioMotorMantido(benchmark::State& state, int n, Obra obra) { frioMotor(state, n, obra, false); }
void primeiraMotor(benchmark::State& state, int n, Obra obra) { frioMotor(state, n, obra, true); }

// Cold for SQLite: a new connection per iteration; the operation's time
// includes preparing its statement, where the first statement reads the
// schema.
void frioSqlite(benchmark::State& state, int n, Obra obra) {
  Base& b = base(n);
  b.sql.fechar();
  uint32_t s = sementeDe(obra) + 1;
  bool ok = true;
  {
    Amostras amostras(state);
    for (auto _ : state) {
      Sqlite sql;
      const auto t0 = Relogio::now();
      sql.abrir(b.arquivoSqlite());
      const auto t1 = Relogio::now();
      switch (obra) {
        case Obra::scan: sql.varrer = sql.preparar(kVarrer); break;
        case Obra::search: sql.buscar = sql.preparar(kBuscar); break;
        case Obra::insert: sql.inserir = sql.preparar(kInserir); break;
        case Obra::update: sql.alterar = sql.preparar(kAlterar); break;
      }
      ok = operarSqlite(obra, b, sql, s) && ok;
      const auto t2 = Relogio::now();
      sql.fechar();
      const auto t3 = Relogio::now();
      amostras.medir(segundos(t1, t2));
      amostras.extra("open_close_us", segundos(t0, t1) + segundos(t2, t3));
    }
  }
  b.sql.abrir(b.arquivoSqlite());
  b.sql.preparar();
  if (!ok) state.SkipWithError("chave n\u00e3o encontrada");
}

// ---- Ratios ------------------------------------------------------------------------------

// Prints as the console does, and keeps each run's mean and median per
// operation to print engine beside SQLite per work, mode and size at the end.
class Razoes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0 && !r.error_occurred) {
        std::string nome = r.benchmark_name();
        nome = nome.substr(0, nome.find("/iterations:"));
        nome = nome.substr(0, nome.find("/manual_time"));
        Tempo& t = tempos_[nome];
        t.media = r.real_accumulated_time / static_cast<double>(r.iterations);
        auto p50 = r.counters.find("p50_us");
        t.mediana = p50 == r.counters.end() ? t.media : p50->second.value / 1e6;
        auto abrir = r.counters.find("open_close_us");
        t.abrirFechar = abrir == r.counters.end() ? -1 : abrir->second.value / 1e6;
      }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto us = [](double s) { return Redondo(s * 1e6, 1); };
    auto vezes = [](double a, double b) { return Redondo(a / b, 2); };
    std::printf("\n%-8s %-5s %8s %12s %12s %12s %12s %8s %8s\n", "work", "mode", "records", "engine mean", "engine p50",
                "sqlite mean", "sqlite p50", "x mean", "x p50");
    for (const char* obra : {"insert", "scan", "search", "update"})
      for (const char* modo : {"first", "cold", "warm"})
        for (int n : kTamanhos) {
          const std::string sufixo = std::string("/") + modo + "/" + std::to_string(n);
          const std::string sufixoSqlite =
              std::string("/") + (std::string(modo) == "first" ? "cold" : modo) + "/" + std::to_string(n);
          auto m = tempos_.find(std::string(obra) + "/engine" + sufixo);
          auto s = tempos_.find(std::string(obra) + "/sqlite" + sufixoSqlite);
          if (m == tempos_.end() || s == tempos_.end()) continue;
          // Numbers through the one locale-proof formatter; printf only pads texts.
          std::printf("%-8s %-5s %8d %9s us %9s us %9s us %9s us %7sx %7sx\n", obra, modo, n,
                      us(m->second.media).c_str(), us(m->second.mediana).c_str(), us(s->second.media).c_str(),
                      us(s->second.mediana).c_str(), vezes(m->second.media, s->second.media).c_str(),
                      vezes(m->second.mediana, s->second.mediana).c_str());
        }
    std::printf("\n%-8s %-5s %8s %20s %20s %8s\n", "work", "mode", "records", "engine open+op+close",
                "sqlite open+op+close", "x");
    for (const char* obra : {"insert", "search", "update"})
      for (const char* modo : {"first", "cold"})
        for (int n : kTamanhos) {
          auto m = tempos_.find(std::string(obra) + "/engine/" + modo + "/" + std::to_string(n));
          auto s = tempos_.find(std::string(obra) + "/sqlite/cold/" + std::to_string(n));
          if (m == tempos_.end() || s == tempos_.end() || m->second.abrirFechar < 0 || s->second.abrirFechar < 0)
            continue;
          const double motor = m->second.media + m->second.abrirFechar;
          const double sqlite = s->second.media + s->second.abrirFechar;
          std::printf("%-8s %-5s %8d %17s us %17s us %7sx\n", obra, modo, n, us(motor).c_str(), us(sqlite).c_str(),
                      vezes(motor, sqlite).c_str());
        }
    double carga[3] = {};
    if (getloadavg(carga, 3) == 3)
      std::printf("\nload average: %s %s %s\n", Redondo(carga[0], 2).c_str(), Redondo(carga[1], 2).c_str(),
                  Redondo(carga[2], 2).c_str());
  }

 private:
  struct Tempo {
    double media = 0, mediana = 0;
    double abrirFechar = -1;  // the cold runs' open and close, per iteration
  };
  std::map<std::string, Tempo> tempos_;
};

void registrar() {
  using Corrida = void (*)(benchmark::State&, int, Obra);
  struct Par {
    const char* nome;
    Obra obra;
    int quentes, frias;  // iterations; 0: as many as the library chooses
  };
  const Par pares[] = {{"scan", Obra::scan, 3, 2},
                       {"search", Obra::search, 0, 100},
                       {"insert", Obra::insert, 300, 100},
                       {"update", Obra::update, 300, 100}};
  enum class Modo { first, cold, warm };
  for (int n : kTamanhos)
    for (const Par& p : pares)
      for (Modo modo : {Modo::first, Modo::cold, Modo::warm})
        for (bool motor : {true, false}) {
          if (modo == Modo::first && !motor) continue;
          const bool frio = modo != Modo::warm;
          const std::string nome = std::string(p.nome) + (motor ? "/engine/" : "/sqlite/") +
                                   (modo == Modo::first ? "first/"
                                    : frio              ? "cold/"
                                                        : "warm/") +
                                   std::to_string(n);
          Corrida corrida = modo == Modo::first ? primeiraMotor
                            : frio              ? (motor ? frioMotorMantido : frioSqlite)
                                                : (motor ? quenteMotor : quenteSqlite);
          auto* b = benchmark::RegisterBenchmark(nome.c_str(), corrida, n, p.obra);
          b->Unit(benchmark::kMicrosecond)->UseManualTime();
          const int iteracoes = frio ? p.frias : p.quentes;
          if (iteracoes > 0) b->Iterations(iteracoes);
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
