#include "platform/xml/ParserEncoding.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <string_view>

namespace plat::xml {

bool readIn(xmlParserCtxtPtr ctxt, const char* encoding) {
  if (std::string_view(encoding) == "UTF-8") {
    if (xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8) != 0) return false;
  } else {
    xmlCharEncodingHandlerPtr decoder = xmlFindCharEncodingHandler(encoding);
    if (decoder == nullptr || xmlSwitchToEncoding(ctxt, decoder) != 0) return false;
  }
  // A parser that has an encoding does not guess one from the first bytes.
  if (ctxt->encoding != nullptr) xmlFree(const_cast<xmlChar*>(ctxt->encoding));
  ctxt->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(encoding));
  return true;
}

}  // namespace plat::xml
