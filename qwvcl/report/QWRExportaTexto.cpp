// Text, RTF and HTML exports of a text-mode report's pages.
#include <algorithm>
#include <cstring>

#include "qwvcl/report/ExportadorRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"

namespace {

using Saida = std::function<void(const char*, std::size_t)>;

// The code bytes text mode leaves in its lines.
const std::string kNegritoLiga = "\xB0G";
const std::string kNegritoDesliga = "\xB0H";
const std::string kTamanho7 = "\xB0M\xAD";
const std::string kTamanho10 = "\xB0P\xAD";
const std::string kTamanho12 = "\xB0P\xAE";
// Ends in 0xAC, which is also one of kControles, so the exports turn or drop size codes before
// they strip control bytes; the other order would leave half a code in the text.
const std::string kTamanho15 = "\xAE\xB0P\xAC";
// Separators, fit-fill markers and line and page controls.
const char kControles[] = {'\xAC', '\xAF', '\r', '\n', '\f', '\xAA', '\xAB'};

// Replaces the first match only and searches from the start on each call. The loops built on it
// end because no replacement text contains the code it takes the place of.
bool trocaPrimeiro(std::string& s, const std::string& de, const std::string& para) {
  const std::size_t p = s.find(de);
  if (p == std::string::npos) return false;
  s.replace(p, de.size(), para);
  return true;
}

void removeTodos(std::string& s, char c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); }

void removeControles(std::string& s) {
  for (char c : kControles) removeTodos(s, c);
}

void escreve(const Saida& saida, const std::string& s) { saida(s.data(), s.size()); }

// Bold codes become markup: a bold off before any bold on is dropped, then
// on and off alternate; answers what closes a bold left open.
std::string trocaNegrito(std::string& s, const std::string& liga, const std::string& desliga) {
  for (;;) {
    const std::size_t off = s.find(kNegritoDesliga);
    // With no bold on in the line the second find gives npos, the largest value, so every bold off
    // is dropped here.
    if (off == std::string::npos || off > s.find(kNegritoLiga)) break;
    s.erase(off, kNegritoDesliga.size());
  }
  std::string textoLiga = liga, textoDesliga;
  for (;;) {
    // Each pass handles one on and one off. On, on with no off gives the opening text once, then
    // nothing, and the caller gets one closing text; on, off, off drops the second off.
    const bool achouLiga = trocaPrimeiro(s, kNegritoLiga, textoLiga);
    if (achouLiga) {
      textoDesliga = desliga;
      textoLiga.clear();
    }
    const bool achouDesliga = trocaPrimeiro(s, kNegritoDesliga, textoDesliga);
    if (achouDesliga) {
      textoLiga = liga;
      textoDesliga.clear();
    }
    if (!achouLiga && !achouDesliga) break;
  }
  return textoDesliga;
}

// Size codes become markup; a line with one kind of size only opens it
// once. Answers how many were opened.
int trocaTamanhos(std::string& s, const std::string (&textos)[4]) {
  const std::string* codigos[4] = {&kTamanho7, &kTamanho10, &kTamanho12, &kTamanho15};
  int tipos = 0;
  for (const std::string* c : codigos)
    if (s.find(*c) != std::string::npos) ++tipos;
  std::string atuais[4] = {textos[0], textos[1], textos[2], textos[3]};
  int abertos = 0;
  for (bool achou = true; achou;) {
    achou = false;
    for (int i = 0; i < 4; ++i)
      if (trocaPrimeiro(s, *codigos[i], atuais[i])) {
        achou = true;
        if (!atuais[i].empty()) ++abertos;
      }
    // With one kind of size the texts go empty after the first pass, so repeats just vanish and
    // the answer is 1. With two size 7 codes and one size 10 nothing is cleared and the answer is
    // 3.
    if (tipos == 1)
      for (std::string& t : atuais) t.clear();
  }
  return abertos;
}

// Must run before any markup is added, or the markup's own braces would be escaped. The report's
// code bytes pass through unchanged, for linhaRtf to find.
std::string escapaRtf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\\' || c == '{' || c == '}') r += '\\';
    r += c;
  }
  return r;
}

