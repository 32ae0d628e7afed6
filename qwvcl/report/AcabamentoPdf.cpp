// qpdf's part of the PDF export; see AcabamentoPdf.h for why it stands apart.
#include "qwvcl/report/AcabamentoPdf.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>

namespace {

// qpdf's output handed to our sink.
class PipelineSaida final : public Pipeline {
 public:
  // Keeps a reference to the caller's function and not a copy, so that function must outlive the
  // pipeline. The null next stage makes this the end of the chain.
  explicit PipelineSaida(const std::function<void(const char*, std::size_t)>& saida)
      : Pipeline("saida", nullptr), saida_(saida) {}
  void write(unsigned char const* dados, size_t n) override { saida_(reinterpret_cast<const char*>(dados), n); }
  void finish() override {}

 private:
  const std::function<void(const char*, std::size_t)>& saida_;
};

// A PDF number with at most two decimals, whatever the process locale.
std::string numeroPdf(double v) {
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2);
  // With two decimals there is always a point, so stripping zeros stops there at the latest:
  // 595.28 stays, 841.50 gives "841.5" and 100.00 gives "100", not "1".
  std::string t(b, r.ptr);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

}  // namespace

void acabarPdf(const char* pdf, std::size_t n, const std::string& autor, double larguraPt, double alturaPt,
               const std::function<void(const char*, std::size_t)>& saida) {
  QPDF doc;
  // qpdf reads objects from this buffer as it needs them and does not copy it, so the bytes at pdf
  // must stay valid until write() returns.
  doc.processMemoryFile("relatorio.pdf", pdf, n);
  QPDFObjectHandle trailer = doc.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (!info.isDictionary()) {
    info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(autor));
  for (QPDFPageObjectHelper& pagina : QPDFPageDocumentHelper(doc).getAllPages()) {
    QPDFObjectHandle caixa = pagina.getObjectHandle().getKey("/MediaBox");
    // The height Qt wrote is the box's top edge, read before the box is replaced below. Without a
    // usable box the wanted height stands in and the shift becomes 0.
    const double alturaQt = caixa.isArray() && caixa.getArrayNItems() == 4 && caixa.getArrayItem(3).isNumber()
                                ? caixa.getArrayItem(3).getNumericValue()
                                : alturaPt;
    pagina.getObjectHandle().replaceKey(
        "/MediaBox", QPDFObjectHandle::parse("[0 0 " + numeroPdf(larguraPt) + " " + numeroPdf(alturaPt) + "]"));
    // PDF measures y from the bottom, so a changed height would move the picture's top. With Qt's
    // 842 and a real 841.89, the prefix is "q 1 0 0 1 0 -0.11 cm".
    pagina.addPageContents(QPDFObjectHandle::newStream(&doc, "q 1 0 0 1 0 " + numeroPdf(alturaPt - alturaQt) + " cm\n"),
                           true);
    // Closes the q put in front; the leading line break keeps Q apart from the page's last
    // operator.
    pagina.addPageContents(QPDFObjectHandle::newStream(&doc, "\nQ\n"), false);
  }
  QPDFWriter escritor(doc);
  PipelineSaida tubo(saida);
  escritor.setOutputPipeline(&tubo);
  escritor.write();
}
