#pragma once
// Small helpers the import's units share around the record engine and the
// desktop files they read.
#include <cstdint>
#include <string>
#include <string_view>

#include "qwvcl/recordengine/QWDataSource.h"

// The data source's record buffer as bytes (Windows-1252, as in the file).
std::string bufferRegistro(const QWDataSource& ds);

// The whole content of a local file, read with sharing allowed (the desktop
// program may hold it open); throws plat::Exception naming `nome` when it
// cannot be opened or read.
std::string lerArquivoCompartilhado(const std::string& caminhoLocal, const std::string& nome);

// The file's modification time in milliseconds; -1 when it cannot be
// examined.
int64_t idadeArquivo(const std::string& arquivo);

class QWTable;
// A field of a record image as the table defines it: its first byte as a
// signed number (the flags and option codes of the desktop programs), or its
// text up to the first NUL, trimmed and in UTF-8. A record too short for the
// field (an empty image) or a name the table lacks gives 0 or "".
int byteCampo(QWTable& tabela, std::string_view registro, const std::string& nome);
std::string textoCampo(QWTable& tabela, std::string_view registro, const std::string& nome);
// The same, of the data source's current record.
int byteCampo(QWDataSource& ds, const std::string& nome);

// Binds a data source to a table in an explicit folder (local, with its
// trailing '/') and opens it: for reading, or for writing with the field
// checks off, as the server programs write. Close it with FecharAoSair
// (qwvcl/recordengine/FecharAoSair.h).
void abrirNaPasta(QWDataSource& ds, QWTable& tabela, const std::string& pasta, bool somenteLeitura);
