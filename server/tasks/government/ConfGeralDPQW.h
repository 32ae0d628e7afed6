#pragma once
// "__CONFGERAL.QD", the payroll program's general settings of a work group:
// a plain Windows-1252 text file, one value per line, whose lines hold the
// group-wide defaults of company options (line 7 the FGTS guides, line 8 the
// DCTFWeb guides, line 9 e-Consignado). The companies' own option is read as
// the byte the payroll program stored.

#include <cstddef>
#include <filesystem>
#include <string>

class QWDataSource;

// Line `linha` (counted from 1) of the group folder's file, found without
// regard to case, as a whole number; 0 when the file is missing, has fewer
// lines or that line is not a whole number.
int lerOpcaoConfGeral(const std::filesystem::path& pastaGrupo, std::size_t linha);

// The option code the record read by `ds` stores in the option field
// `campo`, as the byte it is: a value the definition gives no text for (or a
// field defined without options) counts as it is.
int opcaoArmazenada(QWDataSource& ds, const std::string& campo);
