#pragma once
// Calendar dates without a date type, as the desktop programs keep them: an
// integer yyyymmdd (month dates yyyymm, bare years yyyy) or a text ddmmyyyy
// (a text mmyyyy means the first of that month).
//
// The calendar is the library's own: every year divisible by 4 is a leap year,
// 1900 and 2100 included, so these dates agree with the desktop programs'.
// Only the weekday test asks the real calendar; for 29/2 of a year that
// calendar lacks (2100) it answers the weekday after 28/2.
//
// Functions that take an integer date read it through its decimal text: one
// of fewer than six digits (0 included) throws plat::Exception, and so does a
// date whose month is outside 1 to 12 where a month length is needed. No
// state; any thread may call these functions.

#include <span>
#include <string>
#include <string_view>

// Date suffix of a table's file name, and the periods MovEntDatas steps through.
enum TiposCompNomeArq {
  tcnaNormal = 0,     // no suffix
  tcnaMesAno = 1,     // month and year
  tcnaAno2 = 2,       // two-digit year
  tcnaAno4 = 3,       // four-digit year
  tcnaDiaMesAno = 4,  // day, month and year
};

// "ddmmyyyy" gives yyyymmdd, "mmyyyy" gives yyyymm01, a four-character year
// gives the year; any other text, or one that is not an integer, gives 0.
int DataNum(std::string_view texto);

// Part 0 (day), 1 (month) or 2 (year) of "ddmmyyyy" or "mmyyyy" (day 1); 0
// for a text that is not an integer of those lengths or for another part.
int RetornaData(std::string_view texto, short parte);

// "ddmmyyyy" of yyyymmdd, "mmyyyy" of yyyymm.
std::string DataStr(int data);

// Length of the month of an integer date or month date.
int UltimoDiaMes(int data);

// yyyymmdd with the day lowered to the month's length (a day of 0 stays 0).
int MontaData(int dia, int mes, int ano);

// Kind 0: the date unchanged. Kind 1 (a month date yyyymm): which 0 its first
// day, which 1 its last. Kind 2 (a year): which 0 1 January, which 1 31
// December. Any other kind or which returns the argument unchanged.
int DataCompleta(int data, short tipo, short qual);

// Modes with a second date (taken in either order, results never negative):
// 0 whole years, 1 whole months (the last day of a month matches the last day
// of any other), 2 days from one to the other, 9 days counted inclusively.
// Modes with a count, giving a date: 3/6 years, 4/7 months, 5/8 days forward
// and back; 29/2 and month ends are lowered to the new month's length. A
// negative count moves the other way. Any other mode gives 0.
int CalculaDatas(int data, int segundo, int modo);

// Steps through the periods of date-suffixed files from dataAtual to dataFim
// inclusive, one period per call. Set primeiraVez and call until false: the
// first call yields the starting period, each further call moves dataAtual to
// the next one. dia, mes and ano receive the period (0 for the parts the kind
// lacks). tcnaNormal answers false at once and touches nothing.
bool MovEntDatas(int& dataAtual, int dataFim, int& dia, int& mes, int& ano, TiposCompNomeArq tipo, bool& primeiraVez);

// The date when it is a working day, else the next one (the previous one when
// paraTras is set): weekends, the fixed national holidays, Carnival Tuesday,
// Good Friday, Corpus Christi and the caller's extra dates (yyyymmdd) are
// skipped. Carnival Monday is a working day.
int DataUtil(int data, bool paraTras = false, std::span<const int> feriados = {});

// Easter Sunday of a year from 1000 to 9999 (the full-moon table is the one
// for 1900 to 2199); other years throw plat::Exception.
int CalculaDataDaPascoa(int ano);
