#pragma once
// Definitions of the desktop tables the company registry data module holds:
// the five systems' company tables (EMPRESAS of the work group folder) and
// the tables beside them (municipalities, states, an EFQW company's eSocial
// and EFD-Reinf data, EFQW accountants). Each fills a fresh table in its
// loading state and ends its loading; the layouts match the desktop
// programs' records byte for byte.
//
// Tables passed as look-ups must already be defined and must outlive the
// table; the data module that owns all of them sees to both. Nothing is kept
// here; the tables belong to the caller's thread (QWTable.h).
class QWTable;

void definirTBEmpresasATQW(QWTable& t);
void definirTBEmpresasDPQW(QWTable& t, QWTable& municipios);
void definirTBEmpresasEFQW(QWTable& t, QWTable& municipios, QWTable& contabilistas);
void definirTBEmpresasSCQW(QWTable& t);
void definirTBEmpresasGEQW(QWTable& t, QWTable& municipios);

void definirTBMunicipDPQW(QWTable& t);
void definirTBMunicEFQW(QWTable& t, QWTable& estados);
void definirTBMunicGEQW(QWTable& t, QWTable& estados);
void definirTBEstados(QWTable& t);
void definirTBInfeSoc(QWTable& t);
void definirTBContribuinteReinf(QWTable& t);
void definirTBContabEFQW(QWTable& t);

// The synchronisation module's municipality table: the EFQW layout, with the
// state code index admitting equal keys and the state looked up by name order.
void definirTBMunic(QWTable& t, QWTable& estados);