std::string escapaHtml(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else
      r += c;
  }
  return r;
}

std::string linhaRtf(std::string s) {
  const std::string fecha = trocaNegrito(s, "{\\b ", "}");
  s += fecha;
  // RTF counts \fs in half points, so \fs12 is 6 points. The order must match codigos in
  // trocaTamanhos; each text opens a group, hence one closing brace for each size opened.
  static const std::string textos[4] = {"{\\fs12 ", "{\\fs18 ", "{\\fs24 ", "{\\fs24 "};
  s += std::string(static_cast<std::size_t>(trocaTamanhos(s, textos)), '}');
  removeControles(s);
  return s;
}

// A line of dashes (a frame line of the text grid).
bool linhaSeparadora(const std::string& s) {
  // The length test keeps the indexes in range. Only these five positions are looked at, so the
  // rest of the line may hold other characters.
  const std::size_t n = s.size();
  return n > 15 && s[7] == '-' && s[8] == '-' && s[9] == '-' && s[n - 2] == '-' && s[n - 4] == '-';
}

// Runs `linha` over the exported lines of every page to export.
template <class F>
void paraCadaLinha(QWReport& rep, F&& linha, const std::function<void(bool ultima)>& fimPagina) {
  QWRPrinter& s = ExportadorRelatorio(rep).spool();
  const auto [primeira, ultima] = ExportadorRelatorio(rep).faixaSalvar();
  for (int p = primeira; p <= ultima; ++p) {
    s.GetPage(p);
    // Index 0 and the last nine entries are left out: of 76 entries, 1 to 66 are exported; of ten
    // or fewer, none. The callback gets the spool's own string, not a copy.
    for (int i = 1; i + 10 <= static_cast<int>(s.linhasTexto.size()); ++i) linha(s.linhasTexto[i]);
    fimPagina(p == ultima);
  }
}

}  // namespace

// Shortens the blanks after a label according to its 0xAB markers. "Nome", four markers and ten
// blanks before more text, with no size code: d = 10 * 5 / 10 - 4 = 1, so two blanks stay. After a
// size 7 code d is 6 and seven stay.
std::string ExportadorRelatorio::RemoveAjustes(std::string resto) {
  std::string saida;
  for (;;) {
    const std::size_t s = resto.find('\xAB');
    if (s == std::string::npos) break;
    const std::size_t branco = resto.find(' ', s);
    if (branco == std::string::npos) break;
    const int q = static_cast<int>(std::count(resto.begin() + static_cast<std::ptrdiff_t>(s),
                                              resto.begin() + static_cast<std::ptrdiff_t>(branco), '\xAB'));
    int r = 0;
    // The last character of the line is never counted, so a single blank ending the line gives r =
    // 0 and stops the loop. Markers left behind by an early stop go later, in the callers'
    // removeControles.
    while (branco + static_cast<std::size_t>(r) + 1 < resto.size() &&
           resto[branco + static_cast<std::size_t>(r)] == ' ')
      ++r;
    if (r == 0) break;
    // The font code in front of the label's text says how wide its
    // characters were against the grid's columns.
    double fator = 10.0;
    // The code is sought q characters before the first marker, so it is found only if the label
    // has one character per marker: code at 0, four letters at 3, markers at 7 to 10. The test
    // also keeps the unsigned subtraction from wrapping.
    if (s >= static_cast<std::size_t>(q) + 3) {
      const std::string fim = resto.substr(s - static_cast<std::size_t>(q) - 3, 3);
      if (fim == kTamanho7) fator = 5.0;
      if (fim == kTamanho10) fator = 8.07143;
    }
    // The label keeps d + 1 blanks; never fewer than one, never more than
    // it had.
    int d = static_cast<int>(r * 5.0 / fator - q);
    d = std::clamp(d, 0, r - 1);
    // Takes out the markers with the surplus blanks. All but the last kept blank then moves to
    // saida, so the next search goes on from there.
    resto.erase(s, (branco - s) + static_cast<std::size_t>(r - d - 1));
    saida += resto.substr(0, s + static_cast<std::size_t>(d));
    resto.erase(0, s + static_cast<std::size_t>(d));
  }
  return saida + resto;
}

