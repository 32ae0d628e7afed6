#pragma once
// The rules of the report preview (ui/Preview.h) that need no window: the
// starting zoom and the arrow-key step from the screen width, the page size
// at a zoom and its place in the scroll box, the paper line, the save
// filters and refusals, the names of a group save and the body of the
// e-mail that carries the report.
#include <cstddef>
#include <string>
#include <vector>

struct ConfiguracaoEnvioRelatorio;

// Multiplies the arrow keys' scroll step; the starting zoom is 10 × it +
// 90 %. -1 on a screen 640 pixels wide, 1 at 800, at 1024 3 for a paper
// wider than 2100 tenths of a millimetre, else 4; 1 for any other width.
int FatorPassoTela(int larguraTela, int larguraPapel);

// The page drawn at `zoom` % of its base size: the width truncated, and,
// when it comes within a hundredth of the base width plus 8 pixels of the
// window's client width, that client width less 25 (room for the scroll
// bar); the height keeps the page's proportion (truncated).
struct TamanhoPaginaPreview {
  int right = 0, bottom = 0;
};
TamanhoPaginaPreview CalculaZoomPreview(int larguraBase, int alturaBase, int zoom, int larguraCliente);

// Where the page starts in the scroll box along one axis: centred (integer
// halves) when it fits with at least 4 pixels each side, else 3.
int PosicaoPaginaPreview(int cliente, int tamanho);

// "Papel:  210,0 / 279,4  Horizontal-Gráfico" and "/Frente e Verso" for a
// duplex spool; sizes in tenths of a millimetre shown in millimetres with
// the Brazilian separators.
std::string TextoPapelPreview(int largura, int altura, bool vertical, bool modoTexto, bool frenteVerso);

// The save dialog's filter for the report's mode.
std::string FiltroGravacaoPreview(bool modoTexto);
// Refuses a name whose extension (upper-cased) asks for a format the mode
// cannot write: text formats of a graphic report, pictures of a text one.
void ConfereFormatoGravacao(const std::string& nome, bool modoTexto);
// A group save goes on when there is a name per file (the pages divided by
// the pages per file) or the whole report is one file; otherwise, and
// always with no pages per file, it fails with the final error.
void ConfereGrupoGravacao(std::size_t nomes, int paginas, int paginasPorArquivo);
// The group's file names beside the chosen one: each entry's file name up
// to its first "." (an entry whose name has no "." stays whole), in the
// chosen name's folder, with its extension upper-cased. Both separators
// ("/" and "\") end a folder.
std::vector<std::string> NomesGrupoGravacao(const std::vector<std::string>& lista, const std::string& escolhido);

// The e-mail's body: name, date and product lines, CR LF each, and the note
// on the viewer program when `notaVisualizador` is on and the settings give
// its download address.
std::string CorpoEMailPreview(const std::string& titulo, const std::string& data, const ConfiguracaoEnvioRelatorio& c,
                              bool notaVisualizador);
