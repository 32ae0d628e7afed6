#pragma once
// Where the filter and highlight language meets the cursor. The cursor holds
// two prepared expressions (filter and highlight) and applies them to the raw
// bytes of a record; the language itself (checking a text, compiling it,
// evaluating it) plugs in through QWLinguagemFiltro. The engine's own
// language (ValidaFiltro.h, QWExpressaoFiltro.h) is installed from the start;
// tests may replace it, once, before threads.
#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class File;
}
class QWDataSource;
class QWTable;

// The texts of the checker's result codes 0 to 8 (1 is "valid").
extern const char* const ErrosFiltro[9];

enum TipoFiltroDestaque { tfdFiltro = 0, tfdDestaque = 1 };

// A compiled expression. Owned by the data source that prepared it.
class QWExpressaoPreparada {
 public:
  virtual ~QWExpressaoPreparada() = default;
  // The expression compares a memo field: the cursor opens the memo file
  // (read-only) around the evaluation and passes it.
  virtual bool usaMemo() const = 0;
  // Whether the record (plain bytes of the table's record size) matches.
  // `memo` is the open memo file when usaMemo(), else nullptr. May throw.
  virtual bool AplicaFiltro(QWDataSource& ds, const uint8_t* registro, plat::File* memo) = 0;
};

struct QWLinguagemFiltro {
  // Result code 0 to 8 for the text against the table (1: valid).
  int (*ValidaFiltro)(const std::string& expressao, QWTable& tabela, bool opcoesPorTexto);
  // The compiled form of a valid text; nullptr for an empty text.
  std::unique_ptr<QWExpressaoPreparada> (*PreparaFiltro)(QWDataSource& ds, const std::string& expressao,
                                                         bool opcoesPorTexto);
};

const QWLinguagemFiltro& linguagemFiltro();
// Replaces the language (null members keep the current ones).
void instalarLinguagemFiltro(const QWLinguagemFiltro& linguagem);
