#pragma once
// The office's access settings to the government API: table "SERPCONF"
// (structure "SERPCNF", 712-byte records), written by the desktop programs'
// settings screen; the server's tasks read its first record. Its folder is
// explicit: the reader sets it to the general data folder (DADOSGERAIS)
// under the systems folder.

class QWTable;

// Fills a fresh table (in its loading state) with the definition and ends
// its loading. The caller owns the table; nothing else is kept.
void definirTBConfSerpro(QWTable& tabela);
