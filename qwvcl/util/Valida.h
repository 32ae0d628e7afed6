#pragma once
// Whether a stored field value is well formed: dates, decimals and Brazilian
// registration numbers. Values are bare texts as the record engine stores
// them (no points, slashes, dashes or blanks; strip a mask with ConvAlfaDig);
// lengths count characters. A value that "reads as zero" (StrToValor below
// 0.0099) is valid exactly when zeroOk is set, and its digits are not checked.
// No state; any thread may call these functions; none throws.

#include <string_view>

// Eight characters ddmmyyyy or six mmyyyy (the first of the month), digits
// only, with the library's leap rule (every year divisible by 4). A text
// whose leading digits read as 0 (empty, zeros) is valid exactly when zeroOk.
bool ValData(std::string_view texto, bool zeroOk);

// 1 when no digit other than 0 stands beyond the n-th decimal place (a comma
// counts as the decimal point), -n otherwise, so 0 decimals allowed makes any
// significant decimal give 0. Other characters are left to the number reader
// and give 1.
int ValDecimais(std::string_view texto, signed char decimais);

// Federal revenue check digits (modulus 11). A character that is not a digit
// makes a number invalid, except the letters of the alphanumeric CNPJ: A to Z
// in either case (read as capitals, worth their code minus 48) in positions
// 1 to 12. CNPJ: 14 characters, only the text of fourteen zeros counts as
// zero. CPF: 11 digits.
bool ValCNPJ(std::string_view cnpj, bool zeroOk);
bool ValCPF(std::string_view cpf, bool zeroOk);

// Social-security site registration: 12 digits, the last a check digit.
bool ValCEI(std::string_view cei, bool zeroOk);

// Individual's economic-activity registration, 14 digits: the CNPJ's two
// check digits over the first twelve, plus 12, modulo 100, in positions 13
// and 14 (the federal revenue's rule). A value that reads as zero needs no
// length.
bool ValCAEPF(std::string_view caepf, bool zeroOk);

// PIS/PASEP: 11 digits, the last a modulus-11 check digit.
bool ValPIS(std::string_view pis, bool zeroOk);

// 11 characters as a CPF, 12 as a CEI, 14 as a CNPJ (letters allowed as
// there); other lengths invalid.
bool ValInscMista(std::string_view inscricao, bool zeroOk);

// Accountant's registration, 11 characters: digit, two letters, six digits,
// letter, digit (letters in either case). No check digit.
bool ValCRC(std::string_view crc, bool zeroOk);

// True when the code's length is one of the pattern's running level totals
// ("1,1,1,2,3" accepts codes of 1, 2, 3, 5 and 8 characters); an empty
// pattern accepts every code.
bool ValClassif(std::string_view codigo, std::string_view padrao);
