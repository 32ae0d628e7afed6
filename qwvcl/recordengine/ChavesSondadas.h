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
// Bounded: a few thousand keys per index and file, sixteen indexes; past
// that, what is kept is dropped and filled again. Every function may be
// called from any thread.
#include <cstdint>
#include <string>

namespace ChavesSondadas {

struct Indice {
  std::string arquivo;  // the data file, as composed
  uint64_t inode = 0;
  int64_t mtime = 0, tamanho = 0;  // the data file's, when the view was built
  int numero = 0;                  // the index's position in the table
};

// The key kept for `registro` under `indice` into `chave`; false (and `chave`
// untouched) when none is kept.
bool buscar(const Indice& indice, int32_t registro, std::string& chave);

// Keeps `chave`, just read from the file, as the key of `registro`.
void guardar(const Indice& indice, int32_t registro, const std::string& chave);

// Drops everything kept (the benchmarks: a process's first open).
void esquecerTodas();

}  // namespace ChavesSondadas
