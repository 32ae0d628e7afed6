#pragma once
// Display texts of stored values: amounts, dates and registration numbers
// with their separators. Texts are UTF-8; positions count characters. No
// state; any thread may call these functions.

#include <string>
#include <string_view>

// How FormValor shows the sign: 0 appends "C" to a negative and "D" to a
// positive amount, 1 the other way round, and any other value (callers use 2
// and 5) puts "-" in front of a negative amount.
using TipoFormataValor = int;

// An amount text (decimal point or comma, no thousands separators, optional
// leading "-") rounded by Redondo to n decimals and shown with a decimal
// comma and thousands points: "12345.678" with 2 decimals gives "12.345,68".
// With 0 decimals there is no comma and so no thousands points. An amount
// that rounds to zero never shows a sign; kinds 0 and 1 append a blank to it.
// Throws plat::Exception for an empty text.
std::string FormValor(std::string_view valor, TipoFormataValor tipo, short decimais);

// "yyyymmdd" gives "dd/mm/yyyy"; any other text of six or more characters is
// read as "yyyymm" and gives "mm/yyyy". FormDataSB gives the same without the
// slashes; ReFormData turns "ddmmyyyy" back into "yyyymmdd" and "mmyyyy" into
// "yyyymm". A text of fewer than six characters throws plat::Exception.
std::string FormData(std::string_view data);
std::string FormDataSB(std::string_view data);
std::string ReFormData(std::string_view data);

// Registration numbers, postal codes and telephone numbers arrive as bare
// digits. Each separator goes in at its place in the text as built so far; a
// place past the end appends it, so short inputs keep every separator at the
// end. An empty text gives an empty text (FormCep gives "-").
std::string FormCNPJ(std::string_view cnpj);          // ##.###.###/####-##
std::string FormCPF(std::string_view cpf);            // ###.###.###-##
std::string FormCEI(std::string_view cei);            // ##.###.#####/##
std::string FormPIS(std::string_view pis);            // ###.#####.##-#
std::string FormCRC(std::string_view crc);            // #AA######/A-#  (1SP123456/O-5)
std::string FormCep(std::string_view cep);            // #####-###
std::string FormTelefone(std::string_view telefone);  // 0 + area + number: (0xx##) ####-####, or #####-####
// An 11-character text as a CPF, 12 as a CEI, 14 as a CNPJ; others unchanged.
std::string FormInscricaoMista(std::string_view inscricao);

// The code cut into the pattern's levels with a point between them: "12345678"
// with "1,1,1,2,3" gives "1.2.3.45.678". Level widths may have several digits
// here (a non-number counts 0); a short code leaves empty levels ("123" gives
// "1.2.3.."), characters beyond the pattern are dropped, and an empty pattern
// returns the code unchanged.
std::string FormClassif(std::string_view codigo, std::string_view padrao);
