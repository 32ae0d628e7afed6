// One NF-e document as an import folder receives it: the import's own
// reading (a document that is not UTF-8 is rewritten first, then loaded
// under the parser's limits), the format check every document passes before
// anything is read from it, the access key, and the record writers that need
// only the document (the per-item tax-reform records, reached through the
// tests' seam).
#include <filesystem>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"
#include "server/tasks/fiscal/ArquivoUtf8.h"
#include "server/tasks/fiscal/FormatoNfe.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::xml::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path pasta = vorn_fuzz::scratch("nfe");
  const fs::path arquivo = pasta / "NOTA.XML";
  vorn_fuzz::writeFile(arquivo, vorn_fuzz::asText(data, size));
  try {
    prepararArquivoUtf8(arquivo.string());
    const auto documento = plat::xml::Document::load(arquivo.string());
    validarDocumentoNfe(documento);
    const plat::xml::Node raiz = documento.root();
    (void)chaveAcessoNfe(raiz.findFirst("infNFe"));
    TTarefaImportacaoNfe t;
    TDocumentoImportacaoNfe documentoNfe(t);
    TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documentoNfe);
    for (const plat::xml::Node& item : TTarefaImportacaoNfe::itensDocumento(raiz.findFirst("det"))) {
      d.gerarRegistrosRtc(item);
    }
    (void)TTarefaImportacaoNfe::formatarDataXml(raiz.findFirst("dhEmi").text());
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
