#pragma once
// Definitions of the desktop tables the synchronisation data module holds: its
// own versions of the five company tables (the same records as the registry
// module's, with some bytes named differently), GEQW's client table (CLI), the
// dated history of a company's registry in DPQW, SCQW and EFQW, the branches,
// GEQW's client history and the eSocial file check. The state and municipality
// tables are those of TabelasCadastroEmpresas.h (definirTBEstados,
// definirTBMunic). Each fills a fresh table in its loading state and ends its
// loading; nothing is kept here.
class QWTable;

void definirTBEmpresasATQWSincronizacao(QWTable& t);
void definirTBEmpresasDPQWSincronizacao(QWTable& t);
void definirTBEmpresasEFQWSincronizacao(QWTable& t);
void definirTBEmpresasSCQWSincronizacao(QWTable& t);
void definirTBEmpresasGEQWSincronizacao(QWTable& t);
void definirTBClientesGEQW(QWTable& t);

void definirTBEmpRANomDPQW(QWTable& t);
void definirTBEmpRAEndDPQW(QWTable& t);
void definirTBEmpRANomSCQW(QWTable& t);
void definirTBEmpRAEndSCQW(QWTable& t);
void definirTBEmpRANomEFQW(QWTable& t);
void definirTBEmpRAEndEFQW(QWTable& t);
// EMPRAORG: the one record of SCQW's and DPQW's register-office changes.
void definirTBEmpRAOrg(QWTable& t);
void definirTBEmpRAInscEFQW(QWTable& t);
void definirTBFiliais(QWTable& t);
void definirTBCheck(QWTable& t);
void definirTBAltrContrSocNome(QWTable& t);
void definirTBEnderecosCtrSoc(QWTable& t);
void definirTBAltOrgRegGEQW(QWTable& t);
