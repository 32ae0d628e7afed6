#pragma once
// What an NF-e must be before the import converts it. The import reads its
// values as texts and books them as read, so a value the NF-e's own format
// would never hold ("1e309", "NaN", "-10.00", a blank around a number, four
// hundred digits) or a missing part the records need would reach the
// fiscal books as a wrong amount or an empty required field. A document
// that fails here is not converted at all.
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"

namespace plat::xml {
class Document;
class Node;
}  // namespace plat::xml

// A document that is itself no NF-e the import can convert: its text is
// refused by the XML reader or it fails validarDocumentoNfe. It is the only
// failure that sets a document aside; any other one while converting it (a
// secret of the installation, a table of the company, the output) would
// fail every document alike, so it fails the company and the sources wait.
class DocumentoNfeInvalido : public plat::Exception {
 public:
  using plat::Exception::Exception;
};

// A decimal as the NF-e writes one: 1 to 15 digits, optionally a '.' and 1
// to 10 digits. No sign, exponent, blank, comma or other character (the
// schema's decimal types allow none of them; their widths stay within
// these).
bool isDecimalNfe(std::string_view texto);

// Whether an element of that local name holds a decimal: the NF-e's names
// of values, rates and quantities ("vProd", "pICMS", "qCom": 'v', 'p' or
// 'q' followed by an upper-case letter) and of the ad rem rates ("adRem...").
bool isElementoDecimalNfe(std::string_view nome);

// The document of an NF-e's text (UTF-8), parsed under the XML reader's
// limits and checked by validarDocumentoNfe. Throws DocumentoNfeInvalido
// with the reader's or the check's reason when the document is refused;
// anything else (no memory for the parser) as it came.
std::unique_ptr<plat::xml::Document> lerDocumentoNfe(std::string_view texto);

// Throws DocumentoNfeInvalido naming the element when the document cannot be
// converted: its root is neither "nfeProc" nor "NFe"; it has no "ide", no
// "dhEmi" in it beginning with a date AAAA-MM-DD, or no "total"; or an
// element of a decimal's name holds anything but the text of one decimal
// (an element inside it too). Reads the document only.
void validarDocumentoNfe(const plat::xml::Document& documento);

// The access key of an "infNFe": the 44 digits of its Id when the Id is
// "NFe" followed by exactly 44 digits, else empty (no key is better than a
// wrong one). Empty for a null node.
std::string chaveAcessoNfe(const plat::xml::Node& infNFe);
