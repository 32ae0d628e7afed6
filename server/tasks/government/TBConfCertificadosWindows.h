#pragma once
// The desktop programs' table that assigns a certificate to each company of
// a work group: CERTWIN in the engine's main folder (1025-byte records), one
// row per company with the inscription (CNPJ or CPF) of the certificate to
// use, the certificate's subject name and the company's own inscription.
// Read by the download tasks, the eSocial send tasks and WebServiceVorn.

class QWTable;

// Fills a fresh table (in its loading state) with the definition and ends
// its loading. The caller owns the table; nothing else is kept.
void definirTBConfCertificadosWindows(QWTable& t);
