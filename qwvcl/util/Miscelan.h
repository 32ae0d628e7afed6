#pragma once
// Numeric, file and folder helpers shared by the whole library and the server
// programs. Nothing here keeps state; every function may run on any thread.
//
// Numbers never go through the process locale: a Qt program may have called
// setlocale, and the texts below always use a decimal point.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// A colour as the desktop programs store it: red in the lowest byte, then
// green, then blue.
using TColor = std::int32_t;

// The value written with n decimals, decimal point, no thousands separator,
// a leading "-" for negative values (-0.001 with 2 decimals gives "-0.00", as
// the C conversion does). This is the one place that decides decimal ties: on
// the exact binary value, half away from zero (0.125 gives "0.13", 1.005,
// which is 1.00499..., gives "1.00", 2.5 with 0 decimals "3"). A negative n
// means 6 decimals. Infinities and NaN give "inf", "-inf" and "nan".
std::string Redondo(double valor, short decimais);

// Reads a number typed with a decimal comma or point: every comma becomes a
// point, leading blanks are skipped, then an optional sign, digits, an
// optional point and digits and an optional exponent are read up to the first
// character that does not fit; a text without a leading number gives 0. The
// result is rounded to six decimals by Redondo. A thousands point is read as
// the decimal point ("1.234,56" gives 1.234).
double StrToValor(std::string_view texto);

// The code with its check digit appended (code * 10 + digit) by method 0 to 3;
// any other method returns the code unchanged. Throws plat::Exception for a
// negative code or when the result does not fit in 32 bits.
int CalcDigitos(int codigo, short metodo);

// Classification patterns are single-digit level widths separated by commas,
// "1,1,1,2,3". The characters at the even positions are the widths (a
// non-digit counts 0); the separators are not checked.
int DigFormClassif(std::string_view padrao);  // total digits: 8 for the example
int NivFormClassif(std::string_view padrao);  // levels: 5 for the example
// The level that a code of that many characters reaches: 0 for an empty
// pattern, the number of levels for a code longer than the pattern's total.
int NivClassif(std::string_view padrao, std::string_view codigo);

// Kept for the library's interface: it removes nothing and returns 0.
int DelTree(std::string_view pasta);

// Read or write count bytes at the descriptor's current position, retrying
// interrupted and partial transfers. Return the bytes transferred (fewer only
// at end of file) or -1 on failure. The file name is ignored.
int QWFileRead(int fd, void* buffer, int count);
int QWFileRead(int fd, void* buffer, int count, std::string_view nomeArquivo);
int QWFileWrite(int fd, const void* buffer, int count);
int QWFileWrite(int fd, const void* buffer, int count, std::string_view nomeArquivo);

// Six hexadecimal digits, red, green and blue ("FF0000" gives 255). Throws
// plat::Exception when the text is shorter or a pair is not hexadecimal;
// characters after the sixth are ignored.
TColor HexToTColor(std::string_view texto);

// The folder n levels above the given one, ending with its separator:
// "C:\A\B\C\" with 1 gives "C:\A\B\", with 3 "C:\", with 4 "". A trailing
// separator is dropped first; with 0 the path comes back without it. Both
// "\" and "/" count as separators, so POSIX paths climb the same way. When
// the path has fewer separators than n the result is empty.
std::string subirNivelDiretorio(std::string_view caminho, int niveis);

// fprintf that throws plat::Exception("Erro de gravação. (Disco cheio ou com
// defeito)") when the stream reports failure; otherwise the characters
// written. The stream stays open either way.
int Fpr(std::FILE* arquivo, const char* formato, ...) __attribute__((format(printf, 2, 3)));
