#pragma once
// The mapping of a data file that a data source's walks and key searches
// read records from, instead of one read call per record: made only once a
// walk has read enough records through the file, and made again when
// records appended since add up to an eighth of it.
//
// It sees another program's writes at once, as a read would (FileMapping.h);
// it never holds the file's share modes or locks. Owned by one data source,
// used by its thread only; at the close it goes with the data source's load
// (CargasGuardadas.h), mapping and count of reads, to the next open of the
// file, which keeps it only while it serves the file then open (serve).
#include <cstddef>
#include <cstdint>

#include "platform/files/File.h"
#include "platform/files/FileMapping.h"

class MapaDados {
 public:
  // The bytes of record `registro` (of `tamanhoRegistro` bytes) of the open
  // data file `arquivo`, `tamanhoArquivo` bytes long as last seen; the
  // mapping is made or renewed here when worth it. nullptr where the bytes
  // are not mapped (a record past the mapping, too few reads yet, a closed
  // file): the caller reads the file.
  const uint8_t* registro(const plat::File& arquivo, int64_t tamanhoArquivo, int tamanhoRegistro, int32_t registro) {
    const int64_t posicao = static_cast<int64_t>(registro) * tamanhoRegistro;
    const std::size_t n = static_cast<std::size_t>(tamanhoRegistro);
    if (registro < 0 || tamanhoRegistro <= 0 || !arquivo.isOpen()) return nullptr;
    if (mapa_.covers(posicao, n)) return mapa_.data() + posicao;
    return mapear(arquivo, tamanhoArquivo, posicao, n);
  }
  // Drops the mapping; the reads go through the file again until a walk
  // makes a new one worth its first touches.
  void esquecer();
  bool mapeado() const { return mapa_.size() > 0; }
  // Whether the mapping may stay for the open file `arquivo`, whose name now
  // leads to inode `inode`: it is the file mapped and no shorter than the
  // mapping (a read past a file's end kills the process).
  bool serve(const plat::File& arquivo, uint64_t inode) const;

 private:
  const uint8_t* mapear(const plat::File& arquivo, int64_t tamanhoArquivo, int64_t posicao, std::size_t n);

  plat::FileMapping mapa_;
  int leiturasSemMapa_ = 0;  // record reads through the file since the last drop
  uint64_t inode_ = 0;       // of the file mapped, when it was mapped
};
