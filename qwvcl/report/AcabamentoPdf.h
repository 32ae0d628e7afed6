#pragma once
// The last touches of an exported report's PDF, said with qpdf. Kept apart
// from the report code so that it includes nothing but qpdf and the
// standard library: qpdf's headers do not build with clang 14 in C++20 (a
// vector of a class still being defined, destroyed in a defaulted
// destructor), and this file is then built as C++17.
#include <cstddef>
#include <functional>
#include <string>

// What QPdfWriter cannot say, said while the document (n bytes at pdf) is
// copied out to `saida`: the author, and the page's real size in points
// (QPdfWriter rounds it to whole points; the content moves up by what the
// rounding took off the height, so the picture's top stays at the page's
// top).
void acabarPdf(const char* pdf, std::size_t n, const std::string& autor, double larguraPt, double alturaPt,
               const std::function<void(const char*, std::size_t)>& saida);
