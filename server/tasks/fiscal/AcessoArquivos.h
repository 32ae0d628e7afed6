#pragma once
// Small helpers the import's units share around the record engine and the
// desktop files they read.
#include <cstdint>
#include <string>

#include "qwvcl/recordengine/QWDataSource.h"

// Closes a data source on every path out of a scope.
struct FecharAoSair {
  QWDataSource& ds;
  ~FecharAoSair() { ds.Close(); }
};

// The data source's record buffer as bytes (Windows-1252, as in the file).
std::string bufferRegistro(const QWDataSource& ds);

// The file's modification time in milliseconds; -1 when it cannot be
// examined.
int64_t idadeArquivo(const std::string& arquivo);
