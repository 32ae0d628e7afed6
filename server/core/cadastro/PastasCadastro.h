#pragma once
// What the company registry reads of the desktop systems' folders besides the
// tables: the sub-folders of a folder in the order the desktop programs'
// file system lists them, the structure version of a "versoes.qd", and the
// folders as the record engine takes them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pastasCadastro {

struct Subpasta {
  std::string nome;        // as stored on disk
  bool simbolico = false;  // a symbolic link to a folder
};

// The folders (links to folders included) inside the local folder `pasta`,
// sorted as Windows lists them: by the upper-cased names, byte by byte.
// Empty when the folder cannot be read.
std::vector<Subpasta> subpastas(const std::filesystem::path& pasta);

struct Versao {
  bool existe = false;
  bool aberto = false;  // opened for reading and writing
  int32_t valor = 0;    // little-endian, missing bytes read as zero
};

// A Windows-form folder as the record engine takes it: local, ending with
// one '/'; empty on an unmapped drive.
std::string pastaEngine(const std::string& pastaWindows);

// The version file at a Windows-form path (found without regard to case; on
// an unmapped drive it does not exist).
Versao lerVersao(const std::string& arquivoWindows);

}  // namespace pastasCadastro
