#pragma once
// What the last data source closed on a data file had built from it, kept
// for the process until the next open of that file takes it: the index
// arrays, the deleted list and the memory of the view.
//
// A task opens a table, writes one record and closes it, often many times a
// run. Each open would read every index of a million records again, check
// each one entry per live record and build the automatic key index and the
// view in fresh memory. With what was built kept, the open still reads the
// index files and the deleted list (another program may have written any of
// them), but when they only gained records appended at the data file's end
// it checks them against the arrays kept and extends the automatic key
// index; anything else is built again as by a first open. Nothing kept is
// trusted without that check, so it answers as a first open would.
//
// With the load goes the mapping of the data file the data source read
// from (MapaDados.h), taken only while it is of the file then open and not
// longer than it, and the tables of kept probe keys it used
// (ChavesSondadas.h), each asked again whether it serves before a search
// reads through it.
//
// A data source hands its load over at its close and takes one at its first
// load; one data source holds a load at a time. Bounded: a few loads and a
// few million entries; past that the oldest are dropped. Every function may
// be called from any thread.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qwvcl/recordengine/IndicesMemoria.h"
#include "qwvcl/recordengine/MapaDados.h"

namespace ChavesSondadas {
class Tabela;
}  // namespace ChavesSondadas

// Which file and table a load was built for, and from what.
struct IdentidadeCarga {
  std::string arquivo;     // the data file, as composed
  uint64_t inode = 0;      // of the data file, when built
  std::string assinatura;  // the table's permanent indexes (QWDataSource::assinaturaIndices)
  int32_t registros = 0;   // records of the data file the arrays are exact for
  int indiceChave = -1;    // position of the automatic key index; -1 when none is built
};

struct CargaGuardada {
  IdentidadeCarga identidade;
  // Exactly one entry per live record in every permanent index, and the
  // automatic key index the live records in file order.
  IndicesMemoria indices;
  std::vector<int32_t> excluidos;  // sorted, each once
  std::vector<int32_t> vista;      // memory only, empty
  // The data file's mapping and the record reads made without one: a run
  // that opens a table for a few searches many times makes one mapping,
  // and the first search after an open reads pages already touched.
  MapaDados mapa;
  // The tables of kept probe keys the data source was reading through, per
  // index: the next open takes those still alive and asks each whether it
  // serves its view's file, time and size, without a look through the
  // process's store. Weak: a table the store dropped goes as it would.
  std::array<std::weak_ptr<ChavesSondadas::Tabela>, IndicesMemoria::kMaximo> guias;
};

namespace CargasGuardadas {

// Keeps `carga`, replacing one kept for the same file.
void guardar(CargaGuardada&& carga);

// The load kept for the data file `arquivo` (inode `inode`) of a table
// whose permanent indexes give `assinatura`, taken out of the store.
std::optional<CargaGuardada> retirar(const std::string& arquivo, uint64_t inode, const std::string& assinatura);

// Drops everything kept (the benchmarks: a process's first open).
void esquecerTodas();

}  // namespace CargasGuardadas
