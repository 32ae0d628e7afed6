#pragma once
// The name of the desktop option that maintains a table, for the log viewer:
// a fixed table by system abbreviation and table code, as the access logs
// name the table. Texts are compared exactly (case, blanks and length).
#include <string>

// The caption of `codigo` in `sistema`'s rows ("ATQW", "DPQW", "EFQW",
// "SCQW", "GEQW"), else in the rows common to every system, else
// "Opção não Listada".
std::string getNomeOpcao(const std::string& sistema, const std::string& codigo);

// The table's rows of one system ("" for the common rows), for tests.
int quantidadeNomesOpcoes(const std::string& sistema);
