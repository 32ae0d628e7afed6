#pragma once
// What the library's data grids (the read-only list QWGrid and the editable
// QWGridEdit) share. GUI thread only.
#include <string>

#include "qwvcl/recordengine/QWDefCampos.h"

class QPainter;
class QRect;
class QWDataSource;

namespace qwvcl::grades {

// Whether a column of a field of this type is right-aligned (codes and values).
bool colunaNumerica(QWTiposCampos tipo);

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

}  // namespace qwvcl::grades
