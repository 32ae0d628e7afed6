#pragma once
// The work of ExtratorTextoPdf: one PDF file in, one PDF file and one text
// file per page out, beside the input.

#include <string>
#include <string_view>

// The path without its last extension: "relatorio.final.pdf" gives
// "relatorio.final"; a dot in a folder name is not an extension.
std::string nomeSemExtensao(std::string_view arquivo);

// Text as the page files hold it: 7-bit ASCII, every other character written
// as '?', each line (split at CR, LF or CR LF) ended by CR LF. Empty text
// gives an empty file.
std::string textoAscii(std::string_view utf8);

// For each page i of `arquivo`, in order, writes P.i.pdf with that page only
// and P.i.txt with its text, P being the path without its last extension;
// existing files of those names are replaced and the input is not changed.
// Throws plat::Exception with the user's message at the first failure; the
// files of the pages before it stay. A document without pages writes nothing.
void converterPdf(const std::string& arquivo);
