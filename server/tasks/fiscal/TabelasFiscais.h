#pragma once
// The fiscal-books program's tables the NF-e import reads and writes, defined
// as that program stores them: file, structure, folder kind, fields in record
// order, indexes. The layouts are the desktop program's file formats; a
// change of one byte corrupts its data.
//
// Each function fills a fresh table (in its loading state) and ends its
// loading with Loaded(). The caller owns the table; nothing else is kept, and
// no file is opened.
class QWTable;

// Work group folder.
void definirTBHistoricos(QWTable& t);   // HIST, 1024 bytes
void definirTBObservacoes(QWTable& t);  // OBSERV, 200 bytes
// The general data folder (DADOSGERAIS).
void definirTBConfigInterligacoes(QWTable& t);           // CONFINT, 303 bytes
void definirTBConversaoCstIpi(QWTable& t);               // CONVCSTI, 109 bytes
void definirTBConversaoNcmTabelasPisCofins(QWTable& t);  // CONVNCMT, 128 bytes
void definirTBConversaoNcmSimplesNacional(QWTable& t);   // CONVNCMS, 128 bytes
// Company folder.
void definirTBProdutos(QWTable& t);                   // PRDSVN, 512 bytes
void definirTBUnidadesMedidas(QWTable& t);            // UNMED, 256 bytes
void definirTBInformacoesComplementares(QWTable& t);  // INFCMP, 256 bytes
void definirTBFatorConversaoUnidades(QWTable& t);     // PSFTCV, 128 bytes
void definirTBAjustesSimplesNacional(QWTable& t);     // PSAJSN, 124 bytes
void definirTBTabelasPisCofins(QWTable& t);           // PDSTB, 126 bytes
void definirTBVinculosProdutos(QWTable& t);           // VINPRDN, 256 bytes
void definirTBFornecedores(QWTable& t);               // FORNEC, 1904 bytes
// Company folder, one file a month (month and year in its name).
void definirTBDocumentosCofre(QWTable& t);  // COFR, 1239 bytes
