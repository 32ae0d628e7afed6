#pragma once
// The field lists of the five systems' company records (EMPRESAS), shared by
// the registry data module and the synchronisation data module. Both describe
// the same bytes, but the synchronisation module names some of them that the
// registry module leaves in a spare field (and the reverse), types one CRC as a
// CPF and spells one name differently; `sincronizacao` picks its version. The
// record size is the same either way.
//
// Look-up tables are the registry module's own (nullptr: no look-up); they
// must be defined, with their indexes, before the company table.
class QWTable;

void camposEmpresasATQW(QWTable& t, bool sincronizacao);
void camposEmpresasDPQW(QWTable& t, bool sincronizacao, QWTable* municipios);
void camposEmpresasEFQW(QWTable& t, bool sincronizacao, QWTable* municipios, QWTable* contabilistas);
void camposEmpresasSCQW(QWTable& t, bool sincronizacao);
void camposEmpresasGEQW(QWTable& t, QWTable* municipios);
