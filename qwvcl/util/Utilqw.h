#pragma once
// Small text helpers shared by the record engine, the controls, the reports
// and the server tasks. Texts are UTF-8 and handled per character over the
// Windows-1252 repertoire; QualAcento and QualLetra take one Windows-1252
// byte, as the report engine prints byte by byte. No state: every function
// may run on several threads at once.

#include <string>
#include <string_view>

// Field n (from 0) of a ";"-separated text; each ";" ends a field, so "" has
// no fields and "a;" has an empty second one. mais tells whether another
// field follows. Past the last field: an empty text and mais false.
std::string DesmStr(std::string_view texto, int n, bool& mais);

// Number of parts between the delimiters ; blank , ~ ´ ` ¨ ^ (consecutive
// delimiters count empty parts); 0 for an empty text.
int CountStr(std::string_view texto);

// The accent mark of an accented vowel or Ç/ç as a one-character text (` ´ ^
// ~ ¨ or ","), else a blank. Only the Portuguese-range accents count: Ñ, Ý
// and Å are not accented letters here.
std::string QualAcento(unsigned char caractere);
// The base letter of such a letter, else the character itself.
std::string QualLetra(unsigned char caractere);

// Every accented letter replaced by its base letter ("Ação Ñandu" gives
// "Acao Ñandu").
std::string ConvAcento(std::string_view texto);

// The ASCII digits of the text, with its ASCII letters too when soDigitos is
// clear or the text is a masked CNPJ (##.###.###/####-##); accents are
// removed first. Strips the mask of a CNPJ, CPF or code.
std::string ConvAlfaDig(std::string_view texto, bool soDigitos);
// The ASCII letters of the text, accents removed first.
std::string ConvAlfa(std::string_view texto);

// The amount in Portuguese words with "Real"/"Reais" and "Centavo(s)": 1.5
// gives "Um Real, Cinquenta Centavos", 1000000 "Um Milhão De Reais". 0, a
// negative amount and amounts of one billion and more give an empty text. A
// negative controle leaves out the plural currency word " Reais".
std::string ExtensoMoeda(double valor, int controle = 0);

// Sorts count records of largura bytes in place, ascending by the signed
// 32-bit integer (host byte order) at byte deslocamento of each record;
// records need no alignment and equal keys keep their order. Throws
// plat::Exception when the key does not lie inside the record.
void QSortQW(void* registros, unsigned count, unsigned largura, unsigned deslocamento);
// -1, 0 or 1 as the key of a is below, equal to or above the key of b.
int CompQSortQW(const void* a, const void* b, unsigned deslocamento);
