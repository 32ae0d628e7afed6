#pragma once
// Where the report engine puts the files it hands to the user's desktop
// (spreadsheets, direct views): the user's own temporary folder. Any thread.

#include <string>

// $TMPDIR when it is set and names a folder; else /tmp/vorn-temp-<uid>, made
// with mode 0700 when missing and refused ("Pasta temporária insegura: ...")
// when it is a link, not ours, or open to others. The answer ends with "/".
std::string pastaTemporariaUsuario();

// Makes a new, empty file in pasta (ending with "/"), named base + extensao,
// or base + " (2)" + extensao and so on when that name is taken: an existing
// file is never replaced. A "/" or a control character in base becomes "_";
// an empty base is "arquivo". Answers the file's full name.
std::string criarArquivoNovo(const std::string& pasta, const std::string& base, const std::string& extensao);
