#pragma once
// Writing a report's output file without ever leaving a half-written one.
#include <cstddef>
#include <functional>
#include <string>

// Runs `escreve` into a new file beside `nome` and renames it over `nome`
// once the writer and the close succeeded; on any failure the new file is
// removed and the old one is left as it was. `escreve` gets the sink its
// bytes go to; the sink throws plat::Exception when the disk refuses them.
void gravaSubstituindo(const std::string& nome,
                       const std::function<void(const std::function<void(const char*, std::size_t)>&)>& escreve);

// Writes all n bytes to the open file; throws plat::Exception ("Erro
// gravando arquivo de relatório") when the disk refuses them.
void gravaTudo(int fd, const char* dados, std::size_t n);
