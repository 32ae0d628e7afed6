#pragma once
// What the sender reads from the numbers the desktop programs store in their
// event logs: the eSocial log keeps the event's position in
// TabelaEventosESocial, the EFD-Reinf log an EFD-Reinf event number. Both
// tables here are constant data of the program image; texts are UTF-8.
//
// Thread-safe (nothing is written).

#include <string>
#include <string_view>

// The entry's title ("S-1200 Remuneração…"); an index outside the table
// raises the record engine's final error naming the index.
std::string getNomeEventoEsocial(int indice);
// The local name of the entry's root element ("evtRemun"); same error.
std::string getTagEventoEsocial(int indice);
// The first six characters of the title ("S-1200"); same error.
std::string getCodigoEventoEsocial(int indice);
// The first index whose title holds the text (case-sensitive), or -1. An empty
// text finds nothing, although it occurs in every title.
int getIndiceEventoEsocial(std::string_view texto);
// The position of the event in the send order (-1, no event, is 0); raises
// for an event that has none and for an index outside the table.
int getOrdemEnvioEvento(int indice);
// "R-2010" for 3; "Não Identificado" for a number outside 1 to 21.
std::string getCodigoEventoReinf(int numero);
// The same layout for production and restricted production.
std::string getVersaoLayoutReinf(int ambiente);
