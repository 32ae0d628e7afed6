#pragma once
// Check digits and digit lines of Brazilian payment documents: the bank
// payment form (general check digit at position 5 of the 44-digit barcode)
// and the collection document (at position 4), as FEBRABAN defines them.
// The report component's operations of the same names call these; they read
// no state and may be called from any thread.
//
// Texts are single-byte digit strings. The text operations pass a text whose
// length is not 43 through unchanged; every character they look at must be
// a decimal digit, else they throw plat::Exception with the conversion error
// "'<character>' não é um valor inteiro válido".
#include <string>
#include <string_view>

// Modulo-10 check digit (weights 2, 1, 2, … from the right, digits of the
// products added). The empty text gives 0.
int CalcMod10(std::string_view s);

// Modulo-11 check digit (weights 2 to 9 from the right, cycling): bank rule
// when `arrecadacao` is false (never 0), collection rule when true.
int CalcMod11(std::string_view s, bool arrecadacao);

// The 44-digit barcode of a bank payment form: the general check digit
// inserted as the fifth character.
std::string CalculaDigitosBarCodeDraw(const std::string& s);

// The 47-digit digit line of a bank payment form.
std::string CalculaDigitosBarCodeDig(const std::string& s);

// The 48-digit digit line of a collection document, modulo 10.
std::string CalculaDigitosBarCode(const std::string& s);

// The 48-digit digit line of a payment guide: modulo 10 with selector 999,
// modulo 11 (collection rule) for any other selector.
std::string CalculaDigitosBarCodeGuias(const std::string& s, int seletor);
