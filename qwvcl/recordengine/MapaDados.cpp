#include "qwvcl/recordengine/MapaDados.h"

#include <sys/stat.h>

namespace {

// The first touch of every page of a fresh mapping costs a page fault, far
// dearer than a read call where faults exit to the hypervisor. A task run
// opens a table, does a few searches and posts (tens of reads) and closes:
// mapping the file for them costs more than it saves. A walk makes many
// more reads, and maps the file once that many have gone through it.
constexpr int kLeiturasAntesDoMapa = 4096;

}  // namespace

const uint8_t* MapaDados::mapear(const plat::File& arquivo, int64_t tamanhoArquivo, int64_t posicao, std::size_t n) {
  // Records appended after the mapping was made are read, until they add up
  // to an eighth of it, when it is made again.
  if (posicao + static_cast<int64_t>(n) <= tamanhoArquivo) {
    if (mapa_.size() == 0 && leiturasSemMapa_ < kLeiturasAntesDoMapa) {
      ++leiturasSemMapa_;
      return nullptr;
    }
    if (mapa_.size() == 0 || tamanhoArquivo - mapa_.size() > mapa_.size() / 8) {
      struct stat st {};
      inode_ = ::fstat(arquivo.fd(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
      mapa_.map(arquivo, tamanhoArquivo);
    }
  }
  if (!mapa_.covers(posicao, n)) return nullptr;
  return mapa_.data() + posicao;
}

void MapaDados::esquecer() {
  mapa_.reset();
  leiturasSemMapa_ = 0;
  inode_ = 0;
}

bool MapaDados::serve(const plat::File& arquivo, uint64_t inode) const {
  struct stat aberto {};
  return inode == inode_ && ::fstat(arquivo.fd(), &aberto) == 0 && static_cast<uint64_t>(aberto.st_ino) == inode_ &&
         static_cast<int64_t>(aberto.st_size) >= mapa_.size();
}
