#include "tools/pdftext/PdfDocumento.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "platform/base/Exception.h"

namespace {

// poppler reports every oddity of a file on stderr; what matters to the user
// reaches them as our own message.
void ignorarMensagemPoppler(const std::string&, void*) {}

std::string mensagemDanificado(const std::string& arquivo) { return "Arquivo PDF inválido ou danificado: " + arquivo; }

// The text operations the pages of a document draw, counted as poppler
// will run them: a content stream or form that many pages share is run for
// each, so its operations count for each; each stream is parsed only once.
class ContadorTexto {
 public:
  explicit ContadorTexto(uint64_t limite) : limite_(limite) {}

  // Adds the page's operations; false as soon as the total passes the limit.
  bool somarPagina(QPDFPageObjectHelper& pagina) {
    QPDFObjectHandle recursos = pagina.getAttribute("/Resources", false);
    QPDFObjectHandle conteudo = pagina.getObjectHandle().getKey("/Contents");
    if (conteudo.isStream()) {
      somar(conteudo, recursos, 0);
    } else if (conteudo.isArray()) {
      for (int i = 0; i < conteudo.getArrayNItems() && total_ <= limite_; ++i) {
        QPDFObjectHandle parte = conteudo.getArrayItem(i);
        if (parte.isStream()) somar(parte, recursos, 0);
      }
    }
    return total_ <= limite_;
  }

 private:
  struct Fluxo {
    uint64_t texto = 0;                    // Tj, TJ, ' and "
    std::map<std::string, uint64_t> usos;  // forms drawn by name (Do), how often
  };

  // Deeper than any producer nests its forms.
  static constexpr int kProfundidade = 16;

  class Leitor : public QPDFObjectHandle::ParserCallbacks {
   public:
    explicit Leitor(Fluxo& f) : f_(f) {}
    void handleObject(QPDFObjectHandle o) override {
      if (o.isOperator()) {
        const std::string op = o.getOperatorValue();
        if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
          ++f_.texto;
        } else if (op == "Do" && !nome_.empty()) {
          ++f_.usos[nome_];
        }
        nome_.clear();
      } else {
        nome_ = o.isName() ? o.getName() : std::string();
      }
    }
    void handleEOF() override {}

   private:
    Fluxo& f_;
    std::string nome_;
  };

  const Fluxo& lido(QPDFObjectHandle fluxo) {
    const auto chave = fluxo.getObjGen();
    auto it = lidos_.find(chave);
    if (it != lidos_.end() && chave.isIndirect()) return it->second;
    Fluxo& f = lidos_[chave];
    f = Fluxo{};
    Leitor leitor(f);
    try {
      QPDFObjectHandle::parseContentStream(fluxo, &leitor);
    } catch (const std::exception&) {
      // what could be read counts; poppler stops at the same damage
    }
    return f;
  }

  // Adds what drawing `fluxo` with `recursos` runs, forms included, to the
  // total, `vezes` times over.
  void somar(QPDFObjectHandle fluxo, QPDFObjectHandle recursos, int profundidade, uint64_t vezes = 1) {
    if (profundidade > kProfundidade || total_ > limite_) return;
    const auto chave = fluxo.getObjGen();
    if (abertos_.count(chave) != 0) return;  // a form that draws itself
    const Fluxo& f = lido(fluxo);
    acrescentar(f.texto, vezes);
    if (f.usos.empty()) return;
    abertos_.insert(chave);
    QPDFObjectHandle xobjetos = recursos.isDictionary() ? recursos.getKey("/XObject") : QPDFObjectHandle::newNull();
    for (const auto& [nome, usos] : f.usos) {
      if (total_ > limite_ || !xobjetos.isDictionary()) break;
      QPDFObjectHandle forma = xobjetos.getKey(nome);
      if (!forma.isStream() || !forma.isFormXObject()) continue;
      QPDFObjectHandle proprios = forma.getDict().getKey("/Resources");
      somar(forma, proprios.isDictionary() ? proprios : recursos, profundidade + 1, multiplicar(vezes, usos));
    }
    abertos_.erase(chave);
  }

  uint64_t multiplicar(uint64_t a, uint64_t b) const { return b != 0 && a > (limite_ + 1) / b ? limite_ + 1 : a * b; }
  void acrescentar(uint64_t operacoes, uint64_t vezes) {
    total_ = std::min(total_ + multiplicar(operacoes, vezes), limite_ + 1);
  }

  std::map<QPDFObjGen, Fluxo> lidos_;
  std::set<QPDFObjGen> abertos_;
  uint64_t total_ = 0;
  const uint64_t limite_;
};

plat::Exception paginasDemais(const std::string& paginas, const std::string& arquivo) {
  return plat::Exception("Arquivo PDF com p\u00e1ginas demais para converter (" + paginas + ", o limite \u00e9 " +
                         std::to_string(kMaxPaginas) + "): " + arquivo);
}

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
    // The count the page tree declares spares walking a tree too large; a
    // tree that understates it is counted as walked, below.
    QPDFObjectHandle declaradas = impl_->qpdf.getRoot().getKey("/Pages").getKey("/Count");
    if (declaradas.isInteger() && declaradas.getIntValue() > kMaxPaginas) {
      throw paginasDemais(std::to_string(declaradas.getIntValue()), arquivo);
    }
    impl_->paginas = QPDFPageDocumentHelper(impl_->qpdf).getAllPages();
  } catch (const plat::Exception&) {
    throw;
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) throw plat::Exception("Arquivo PDF protegido por senha: " + arquivo);
    throw plat::Exception(mensagemDanificado(arquivo));
  } catch (const QPDFSystemError&) {
    throw plat::Exception("Não foi possível abrir o arquivo " + arquivo);
  } catch (const std::exception&) {
    throw plat::Exception(mensagemDanificado(arquivo));
  }
  if (impl_->paginas.empty()) return;  // nothing to read the text of

  // Refused before a file is written: a small file may hold pages, or pages
  // of text, that would take minutes and many thousand files.
  if (impl_->paginas.size() > static_cast<std::size_t>(kMaxPaginas)) {
    throw paginasDemais(std::to_string(impl_->paginas.size()), arquivo);
  }
  ContadorTexto contador(kMaxOperacoesTexto);
  try {
    for (auto& pagina : impl_->paginas) {
      if (!contador.somarPagina(pagina)) {
        throw plat::Exception("Arquivo PDF com texto demais para converter (mais de " +
                              std::to_string(kMaxOperacoesTexto) + " opera\u00e7\u00f5es de texto): " + arquivo);
      }
    }
  } catch (const plat::Exception&) {
    throw;
  } catch (const std::exception&) {
    throw plat::Exception(mensagemDanificado(arquivo));
  }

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
