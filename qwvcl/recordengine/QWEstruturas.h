#pragma once
// Table definitions read from structure files: a plain text form of a table's
// properties, fields and indexes (FORMAT.md, "Structure files"). They serve
// the desktop tables whose layout the server only knows as a reading of its
// own: such a file marks what is not confirmed, and a table built from a
// definition with any unconfirmed part refuses inserts, edits and deletes
// unless the installation accepts unconfirmed definitions (the table may be
// read in every case). A wrong index number would make a write rewrite
// another index's file of the desktop programs, so a guess stays read-only.
//
// A program reads its files once at start-up, before threads start
// (carregarEstruturas); afterwards definirPelaEstrutura builds fresh tables
// from them on any thread.
#include <string>
#include <vector>

class QWTable;

// Parses one structure file and checks it: the text must parse, the table
// built from it must pass QWVerificaDefinicao, its key field and browse index
// must exist and its record must have the declared size. Throws
// plat::Exception "Estrutura inválida em '<arquivo>': <motivo>" otherwise.
// Returns the structure's table name (its "table" line).
std::string verificarArquivoEstrutura(const std::string& arquivo);

// Reads and checks, for each name, "<name>.estrutura" from `pastaSubstituta`
// when that folder is given and holds the file, else from `pastaEmbutida`
// (the files shipped beside the program), and installs them all, replacing
// every structure installed before. Throws as verificarArquivoEstrutura (or
// "Estrutura '<name>' não encontrada em '<pasta>'"), installing nothing.
// Not thread-safe: call once, before threads start.
void carregarEstruturas(const std::vector<std::string>& nomes, const std::string& pastaEmbutida,
                        const std::string& pastaSubstituta);

// Fills a fresh table (in its loading state) with the installed structure of
// that name, marks it unconfirmed when the structure has any unconfirmed
// part, and ends its loading. Throws "Estrutura '<name>' não carregada."
// when no structure of that name is installed.
void definirPelaEstrutura(QWTable& t, const std::string& nome);

// The file an installed structure came from (empty when none is installed).
std::string arquivoDaEstrutura(const std::string& nome);

// Whether tables marked unconfirmed may be written: [VORN]
// AceitarEstruturasNaoConfirmadas, off by default. Set once at start-up.
void setAceitarEstruturasNaoConfirmadas(bool aceitar);
bool getAceitarEstruturasNaoConfirmadas();
