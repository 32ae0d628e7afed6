/*
 * Builds a small PDF in memory from lists of text lines, writes it to disk, and can save an
 * existing PDF again under a password. Objects are numbered by their place in one list, so the
 * references written into early objects rely on the order of the later pushes. The cross-reference
 * table comes after the objects because it needs their byte offsets. Encryption reads a file, so
 * the plain PDF has to be written first.
 */
#include "tools/pdftext/tests/PdfDeTeste.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <fstream>
#include <stdexcept>

#include "platform/base/Cp1252.h"

namespace {

std::string literal(const std::string& utf8) {
  std::string s = "(";
  // Converted to one byte per character before escaping, as WinAnsi text is single-byte; a(b
  // becomes (a\(b).
  for (char c : plat::cp1252::fromUtf8(utf8)) {
    if (c == '(' || c == ')' || c == '\\') s += '\\';
    s += c;
  }
  return s + ")";
}

}  // namespace

std::string PdfDeTeste::bytes() const {
  const std::size_t n = paginas.size();
  const std::string fonte = "<< /Font << /F1 3 0 R >> >>";
  const std::string caixa = "[0 0 595 842]";
  std::vector<std::string> objetos;
  objetos.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Catalog, page tree and font take objects 1 to 3, so page i is object 4 + 2i and its content 5
  // + 2i: two pages give kids 4 and 6.
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objetos.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
                    (atributosHerdados ? " /Resources " + fonte + " /MediaBox " + caixa : "") + " >>");
  objetos.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < n; ++i) {
    objetos.push_back("<< /Type /Page /Parent 2 0 R " +
                      (atributosHerdados ? std::string() : "/MediaBox " + caixa + " /Resources " + fonte) +
                      " /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    std::string conteudo = "BT /F1 12 Tf 72 770 Td 14 TL ";
    for (const std::string& linha : paginas[i]) conteudo += literal(linha) + " Tj T* ";
    conteudo += "ET";
    objetos.push_back("<< /Length " + std::to_string(conteudo.size()) + " >>\nstream\n" + conteudo + "\nendstream");
  }

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> posicoes;
  for (std::size_t k = 0; k < objetos.size(); ++k) {
    posicoes.push_back(pdf.size());
    pdf += std::to_string(k + 1) + " 0 obj\n" + objetos[k] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t p : posicoes) {
    // An entry must be exactly 20 bytes, so the offset is padded to ten digits; object 1 starts
    // after the nine header bytes and gives 0000000009.
    std::string num = std::to_string(p);
    pdf += std::string(10 - num.size(), '0') + num + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void PdfDeTeste::gravar(const std::string& caminho) const {
  std::ofstream f(caminho, std::ios::binary);
  f << bytes();
  if (!f.flush()) throw std::runtime_error("cannot write " + caminho);
}

void gravarComSenha(const std::string& origem, const std::string& destino, const std::string& senhaUsuario) {
  QPDF pdf;
  pdf.processFile(origem.c_str());
  QPDFWriter w(pdf, destino.c_str());
  w.setR6EncryptionParameters(senhaUsuario.c_str(), "dono", true, true, true, true, true, true, qpdf_r3p_full, true);
  w.write();
}
