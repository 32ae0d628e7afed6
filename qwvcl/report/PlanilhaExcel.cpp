/*
 * Builds a one-sheet workbook with libxlsxwriter. The constructor prepares the formats that cells
 * share, the writing methods raise the library's errors as exceptions and note the longest text of
 * each column, and ajustarColunas turns those lengths into widths. fechar must come last and only
 * once: it writes the file and gives up the workbook. An object destroyed before that removes its
 * file.
 */
#include "qwvcl/report/PlanilhaExcel.h"

#include <locale.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Miscelan.h"

namespace {

// The workbook owns the format and frees it when it is closed, so callers only keep the pointer.
lxw_format* formato(lxw_workbook* w, const std::string& fonte, double tamanho, const char* numero,
                    uint8_t alinhamento) {
  lxw_format* f = workbook_add_format(w);
  format_set_font_name(f, fonte.c_str());
  format_set_font_size(f, tamanho);
  if (numero) format_set_num_format(f, numero);  // none: the general format
  format_set_align(f, alinhamento);
  return f;
}

// Characters the number takes as "#,##0.00" shows it.
std::size_t caracteresDoNumero(double valor) {
  // Two decimals are measured and the thousands separators added: "-1234567.89" has 11 characters
  // and 7 integer digits, so (7 - 1) / 3 = 2 separators make 13, the length of "-1,234,567.89".
  const std::string t = Redondo(valor, 2);
  const std::size_t inteiros = t.find('.') - (t[0] == '-' ? 1 : 0);
  return t.size() + (inteiros > 0 ? (inteiros - 1) / 3 : 0);
}

// The library prints the numbers of the sheet with the C library when the
// workbook is written; under a decimal-comma locale that would give "1234,5",
// which no spreadsheet reads. The writing thread uses the "C" numbers for the
// while, whatever the program's locale.
class NumerosC {
 public:
  // uselocale changes the calling thread only. If the locale cannot be created, c_ stays null and
  // both constructor and destructor leave the thread's locale alone.
  NumerosC() : c_(::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0))) {
    if (c_) antes_ = ::uselocale(c_);
  }
  ~NumerosC() {
    if (!c_) return;
    ::uselocale(antes_);
    ::freelocale(c_);
  }
  // A copy would free the same locale twice.
  NumerosC(const NumerosC&) = delete;
  NumerosC& operator=(const NumerosC&) = delete;

 private:
  locale_t c_;
  locale_t antes_ = static_cast<locale_t>(0);
};

lxw_error escreverArquivo(lxw_workbook* w) {
  // Has to live until workbook_close returns, since that call formats the numbers. It also frees
  // the workbook whatever its result, so w is not usable afterwards.
  NumerosC numeros;
  return workbook_close(w);
}

}  // namespace

PlanilhaExcel::PlanilhaExcel(std::string arquivo, std::string pastaTemporaria, std::string fonte, double tamanhoFonte)
    : arquivo_(std::move(arquivo)),
      pastaTemporaria_(std::move(pastaTemporaria)),
      fonte_(std::move(fonte)),
      tamanhoFonte_(tamanhoFonte) {
  lxw_workbook_options opcoes{};
  opcoes.tmpdir = pastaTemporaria_.data();
  workbook_ = workbook_new_opt(arquivo_.c_str(), &opcoes);
  // The destructor does not run after this throw, so removing the file is left to the caller, as
  // TExpExcel::abrirExcel does.
  if (!workbook_) throw plat::Exception("Planilha n\u00e3o pode ser criada: " + arquivo_);
  sheet_ = workbook_add_worksheet(workbook_, nullptr);
  titulo_ = formato(workbook_, fonte_, tamanhoFonte_, "@", LXW_ALIGN_CENTER);
  format_set_bg_color(titulo_, 0xFFFF99);
  format_set_pattern(titulo_, LXW_PATTERN_SOLID);
  format_set_border(titulo_, LXW_BORDER_THIN);
  format_set_border_color(titulo_, LXW_COLOR_BLACK);
  numero_ = formato(workbook_, fonte_, tamanhoFonte_, "#,##0.00;-#,##0.00", LXW_ALIGN_RIGHT);
  mesAno_ = formato(workbook_, fonte_, tamanhoFonte_, "mm/yyyy", LXW_ALIGN_LEFT);
  texto_ = formato(workbook_, fonte_, tamanhoFonte_, "@", LXW_ALIGN_LEFT);
}

PlanilhaExcel::~PlanilhaExcel() {
  // fechar clears workbook_, so only an unfinished workbook goes past this test and loses its
  // file.
  if (!workbook_) return;
  // The library has no way to drop a workbook but to write it.
  escreverArquivo(workbook_);
  ::unlink(arquivo_.c_str());
}

