#pragma once
// NF-e files reach the import folder from many issuers, some in Windows-1252
// although the parser expects UTF-8 unless told otherwise.
#include <string>

// False for valid UTF-8, left as it is. Any other text is taken as
// Windows-1252 and becomes UTF-8 with the byte-order mark (true): its
// declaration is kept, and the mark makes the XML reader take the text as
// UTF-8.
bool converterParaUtf8(std::string& bytes);

// The file rewritten by converterParaUtf8 when it is not valid UTF-8,
// replacing it whole (a temporary file beside it renamed over it), so a
// crash never leaves half a document. `arquivo` is a local path. Throws
// plat::Exception when the file cannot be read or written.
void prepararArquivoUtf8(const std::string& arquivo);
