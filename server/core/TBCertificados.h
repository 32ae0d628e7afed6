#pragma once
// The certificate list the daily certificate scan rewrites and the desktop
// programs read: table "CERTIFIC" (structure "CERTIFICADO", 125-byte
// records) in the general data folder, one row per certificate of the
// server's store, keyed by the holder's CPF or CNPJ.

class QWTable;

// Fills a fresh table (in its loading state) with the definition and ends
// its loading. The caller owns the table; nothing else is kept.
void definirTBCertificados(QWTable& tabela);
