/*
 * Does date arithmetic on integers that read as year, month and day, such as 20240229. A date is
 * split by lerData into a Dma, worked on in 64 bits and packed again by monta, with paraInt
 * refusing what an int cannot hold. CalculaDatas is the hub: the period stepping, business day and
 * Easter routines move dates through it. Day counts follow a plain four-year leap rule while
 * weekdays come from the platform's calendar, and diaDaSemana bridges the two. No state is kept
 * between calls.
 */
#include "qwvcl/util/Datas.h"

#include <climits>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/util/Formata.h"

namespace {

struct Dma {
  int dia = 0, mes = 0;
  int64_t ano = 0;
  // Year comes first so that comparing two keys orders the dates in time. The tuple refers to the
  // Dma's own fields, so the Dma must outlive it.
  auto chave() const { return std::tie(ano, mes, dia); }
};

// Every integer date is read the way the desktop programs read it: through
// its decimal text and the ddmmyyyy layout, so 6- and 7-digit month dates
// come out as the first of their month.
Dma lerData(int data) {
  const std::string t = std::to_string(data);
  if (t.size() < 6) throw plat::Exception("Data inválida: " + t + " (esperada no formato aaaammdd)");
  const std::string s = FormDataSB(t);
  return {RetornaData(s, 0), RetornaData(s, 1), RetornaData(s, 2)};
}

// There is no century exception, so 1900 and 2100 are leap here. serial and deSerial build on the
// same rule and must change together with it.
bool bissexto(int64_t ano) { return ano % 4 == 0; }

void exigeMes(int mes) {
  if (mes < 1 || mes > 12) throw plat::Exception("Data inválida: mês " + std::to_string(mes) + " não existe");
}

int diasNoMes(int mes, int64_t ano) {
  static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  exigeMes(mes);
  return dias[mes - 1] + (mes == 2 && bissexto(ano) ? 1 : 0);
}

int paraInt(int64_t valor) {
  if (valor < INT_MIN || valor > INT_MAX)
    throw plat::Exception("Data fora do intervalo representável: " + std::to_string(valor));
  return static_cast<int>(valor);
}

int compoe(int64_t ano, int64_t mes, int64_t dia) { return paraInt(ano * 10000 + mes * 100 + dia); }

// A day past the end of the month falls to its last day: 31, 4, 2023 gives 20230430. Only the
// upper end is limited, and a month outside 1 to 12 throws.
int monta(int64_t dia, int mes, int64_t ano) {
  const int ultimo = diasNoMes(mes, ano);
  return compoe(ano, mes, dia > ultimo ? ultimo : dia);
}

// Rounds towards minus infinity, where the language's division rounds towards zero: -1 by 1461
// gives -1, not 0. This keeps the remainder in deSerial from going negative for years before 0.
int64_t divPiso(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Day number in the library's calendar (a leap year every four years, with
// year 0 leap). It is linear in the day, so out-of-month days such as 31/4
// count on into the next month exactly as a day-by-day walk would.
int64_t serial(const Dma& d) {
  static constexpr int antes[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  exigeMes(d.mes);
  // The rounded quarter of the year plus 3 counts the leap years before it, from year 0. 1 January
  // of year 0 is 1 and of year 1 is 365 + 1 + 1 = 367, as year 0 has 366 days.
  return d.ano * 365 + divPiso(d.ano + 3, 4) + antes[d.mes - 1] + (d.mes > 2 && bissexto(d.ano) ? 1 : 0) + d.dia;
}

Dma deSerial(int64_t s) {
  const int64_t dias = s - 1;  // 0 is 1 January of year 0
  // A cycle is 1461 days, 4 * 365 + 1, with the leap year first.
  const int64_t ciclo = divPiso(dias, 1461);
  int64_t resto = dias - ciclo * 1461;
  Dma d;
  d.ano = ciclo * 4;
  // Past the cycle's leap year, the other three have 365 days each. Serial 367 leaves 366 here,
  // which becomes 0 in year 1, so 1 January.
  if (resto >= 366) {
    resto -= 366;
    d.ano += 1 + resto / 365;
    resto %= 365;
  }
  d.mes = 1;
  while (resto >= diasNoMes(d.mes, d.ano)) resto -= diasNoMes(d.mes++, d.ano);
  d.dia = static_cast<int>(resto) + 1;
  return d;
}

// Day by day, as the desktop programs count, for days outside their month.
void umDia(Dma& d, bool frente) {
  if (frente) {
    if (++d.dia > diasNoMes(d.mes, d.ano)) {
      d.dia = 1;
      if (++d.mes > 12) d.mes = 1, ++d.ano;
    }
  } else if (--d.dia < 1) {
    // The month must step back before its length is read, since the new day is the last of the
    // previous month.
    if (--d.mes < 1) d.mes = 12, --d.ano;
    d.dia = diasNoMes(d.mes, d.ano);
  }
}

// Modes 3, 4 and 5 add years, months and days; 6, 7 and 8 take them away. The count must not be
// negative, which CalculaDatas ensures before calling.
int desloca(int data, int64_t quantidade, int modo) {
  Dma d = lerData(data);
  exigeMes(d.mes);
  switch (modo) {
    case 3: d.ano += quantidade; break;
    case 6: d.ano -= quantidade; break;
    case 4: {
      // Leftover months are added first, with at most one carry, then whole years: 20231115 plus
      // 14 months goes to month 13, so January 2024, then 20250115.
      d.mes += static_cast<int>(quantidade % 12);
      if (d.mes > 12) d.mes -= 12, ++d.ano;
      d.ano += quantidade / 12;
      break;
    }
    case 7: {
      d.mes -= static_cast<int>(quantidade % 12);
      if (d.mes <= 0) d.mes += 12, --d.ano;
      d.ano -= quantidade / 12;
      break;
    }
    case 5:
    case 8: {
      const bool frente = modo == 5;
      // A day outside its month is walked until it is a real one, because the serial would already
      // count it in the next month: 31/4 plus 1 gives 1/5 here, but 2/5 through serial.
      while (quantidade > 0 && (d.dia < 1 || d.dia > diasNoMes(d.mes, d.ano))) {
        umDia(d, frente);
        --quantidade;
      }
      if (quantidade > 0) d = deSerial(serial(d) + (frente ? quantidade : -quantidade));
      break;
    }
  }
  // 29/2 and month ends fall to the new month's length.
  return monta(d.dia, d.mes, d.ano);
}

// The real calendar's weekday (1 Sunday ... 7 Saturday). 29/2 of a year the
// real calendar does not have (2100) is taken as the day after 28/2.
int diaDaSemana(const Dma& d) {
  if (d.ano < 1 || d.ano > 9999) throw plat::Exception("Data inválida: ano " + std::to_string(d.ano));
  const int ano = static_cast<int>(d.ano);
  if (d.mes == 2 && d.dia == 29 && !plat::isValidDate(ano, 2, 29))
    return plat::dayOfWeek(plat::encodeDate(ano, 2, 28)) % 7 + 1;
  return plat::dayOfWeek(plat::encodeDate(ano, d.mes, d.dia));
}

}  // namespace

int DataNum(std::string_view texto) {
  // Text that is not a number gives 0. Four characters are a year, returned alone; six are month
  // and year, taken as day 1; eight are day, month and year, so "25122024" gives 20241225.
  if (plat::strToIntDef(texto, -1) == -1) return 0;
  std::string t(texto);
  if (t.size() == 4) return plat::strToIntDef(t, 0);
  if (t.size() == 6) t.insert(0, "01");
  if (t.size() != 8) return 0;
  return plat::strToIntDef(t.substr(4, 4) + t.substr(2, 2) + t.substr(0, 2), 0);
}

int RetornaData(std::string_view texto, short parte) {
  if (plat::strToIntDef(texto, -1) == -1) return 0;
  std::string t(texto);
  if (t.size() == 6) t.insert(0, "01");
  if (t.size() != 8) return 0;
  switch (parte) {
    case 0: return plat::strToIntDef(t.substr(0, 2), 0);
    case 1: return plat::strToIntDef(t.substr(2, 2), 0);
    case 2: return plat::strToIntDef(t.substr(4, 4), 0);
    default: return 0;
  }
}

std::string DataStr(int data) {
  const std::string t = std::to_string(data);
  if (t.size() < 6) throw plat::Exception("Data inválida: " + t + " (esperada no formato aaaammdd)");
  return FormDataSB(t);
}

int UltimoDiaMes(int data) {
  const Dma d = lerData(data);
  return diasNoMes(d.mes, d.ano);
}

int MontaData(int dia, int mes, int ano) { return monta(dia, mes, ano); }

// Completes a month (tipo 1) or a year (tipo 2) to its first day (qual 0) or last (qual 1): 202402
// becomes 20240201 or 20240229. Other combinations return the date unchanged.
int DataCompleta(int data, short tipo, short qual) {
  const int64_t d = data;
  if (tipo == 1 && qual == 0) return paraInt(d * 100 + 1);
  if (tipo == 1 && qual == 1) return paraInt(d * 100 + UltimoDiaMes(data));
  if (tipo == 2 && qual == 0) return paraInt(d * 10000 + 101);
  if (tipo == 2 && qual == 1) return paraInt(d * 10000 + 1231);
  return data;
}

int CalculaDatas(int data, int segundo, int modo) {
  switch (modo) {
    case 0:
    case 1:
    case 2:
    case 9: {
      Dma a = lerData(data), b = lerData(segundo);
      // Ordering the pair first makes the result independent of argument order and never negative.
      if (b.chave() < a.chave()) std::swap(a, b);
      if (modo == 2 || modo == 9) {
        // Mode 9 counts both ends and mode 2 does not: 20240101 to 20240131 gives 31 and 30.
        const int64_t dias = serial(b) - serial(a) + 1;
        return paraInt(modo == 9 ? dias : dias - 1);
      }
      // The last day of any month matches the last day of any other.
      if (a.dia == diasNoMes(a.mes, a.ano)) a.dia = 31;
      // Thus 20240131 to 20240229 is one full month; comparing 31 with 29 would give none.
      if (b.dia == diasNoMes(b.mes, b.ano)) b.dia = 31;
      int64_t r;
      if (modo == 0) {
        r = b.ano - a.ano;
        if (a.mes > b.mes || (a.mes == b.mes && a.dia > b.dia)) --r;
      } else {
        // Months left in the first year, months of the last and the full years between: 20231115
        // to 20240210 gives 1 + 2 + 0 = 3, then 2, as day 15 is not reached.
        r = a.ano == b.ano ? b.mes - a.mes : (12 - a.mes) + b.mes + 12 * (b.ano - a.ano - 1);
        if (a.dia > b.dia) --r;
      }
      return paraInt(r);
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
      // Widened before the sign change, since the lowest int has no positive counterpart.
      int64_t quantidade = segundo;
      if (quantidade < 0) {
        // A negative count moves the other way rather than off the month table.
        quantidade = -quantidade;
        modo = modo <= 5 ? modo + 3 : modo - 3;
      }
      return desloca(data, quantidade, modo);
    }
    default: return 0;
  }
}

// Steps through the periods from dataAtual to dataFim, one per call, until it answers false. The
// caller starts with primeiraVez true and passes the same variables back: the first call delivers
// the starting period without moving. By month, 20240115 to 20240310 yields January, February and
// March.
bool MovEntDatas(int& dataAtual, int dataFim, int& dia, int& mes, int& ano, TiposCompNomeArq tipo, bool& primeiraVez) {
  if (tipo == tcnaNormal) return false;
  dia = 0;
  mes = 0;
  const Dma atual = lerData(dataAtual), fim = lerData(dataFim);
  switch (tipo) {
    case tcnaMesAno:
      if (fim.ano < atual.ano || (fim.ano == atual.ano && fim.mes < atual.mes) ||
          (fim.ano == atual.ano && fim.mes == atual.mes && !primeiraVez))
        return false;
      // Moves only after the end test, so on false dataAtual still holds the last period
      // delivered.
      if (!primeiraVez) dataAtual = CalculaDatas(dataAtual, 1, 4);
      break;
    case tcnaAno2:
    case tcnaAno4:
      if (fim.ano < atual.ano || (fim.ano == atual.ano && !primeiraVez)) return false;
      if (!primeiraVez) dataAtual = CalculaDatas(dataAtual, 1, 3);
      break;
    case tcnaDiaMesAno:
      if (fim.chave() < atual.chave() || (fim.chave() == atual.chave() && !primeiraVez)) return false;
      if (!primeiraVez) dataAtual = CalculaDatas(dataAtual, 1, 5);
      break;
    default: return false;
  }
  primeiraVez = false;
  const Dma novo = lerData(dataAtual);
  ano = static_cast<int>(novo.ano);
  if (tipo == tcnaMesAno || tipo == tcnaDiaMesAno) mes = novo.mes;
  if (tipo == tcnaDiaMesAno) dia = novo.dia;
  return true;
}

// Returns the date itself when it is already a working day. Otherwise it walks in the chosen
// direction: 20240329, Good Friday, goes forward over the weekend to 20240401, or back to
// 20240328.
int DataUtil(int data, bool paraTras, std::span<const int> feriados) {
  static constexpr std::pair<int, int> fixos[] = {{1, 1},   {21, 4}, {1, 5},   {7, 9},
                                                  {12, 10}, {2, 11}, {15, 11}, {25, 12}};
  std::vector<Dma> extras;
  extras.reserve(feriados.size());
  for (int f : feriados) extras.push_back(lerData(f));

  // A value no date can have, so the first pass computes the movable holidays; they are redone
  // only when the walk enters another year.
  int64_t anoDaPascoa = INT64_MIN;
  Dma sextaSanta, carnaval, corpusChristi;
  for (;;) {
    const Dma d = lerData(data);
    if (d.ano != anoDaPascoa) {
      const int pascoa = CalculaDataDaPascoa(static_cast<int>(d.ano));
      // Easter on 20240331 puts these at 20240329, 20240213 and 20240530.
      sextaSanta = lerData(CalculaDatas(pascoa, 2, 8));
      carnaval = lerData(CalculaDatas(pascoa, 47, 8));
      corpusChristi = lerData(CalculaDatas(pascoa, 60, 5));
      anoDaPascoa = d.ano;
    }
    bool feriado =
        d.chave() == sextaSanta.chave() || d.chave() == carnaval.chave() || d.chave() == corpusChristi.chave();
    for (const auto& [dia, mes] : fixos) feriado = feriado || (d.dia == dia && d.mes == mes);
    for (const Dma& e : extras) feriado = feriado || d.chave() == e.chave();
    const int semana = diaDaSemana(d);
    if (!feriado && semana != 1 && semana != 7) return data;
    data = CalculaDatas(data, 1, paraTras ? 8 : 5);
  }
}

int CalculaDataDaPascoa(int ano) {
  // Paschal full moons by golden number (year mod 19, plus one), as mmdd.
  static constexpr int luaCheia[19] = {414, 403, 323, 411, 331, 418, 408, 328, 416, 405,
                                       325, 413, 402, 322, 410, 330, 417, 407, 327};
  if (ano < 1000 || ano > 9999)
    throw plat::Exception("Ano fora do intervalo para o cálculo da Páscoa: " + std::to_string(ano));
  // For 2024 the remainder is 10, giving 20240325, a Monday; six steps reach Sunday 20240331.
  // Stepping before testing skips a full moon that is itself a Sunday.
  int data = ano * 10000 + luaCheia[ano % 19];
  // The first Sunday strictly after the full moon.
  for (int i = 0; i < 13; ++i) {
    data = CalculaDatas(data, 1, 5);
    if (diaDaSemana(lerData(data)) == 1) break;
  }
  return data;
}
