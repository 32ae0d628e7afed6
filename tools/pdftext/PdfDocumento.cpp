#include "tools/pdftext/PdfDocumento.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/base/Exception.h"

namespace {

// poppler reports every oddity of a file on stderr; what matters to the user
// reaches them as our own message.
void ignorarMensagemPoppler(const std::string&, void*) {}

std::string mensagemDanificado(const std::string& arquivo) { return "Arquivo PDF inválido ou danificado: " + arquivo; }

}  // namespace

struct PdfDocumento::Impl {
  QPDF qpdf;
  std::vector<QPDFPageObjectHelper> paginas;
  std::unique_ptr<poppler::document> texto;
};

PdfDocumento::PdfDocumento(const std::string& arquivo) : arquivo_(arquivo), impl_(std::make_unique<Impl>()) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(arquivo, ec)) throw plat::Exception("Arquivo não encontrado: " + arquivo);

  // Damaged files are repaired where qpdf can; its warnings about that are
  // English noise for the user.
  impl_->qpdf.setSuppressWarnings(true);
  try {
    impl_->qpdf.processFile(arquivo.c_str(), "");
    impl_->paginas = QPDFPageDocumentHelper(impl_->qpdf).getAllPages();
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) throw plat::Exception("Arquivo PDF protegido por senha: " + arquivo);
    throw plat::Exception(mensagemDanificado(arquivo));
  } catch (const QPDFSystemError&) {
    throw plat::Exception("Não foi possível abrir o arquivo " + arquivo);
  } catch (const std::exception&) {
    throw plat::Exception(mensagemDanificado(arquivo));
  }
  if (impl_->paginas.empty()) return;  // nothing to read the text of

  poppler::set_debug_error_function(ignorarMensagemPoppler, nullptr);
  impl_->texto.reset(poppler::document::load_from_file(arquivo));
  if (!impl_->texto) throw plat::Exception(mensagemDanificado(arquivo));
  if (impl_->texto->is_locked()) throw plat::Exception("Arquivo PDF protegido por senha: " + arquivo);
}

PdfDocumento::~PdfDocumento() = default;

int PdfDocumento::pageCount() const { return static_cast<int>(impl_->paginas.size()); }

void PdfDocumento::extractPageTo(int pagina, const std::string& destino) {
  try {
    QPDF saida;
    saida.setSuppressWarnings(true);
    saida.emptyPDF();
    // Copies the page with everything it uses, inherited attributes included.
    QPDFPageDocumentHelper(saida).addPage(impl_->paginas.at(static_cast<std::size_t>(pagina - 1)), false);
    QPDFWriter escritor(saida, destino.c_str());
    escritor.write();
  } catch (const QPDFSystemError&) {
    throw plat::Exception("Não foi possível gravar o arquivo " + destino);
  } catch (const std::exception&) {
    throw plat::Exception(mensagemDanificado(arquivo_));
  }
}

std::string PdfDocumento::pageText(int pagina) {
  std::unique_ptr<poppler::page> p;
  if (impl_->texto && pagina >= 1 && pagina <= impl_->texto->pages()) p.reset(impl_->texto->create_page(pagina - 1));
  if (!p) throw plat::Exception(mensagemDanificado(arquivo_));
  const poppler::byte_array utf8 = p->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
  std::string texto(utf8.begin(), utf8.end());
  // poppler closes each page with a form feed; a file holds one page.
  if (!texto.empty() && texto.back() == '\f') texto.pop_back();
  return texto;
}
