#pragma once
// The record layout of a table as a C++ header for the desktop programs'
// sources: a packed structure with one member per field, a name constant per
// field, option constants and a small class of option accessors. The file
// holds any number of such blocks between "#pragma pack(1)" and
// "#pragma pack()", guarded by its own name; a block is found again by its
// "struct" line and replaced in place.
//
// The desktop programs compile these headers on Windows (AnsiString, and
// unsigned long of 32 bits there); the lines are written as those programs
// expect them, in Windows-1252 with CR LF. Nothing here compiles them.
#include <string>
#include <vector>

class QWTable;

// The block of the table: the structure, its constants and, when any option
// field was considered for constants, the option class. Throws the
// conversion error of an option code that is not an integer.
std::vector<std::string> LinhasEstrutura(QWTable& tabela);

// Writes the table's block into the header `arquivo` (created when missing),
// asking before it replaces a block of the same name or adds a new one.
// True when the file was written; false when the user declined. Throws
// "Arquivo inválido para estruturas" for a file that does not begin with its
// guard, and the block's own errors; the file is then untouched.
bool GravaEstrutura(QWTable& tabela, const std::string& arquivo);
