#pragma once
// Helpers the server's tasks share: decimal texts of the NF-e and of version
// numbers, processor affinity, CNPJ and CPF, street addresses, Windows-form
// paths, deletion and code-page conversion. None keeps state; any thread may
// call them (ajustarAfinidade changes a setting of the whole process).
//
// Texts are UTF-8. Where a rule counts or tests characters of the
// Windows-1252 text the desktop programs use, it does so on that form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"

// A decimal number written with either a comma or a point as its decimal
// separator ("2.82" and "2,82" give 2.82); no thousands separator. Throws
// plat::Exception for text that is not such a number ("1.234,56").
double StrToDouble(std::string_view texto);

// The leading number of the text (comma or point as decimal separator, as
// the C library reads it; none gives 0), rounded to six decimals.
double converterTextoParaDouble(std::string_view texto);

// The number with that many decimals and a point, ties going away from zero.
std::string formatarDecimal(double valor, int decimais);

// Cuts the text after `decimais` digits past its first point (else its first
// comma), without rounding; a text with neither comes back unchanged.
std::string truncarDecimais(std::string_view texto, int decimais);

// An NF-e decimal ("10.5") as the desktop programs write it ("10,50" with two
// decimals); every '|' removed. Text that is not digits with exactly one
// point (no point, two points, a sign, a letter) comes back with only the '|'
// removed.
std::string formatarNumeroXml(std::string_view texto, int decimais);

// formatarNumeroXml of the text of the first child of the first element of
// that name below the node; empty when there is no node, no such element, or
// the element is empty.
std::string lerDecimalXml(const plat::xml::Node& no, std::string_view nome, int decimais);

// Processors usable by the server: those the process was allowed at start
// (plat::affinity::startProcessors) less one, less one more above eight.
int contarProcessadoresUteis();
// Confines the process to the lowest contarProcessadoresUteis() of the
// processors it was allowed at start when that is 3 or more; otherwise, or
// when the system refuses, nothing changes.
void ajustarAfinidade();

std::string formatarCnpj(std::string_view cnpj);      // 99.999.999/9999-99
std::string formatarCpf(std::string_view cpf);        // 999.999.999-99
std::string formatarCpfCnpj(std::string_view texto);  // by length 11 or 14; else unchanged
bool validarCpfCnpj(std::string_view texto);          // by length 11 or 14; else false
// Exactly 14 characters with the tax authority's two check digits: digits,
// or letters of either case in the first twelve (the alphanumeric CNPJ); the
// all-zero text passes.
bool validarCnpj(std::string_view cnpj);
// Exactly 11 digits 0-9 with the two check digits; the all-zero text passes.
// Any other character makes it invalid.
bool validarCpf(std::string_view cpf);

// Splits a street address into its type ("RUA ", "AV.") and name. The address
// is trimmed in place. The type runs up to and including the first character
// that is not an unaccented letter when that character is among the first
// nine; the name follows it up to the first comma. False (type and name
// empty) when the name would pass 40 characters.
bool separarTipoLogradouro(std::string& endereco, std::string& tipo, std::string& nome);

// The number of backslashes of a Windows-form path, a trailing one left out.
std::string contarNiveisCaminho(std::string_view caminho);
// The path cut back to its n-th backslash from the end (kept), a trailing
// backslash and trailing blanks left out; empty when it has fewer than n.
std::string cortarNiveisCaminho(std::string_view caminho, int niveis);

// Deletes the file or the folder with everything in it; symbolic links are
// removed, never followed. The outcome is not reported.
void excluirPeloShell(const std::string& caminho);

// UTF-8 bytes limited to what Windows-1252 holds (other characters become
// '?'), blanks and control characters trimmed from both ends.
std::string converterUtf8ParaAnsi(std::string_view bytes);

// The text in code page 1252 or 65001 (UTF-8); none for no text or another
// code page.
std::optional<std::string> converterParaCodePage(int codePage, const std::string* texto);
