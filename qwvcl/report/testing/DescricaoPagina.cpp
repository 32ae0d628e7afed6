/*
 * Turns one spool page into lines of text that a test can compare or a person can read. textos and
 * registros each parse the EMF bytes afresh and read values at byte offsets counted from the start
 * of a record, its type and size words included. descrevePagina joins the two halves of a page,
 * the text lines first and the picture's records after them. Strings come out as UTF-8.
 */
#include "qwvcl/report/testing/DescricaoPagina.h"

#include <QString>
#include <cstdio>

#include "platform/base/Cp1252.h"
#include "platform/emf/Picture.h"
#include "qwvcl/report/QWRPrinter.h"

namespace qwrdescricao {

namespace {

// n counts UTF-16 units, not bytes, so unit i lies at offset + 2 * i.
std::string utf16(const plat::emf::RecordView& r, std::size_t offset, std::size_t n) {
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(r.u16(offset + 2 * i)));
  return QString::fromStdU16String(s).toStdString();
}

// Pads to six digits, which suits a colour. EMF keeps red in the lowest byte, so pure red prints
// as 0000ff.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%06x", v);
  return b;
}

std::string n(int32_t v) { return std::to_string(v); }

}  // namespace

std::vector<TextoDesenhado> textos(const std::vector<uint8_t>& figura) {
  std::vector<TextoDesenhado> r;
  if (figura.empty()) return r;
  const plat::emf::Picture p = plat::emf::Picture::read(figura);
  // Type 84 is EMR_EXTTEXTOUTW: the reference point is at 36 and 40, the length at 44 and the
  // string's own offset at 48.
  for (const auto& rec : p.records())
    if (rec.type() == 84) r.push_back({rec.i32(36), rec.i32(40), utf16(rec, rec.u32(48), rec.u32(44))});
  return r;
}

std::vector<std::string> somenteTextos(const std::vector<uint8_t>& figura) {
  std::vector<std::string> r;
  for (const auto& t : textos(figura)) r.push_back(t.texto);
  return r;
}

std::vector<std::string> registros(const std::vector<uint8_t>& figura) {
  std::vector<std::string> r;
  if (figura.empty()) return r;
  const plat::emf::Picture p = plat::emf::Picture::read(figura);
  for (const auto& rec : p.records()) {
    switch (rec.type()) {
      case 1: r.push_back("cabecalho " + n(p.widthPx()) + "x" + n(p.heightPx())); break;
      case 14: r.push_back("fim"); break;
      case 84:
        r.push_back("texto " + n(rec.i32(36)) + " " + n(rec.i32(40)) + " " + utf16(rec, rec.u32(48), rec.u32(44)));
        break;
      case 43:
        r.push_back("retangulo " + n(rec.i32(8)) + " " + n(rec.i32(12)) + " " + n(rec.i32(16)) + " " + n(rec.i32(20)));
        break;
      case 76:
        // The last two values are the width and height of the area, while those of retangulo are
        // its right and bottom edges.
        r.push_back("preenche " + n(rec.i32(24)) + " " + n(rec.i32(28)) + " " + n(rec.i32(32)) + " " + n(rec.i32(36)));
        break;
      case 27: r.push_back("move " + n(rec.i32(8)) + " " + n(rec.i32(12))); break;
      case 54: r.push_back("linha " + n(rec.i32(8)) + " " + n(rec.i32(12))); break;
      case 82:
        // The face name is a fixed field of 32 units; c_str() cuts it at the first NUL, so the
        // rest of the field stays out of the line.
        r.push_back("fonte " + std::string(utf16(rec, 40, 32).c_str()) + " " + n(rec.i32(12)) + " " + n(rec.i32(28)) +
                    " " + n(rec.i32(20)));
        break;
      case 38: r.push_back("caneta " + hex(rec.u32(24)) + " " + n(rec.i32(16)) + " " + n(rec.i32(12))); break;
      case 39: r.push_back("pincel " + hex(rec.u32(16))); break;
      case 24: r.push_back("cor_texto " + hex(rec.u32(8))); break;
      case 17: r.push_back("modo_mapa"); break;
      case 18: r.push_back("modo_fundo"); break;
      case 22: r.push_back("alinhamento_texto"); break;
      case 25: r.push_back("cor_fundo"); break;
      case 30:
        r.push_back("recorte " + n(rec.i32(8)) + " " + n(rec.i32(12)) + " " + n(rec.i32(16)) + " " + n(rec.i32(20)));
        break;
      case 33: r.push_back("guarda_estado"); break;
      case 34: r.push_back("restaura_estado"); break;
      case 36: r.push_back("transformacao"); break;
      case 37: r.push_back("seleciona"); break;
      case 40: r.push_back("apaga_objeto"); break;
      // A type without a name here still gives a line with its number, so no record is dropped.
      default: r.push_back("registro " + n(static_cast<int32_t>(rec.type()))); break;
    }
  }
  return r;
}

std::vector<std::string> descrevePagina(QWRPrinter& spool, int pagina) {
  // Must come before linhasTexto and figura are read, as both belong to the page the spool is on.
  spool.GetPage(pagina);
  std::vector<std::string> r{"== p\u00e1gina " + n(pagina)};
  for (const std::string& l : spool.linhasTexto) {
    std::string s;
    for (char c : l) {
      const auto b = static_cast<unsigned char>(c);
      // Windows-1252 has printable characters for 0xAA to 0xB2, so the braces mark them as
      // commands: 170 becomes "0000aa", cut to {aa}. The unsigned byte matters, because a signed
      // char would be negative and miss the range.
      if (b >= 170 && b <= 178)
        s += "{" + hex(b).substr(4) + "}";
      else
        s += plat::cp1252::toUtf8(std::string(1, c));
    }
    r.push_back("| " + s);
  }
  for (std::string& l : registros(spool.figura)) r.push_back(std::move(l));
  return r;
}

}  // namespace qwrdescricao
