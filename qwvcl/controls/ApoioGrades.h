#pragma once
// What the library's data grids (the read-only list QWGrid and the editable
// QWGridEdit) share. GUI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWDefCampos.h"

class QLineEdit;
class QPainter;
class QWidget;
class QRect;
class QWDataSource;

namespace qwvcl::grades {

// Whether a column of a field of this type is right-aligned (codes and values).
bool colunaNumerica(QWTiposCampos tipo);

// The texts of a field's options (its Opcoes lines 2, 4, 6 ...): the items
// of an option column's drop-down list.
std::vector<std::string> textosDasOpcoes(const QWDefineCampos& campo);

// A raised inner edge around r: light top and left, shadow bottom and right.
void desenharBorda(QPainter& canvas, const QRect& r);

// Sets `copia` (closed, not yet used) up on the view `origem` shows, so a
// walk over it (an export, a list) leaves the grid's own position alone: the
// same table, date parts of the file name and folder, `indice` as its index,
// opened read-only, the same filter (with `opcoesPorTexto`, option values
// named by their texts), the same key range when it is on and the same
// OnFiltro. Throws what the engine raises; the caller closes `copia`.
void abrirCopiaDaVista(QWDataSource& origem, QWDataSource& copia, const std::string& indice,
                       bool opcoesPorTexto = false);

// Exports the view `origem` shows to the spreadsheet (TExpExcel) with the
// given column lines, through a private copy that is closed on every path.
void exportarVista(QWDataSource& origem, std::vector<std::string> colunas);

// The incremental search's box: disabled (yet black text), aqua, flat and
// hidden, in `pai`.
std::unique_ptr<QLineEdit> novaCaixaBusca(QWidget* pai);
// A typed character into the incremental search's text: one of code 32 or
// more is stored at the counter (which grows while below 99), Backspace
// takes the last one off. False for any other character (nothing changed).
bool acumularBusca(std::array<char16_t, 100>& texto, uint16_t& contador, char16_t tecla);
// The search's text up to its first empty position, as UTF-8.
std::string textoDaBusca(const std::array<char16_t, 100>& texto);
// The search's end: its text and count emptied, the box (when there is one)
// emptied and hidden.
void encerrarBusca(std::array<char16_t, 100>& texto, uint16_t& contador, QLineEdit* caixa);

}  // namespace qwvcl::grades
