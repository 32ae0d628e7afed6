#pragma once
// Keys of the records that the first levels of key searches probe, kept for
// the whole process, across the opens of each table.
//
// Every binary search of an index probes the same few records first, and a
// search after an open reads each of them with a read call: at a million
// records, half of a search's twenty reads go to records every search reads.
// Their keys are kept here, per data file (name and inode) and index, under
// the file's time and size when they were read; another time or size drops
// them.
//
// A kept key is a guide, never an answer: another program may have changed
// the record within the file times' resolution. The search reads afresh the
// record it finds and the one before it, and when it finds nothing it reads
// again the records whose kept keys led it and searches afresh if one
// changed (QWDataSource::buscarUsandoIndice). So a search answers as one
// that read every probe would.
//
// A data source takes the table of an index once (obter, under the store's
// lock) and keeps it while it serves; each probe then looks up its record
// in that table without a lock and without walking a tree: a slot array
// addressed by the record number, whose entries are never changed once
// published (a new key is a new entry, the old one lives as long as the
// table). Writers of one table take its own lock; they are the probes that
// read the file, which cost far more.
//
// Bounded: a few thousand keys per index and file, sixteen indexes; past
// that, what is kept is dropped and filled again. Every function may be
// called from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ChavesSondadas {

struct Indice {
  std::string arquivo;  // the data file, as composed
  uint64_t inode = 0;
  int64_t mtime = 0, tamanho = 0;  // the data file's, when the view was built
  int numero = 0;                  // the index's position in the table
};

// The keys kept for one index of one data file, at one time and size.
class Tabela {
 public:
  explicit Tabela(Indice indice) : indice_(std::move(indice)) {}
  Tabela(const Tabela&) = delete;
  Tabela& operator=(const Tabela&) = delete;

  // Whether it holds the keys of this file, index, time and size, and has
  // not been dropped since.
  bool serve(const std::string& arquivo, uint64_t inode, int64_t mtime, int64_t tamanho, int numero) const {
    return viva_.load(std::memory_order_relaxed) && inode == indice_.inode && mtime == indice_.mtime &&
           tamanho == indice_.tamanho && numero == indice_.numero && arquivo == indice_.arquivo;
  }
  // The key kept for `registro`, or a null view when none is. Its bytes
  // stay as they are for the table's life.
  std::string_view buscar(int32_t registro) const;
  // Keeps `chave`, just read from the file, as the key of `registro`.
  void guardar(int32_t registro, const std::string& chave);
  // No longer served: the data sources that hold it take a new one.
  void largar() { viva_.store(false, std::memory_order_relaxed); }

 private:
  // One block per key, the text after the number: a probe's look-up
  // touches the slot and the block, nothing else.
  struct Entrada {
    int32_t registro;
    uint32_t tamanho;
    char texto[1];
  };
  struct Libera {
    void operator()(Entrada* e) const { ::operator delete(e); }
  };
  static constexpr std::size_t kVagas = 8192;  // a power of two, twice the keys kept

  const Indice indice_;
  std::atomic<bool> viva_{true};
  std::array<std::atomic<const Entrada*>, kVagas> vagas_{};
  std::mutex escrita_;
  std::vector<std::unique_ptr<Entrada, Libera>> entradas_;  // every entry published, for the table's life
  std::size_t ocupadas_ = 0;
};

// The table kept for `indice`, a new one when none is kept for its file,
// inode and index or the kept one is for another time or size. The tables
// this thread took last are looked at first, without the store's lock.
std::shared_ptr<Tabela> obter(const Indice& indice);

// Drops everything kept (the benchmarks: a process's first open).
void esquecerTodas();

}  // namespace ChavesSondadas
