#pragma once
// Word wrap of a stretched label, as a multi-line text box of the label's
// width shows its text: a carriage return, a line feed or the pair of them
// ends a line; a line wider than the box breaks after the last blank that
// still fits (the blanks at the break are dropped); a word wider than the box
// alone breaks between characters, keeping at least one per line. Widths
// come from the page metrics (GdiFontMetrics). GUI thread only.
#include <string>
#include <vector>

#include "platform/emf/Types.h"

// texto: single-byte Windows-1252. A text ending in a line break has no
// empty last line; an empty text is one empty line.
std::vector<std::string> QuebraTexto(const std::string& texto, int largura, const plat::emf::Font& fonte);