void PlanilhaExcel::verificar(int resultado) const {
  // The library reports a row outside the sheet or an overlong text through its return code, which
  // would otherwise go unnoticed.
  if (resultado != LXW_NO_ERROR) throw plat::Exception(lxw_strerror(static_cast<lxw_error>(resultado)));
}

void PlanilhaExcel::escrito(int coluna, std::size_t caracteres) {
  const auto c = static_cast<std::size_t>(coluna);
  // Columns skipped on the way to this one get length 0.
  if (larguras_.size() <= c) larguras_.resize(c + 1, 0);
  larguras_[c] = std::max(larguras_[c], caracteres);
}

void PlanilhaExcel::definirTitulo(const std::string& titulo) {
  lxw_doc_properties p{};
  std::string t = titulo;
  p.title = t.data();
  verificar(workbook_set_properties(workbook_, &p));
}

void PlanilhaExcel::escreverTitulo(int linha, int coluna, const std::string& texto) {
  verificar(worksheet_write_string(sheet_, linha, static_cast<lxw_col_t>(coluna), texto.c_str(), titulo_));
  // Width goes by characters, not UTF-8 bytes: "Código" counts 6, though it takes 7 bytes.
  escrito(coluna, plat::utf8::decode(texto).size());
}

void PlanilhaExcel::escreverNumero(int linha, int coluna, double valor) {
  verificar(worksheet_write_number(sheet_, linha, static_cast<lxw_col_t>(coluna), valor, numero_));
  // An infinity or NaN has no digits to measure, so it leaves the width alone.
  if (std::isfinite(valor)) escrito(coluna, caracteresDoNumero(valor));
}

void PlanilhaExcel::escreverMesAno(int linha, int coluna, int ano, int mes) {
  // A month has no day of its own, so the cell holds its first day; the format shows only
  // "mm/yyyy", the 7 characters noted below.
  lxw_datetime d{ano, mes, 1, 0, 0, 0};
  verificar(worksheet_write_datetime(sheet_, linha, static_cast<lxw_col_t>(coluna), &d, mesAno_));
  escrito(coluna, 7);
}

void PlanilhaExcel::escreverCelulaTexto(int linha, int coluna, const std::string& texto, lxw_format* f) {
  const auto c = static_cast<lxw_col_t>(coluna);
  // An empty text still gets a formatted cell.
  verificar(texto.empty() ? worksheet_write_blank(sheet_, linha, c, f)
                          : worksheet_write_string(sheet_, linha, c, texto.c_str(), f));
  escrito(coluna, plat::utf8::decode(texto).size());
}

void PlanilhaExcel::escreverTextoMesAno(int linha, int coluna, const std::string& texto) {
  escreverCelulaTexto(linha, coluna, texto, mesAno_);
}

void PlanilhaExcel::escreverTexto(int linha, int coluna, const std::string& texto) {
  escreverCelulaTexto(linha, coluna, texto, texto_);
}

void PlanilhaExcel::escreverTextoAlinhado(int linha, int coluna, const std::string& texto, bool direita,
                                          bool formatoTexto) {
  // The reference lets the new format be stored in its slot, so each of the four combinations is
  // created once, on first use, and not once per cell.
  lxw_format*& f = alinhados_[formatoTexto ? 1 : 0][direita ? 1 : 0];
  if (!f)
    f = formato(workbook_, fonte_, tamanhoFonte_, formatoTexto ? "@" : nullptr,
                direita ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
  escreverCelulaTexto(linha, coluna, texto, f);
}

void PlanilhaExcel::definirLargura(int coluna, double largura) {
  const auto c = static_cast<lxw_col_t>(coluna);
  // 255 is the widest column a sheet has.
  verificar(worksheet_set_column(sheet_, c, c, std::min(255.0, largura), nullptr));
}

void PlanilhaExcel::ajustarColunas(int ultima) {
  for (int c = 0; c <= ultima; ++c) ajustarColuna(c);
}

void PlanilhaExcel::ajustarColuna(int coluna) {
  const auto c = static_cast<std::size_t>(coluna);
  // A column nothing was written to counts as 0 and gets width 2; 10 characters give 10 * 1.1 + 2
  // = 13.
  const std::size_t n = c < larguras_.size() ? larguras_[c] : 0;
  // A little room beside the text, as a fitted column keeps.
  definirLargura(coluna, static_cast<double>(n) * 1.1 + 2);
}

void PlanilhaExcel::fechar() {
  lxw_workbook* w = workbook_;
  // Cleared before the writing, so the destructor neither closes the freed workbook again nor
  // deletes the finished file. On failure the file is therefore removed here.
  workbook_ = nullptr;
  const lxw_error erro = escreverArquivo(w);
  if (erro != LXW_NO_ERROR) {
    ::unlink(arquivo_.c_str());
    throw plat::Exception(lxw_strerror(erro));
  }
}
