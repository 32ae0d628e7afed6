#pragma once
// NF-e files reach the import folder from many issuers, some in Windows-1252
// although the parser expects UTF-8 unless told otherwise.
#include <string>

// Leaves a file of valid UTF-8 as it is. Any other file is read as
// Windows-1252 and written back as UTF-8 with the byte-order mark, replacing
// it whole (a temporary file beside it renamed over it), so a crash never
// leaves half a document; its declaration is kept, and the mark makes the
// XML reader take the text as UTF-8. `arquivo` is a local path. Throws
// plat::Exception when the file cannot be read or written.
void prepararArquivoUtf8(const std::string& arquivo);