std::string QWReport::ConverteTextoSemAjustes(const std::string& linha) {
  // Goes first because it needs both the markers and the size codes that the steps below remove.
  std::string s = ExportadorRelatorio::RemoveAjustes(linha);
  removeTodos(s, '\xAA');
  for (bool achou = true; achou;) {
    achou = false;
    for (const std::string* c : {&kTamanho7, &kTamanho10, &kTamanho12, &kNegritoLiga, &kNegritoDesliga, &kTamanho15})
      if (trocaPrimeiro(s, *c, {})) achou = true;
  }
  removeControles(s);
  return s;
}

void ExportadorRelatorio::salvarTXT(const Saida& saida) {
  paraCadaLinha(
      rep_,
      [&](std::string& l) {
        // The callback holds a reference, so the cleaned text also replaces the line in the
        // spool's loaded page.
        l = QWReport::ConverteTextoSemAjustes(l);
        escreve(saida, l + "\r\n");
      },
      [](bool) {});
}

void ExportadorRelatorio::salvarRTF(const Saida& saida) {
  // Paper and margins are in twips, 20 to a point; the negative \sl asks for an exact line height,
  // here 11 points. The group opened here is closed after the last page.
  escreve(saida, "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1046{\\fonttbl{\\f0\\fnil\\fcharset0 Courier "
                 "New;}}{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20"
                 "\\sl-220\\slmult0\\paperw11907\\paperh16840\\margl340\\margr0\\margt0\\margb0\r\n");
  paraCadaLinha(
      rep_,
      [&](const std::string& l) {
        // Comes before the escaping: added backslashes would lengthen a label, and its size code
        // would no longer sit where RemoveAjustes looks.
        const std::string semAjustes = RemoveAjustes(l);
        std::string s = linhaRtf(escapaRtf(semAjustes));
        // The frame-line test looks at the text as the report wrote it.
        if (linhaSeparadora(linhaRtf(semAjustes))) std::replace(s.begin(), s.end(), '-', '_');
        escreve(saida, s + "\\par\r\n");
      },
      [&](bool ultima) {
        if (!ultima) escreve(saida, "\\page");
      });
  escreve(saida, "}");
}

void ExportadorRelatorio::salvarHTML(const Saida& saida) {
  // The title is read in place from the header, up to the first zero byte and at most 201 bytes,
  // so a missing terminator does not run on.
  const char* t = reinterpret_cast<const char*>(rep_.spool->header + 8);
  escreve(saida, "<html>\r\n<head>\r\n<title>" + escapaHtml(std::string(t, strnlen(t, 201))) + "</title>\r\n");
  for (const char* l :
       {"<style type=\"text/css\">", ".f1 {font-size:8px}", ".f2 {font-size:10px}", ".f3 {font-size:16px}",
        ".b1 {font-weight:bold}", ".b0 {font-weight:normal}", ".quebra {page-break-before: always}", "</style>",
        "</head>", "<body topmargin=0 leftmargin=0 marginheight=0 marginwidth=0>", "<pre>",
        "<span style=\"font-face:Courier New;font-size:16px;line-height:13px\">"})
    escreve(saida, std::string(l) + "\r\n");
  static const std::string textos[4] = {"<span class=f1>", "<span class=f2>", "<span class=f3>", "<span class=f3>"};
  paraCadaLinha(
      rep_,
      [&](const std::string& l) {
        std::string s = escapaHtml(RemoveAjustes(l));
        // The call first rewrites s in place; only then is its answer, the text for a bold left
        // open, added at the end.
        s += trocaNegrito(s, "<span class=b1>", "<span class=b0>");
        trocaTamanhos(s, textos);
        removeControles(s);
        escreve(saida, "<nobr>" + s + "\r\n");
      },
      [&](bool) { escreve(saida, "<h1 class=quebra></h1>\r\n"); });
  escreve(saida, "</pre>\r\n</body>\r\n</html>");
}
