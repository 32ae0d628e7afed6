#pragma once
// Definitions of the desktop tables the government download tasks read and
// write, besides CERTWIN (TBConfCertificadosWindows.h): the DPQW and EFQW
// company registries as those tasks see them, the yearly guide-control files
// of both systems and the DCTFWeb return table. All open in the engine's main
// folder (the work group's), which the task sets first; the guide files carry
// the last two digits of the cursor's year in their names (GUIAS24.QD,
// CGUIAS24.QD).
//
// Each fills a fresh table in its loading state and ends its loading; the
// layouts match the desktop programs' records byte for byte. Nothing is kept
// here; the tables belong to the caller's thread (QWTable.h).
class QWTable;

// EMPRESAS of DPQW (2432 bytes): the registry module's fields up to the
// spare field, then the MP 936, IRF, Serpro, FGTS Digital and e-Consignado
// options the download tasks read.
void definirTBEmpresasDPQWGuias(QWTable& t);
// EMPRESAS of EFQW (3454 bytes): the registry module's fields up to the first
// spare field, then PCMesDeduzirICMS, CNAEFiscalSec and PermiteCobrancaSerpro.
void definirTBEmpresasEFQWGuias(QWTable& t);
// GUIAS<yy> of EFQW (256 bytes) and CGUIAS<yy> of DPQW (636 bytes).
void definirTBGuiasEFQW(QWTable& t);
void definirTBGuiasDPQW(QWTable& t);
// GUIADCTF of DPQW (819 bytes).
void definirTBRetornoGuiasDCTFWeb(QWTable& t);
