#pragma once
// Drawing the Interleaved 2 of 5 symbols that a page's barcode lines ask
// for, after the page picture has been drawn, in one of the three
// placements: on the printer, in the preview and in the PDF export.
#include <string>
#include <vector>

class QPainter;

// Where and how large a symbol lands on one output.
struct ColocacaoCodigoBarras {
  enum class Saida { Impressora, Previa, Pdf };
  Saida saida = Saida::Pdf;
  double sx = 1;  // output pixels per picture unit
  double sy = 1;
  double left = 0;  // printer: the page's left shift; preview: the picture's left
  double top = 0;   // preview: the picture's top

  // Printing: sx, sy are the printable size over the picture's size, `l`
  // the left shift at which the page picture sits on the paper.
  static ColocacaoCodigoBarras impressora(double sx, double sy, double l);
  // Preview: the picture stretched into a rectangle at (lp, tp), sx and sy
  // that rectangle's size over the picture's.
  static ColocacaoCodigoBarras previa(double lp, double tp, double sx, double sy);
  // PDF: picture coordinates as they stand, spaces painted white.
  static ColocacaoCodigoBarras pdf();
};

// Draws the symbols of the barcode lines among `linhas` (from the second
// line on) when the page is in graphic mode and has at least two lines. A
// line whose code is not 44 digits draws nothing. Bars are black rectangles
// filled with `painter` in its present coordinates.
void DesenhaCodigosBarras(QPainter& painter, const std::vector<std::string>& linhas, bool paginaGrafica,
                          const ColocacaoCodigoBarras& colocacao);
