#pragma once
// The tests' seam into an NF-e document: its inside (the record writers, the
// streams and the state they share), for the tests, the fuzz target and the
// benchmark that drive one writer or one step at a time. The task itself
// sees only the document's public face. Needs nothing of GoogleTest.
#include "server/tasks/fiscal/TDocumentoImportacaoNfe.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

struct TDocumentoImportacaoNfeTeste {
  // The document's inside; it lives as long as the document.
  static TDocumentoImportacaoNfeRegistros& registros(TDocumentoImportacaoNfe& documento) {
    return *documento.Registros;
  }
};
