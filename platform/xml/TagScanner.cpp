#include "platform/xml/TagScanner.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/xml/MarkupCounter.h"
#include "platform/xml/ParseError.h"
#include "platform/xml/ParserEncoding.h"

namespace plat::xml {

namespace {

// The synthetic root that lets several top-level elements, or none, be read.
constexpr std::string_view kRaiz = "vorn-tags";
constexpr std::string_view kAbre = "<vorn-tags>";
constexpr std::string_view kFecha = "</vorn-tags>";

std::string_view semDeclaracao(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const auto inicio = text.find_first_not_of(" \t\r\n");
  if (inicio != std::string_view::npos && text.substr(inicio, 5) == "<?xml") {
    const auto fim = text.find("?>", inicio);
    text.remove_prefix(fim == std::string_view::npos ? text.size() : fim + 2);
  }
  return text;
}

const char* texto(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

bool temDoctype(std::string_view text) {
  constexpr std::string_view marca = "<!doctype";
  for (auto p = text.find("<!"); p != std::string_view::npos; p = text.find("<!", p + 2)) {
    if (text.size() - p < marca.size()) return false;
    bool igual = true;
    for (std::size_t i = 2; i < marca.size() && igual; ++i) {
      const char c = text[p + i];
      igual = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == marca[i];
    }
    if (igual) return true;
  }
  return false;
}

}  // namespace

// SAX1 on purpose: its start callback gives the attributes as written, in
// order, with namespace declarations among them; SAX2 and the text reader
// hand namespace declarations apart from the other attributes.
struct TagScannerCallbacks {
  static TagScanner& scanner(void* ctx) {
    return *static_cast<TagScanner*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }
  static void halt(void* ctx, TagScanner& s) {
    if (s.stopped_) xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
  }

  // The URI bound to the prefix of `name` in the scopes open now.
  static std::string resolve(const TagScanner& s, std::string_view name) {
    const auto colon = name.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
    const auto bound = s.bindings_.find(prefix);
    return bound == s.bindings_.end() || bound->second.empty() ? std::string() : bound->second.back();
  }

  static void bind(TagScanner& s, std::vector<std::string>& scope, std::string_view prefix, const char* uri) {
    scope.emplace_back(prefix);
    s.bindings_[scope.back()].emplace_back(uri);
  }

  static void start(void* ctx, const xmlChar* name, const xmlChar** atts) {
    TagScanner& s = scanner(ctx);
    if (s.stopped_) return;
    if (s.depth_++ == 0) return;
    s.flushText();
    TagScanner::Attributes attributes;
    auto& scope = s.scopes_.emplace_back();
    for (const xmlChar** a = atts; a != nullptr && a[0] != nullptr; a += 2) {
      const std::string_view n = texto(a[0]);
      const char* v = a[1] != nullptr ? texto(a[1]) : "";
      if (n == "xmlns")
        bind(s, scope, "", v);
      else if (n.starts_with("xmlns:"))
        bind(s, scope, n.substr(6), v);
      attributes.emplace_back(n, v);
    }
    s.namespace_ = resolve(s, texto(name));
    if (!s.stopped_ && s.onStartTag) s.guarded([&] { s.onStartTag(texto(name), attributes); });
    halt(ctx, s);
  }

  static void end(void* ctx, const xmlChar* name) {
    TagScanner& s = scanner(ctx);
    if (s.stopped_) return;
    --s.depth_;
    if (kRaiz == texto(name)) return;
    s.flushText();
    s.namespace_ = resolve(s, texto(name));
    if (!s.scopes_.empty()) {
      for (const std::string& prefix : s.scopes_.back()) s.bindings_[prefix].pop_back();
      s.scopes_.pop_back();
    }
    if (!s.stopped_ && s.onEndTag) s.guarded([&] { s.onEndTag(texto(name)); });
    halt(ctx, s);
  }

  static void characters(void* ctx, const xmlChar* ch, int len) {
    TagScanner& s = scanner(ctx);
    if (!s.stopped_) s.text_.append(texto(ch), static_cast<size_t>(len));
  }

  static void refuseSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
  }
};

void TagScanner::flushText() {
  std::string text;
  text.swap(text_);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  if (onContent) guarded([&] { onContent(text); });
  if (stopped_ && context_ != nullptr) xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
}

void TagScanner::scan(std::string_view text, const Limits& limits) {
  if (text.size() > limits.maxBytes) {
    throw ParseError::tooLarge(limits.maxBytes);
  }
  if (refuseDoctype && temDoctype(text))
    throw ParseError::withDoctype();
  // The count reads as the recovering parser reads, in the encoding it is
  // then told; the synthetic root below is ASCII, the same bytes in each.
  MarkupCounter counter(limits, MarkupCounter::Reading::Recovering);
  counter.feed(text);
  counter.finish();
  const std::string_view encoding = counter.encoding();
  if (encoding.starts_with("UTF-16")) throw ParseError("Documento XML em UTF-16 não é aceito nesta leitura.");
  std::string documento;
  documento.reserve(text.size() + kAbre.size() + kFecha.size());
  documento.append(kAbre).append(semDeclaracao(text)).append(kFecha);

  xmlInitParser();
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(documento.data(), static_cast<int>(documento.size()));
  if (ctxt == nullptr) return;
  // Only these callbacks: no document is built, no entity of the document
  // is looked up, errors are not printed. `initialized` other than the SAX2
  // mark selects the SAX1 callbacks.
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = 1;
  handler.internalSubset = TagScannerCallbacks::refuseSubset;
  handler.startElement = TagScannerCallbacks::start;
  handler.endElement = TagScannerCallbacks::end;
  handler.characters = TagScannerCallbacks::characters;
  handler.cdataBlock = TagScannerCallbacks::characters;
  handler.ignorableWhitespace = TagScannerCallbacks::characters;
  *ctxt->sax = handler;
  ctxt->userData = ctxt;
  ctxt->_private = this;
  xmlCtxtUseOptions(
      ctxt, XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  if (!readIn(ctxt, counter.encoding())) {
    xmlFreeParserCtxt(ctxt);
    throw Exception("Falha ao preparar a leitura do XML.");
  }

  text_.clear();
  stopped_ = false;
  depth_ = 0;
  scopes_.clear();
  bindings_.clear();
  namespace_.clear();
  error_ = nullptr;
  context_ = ctxt;
  xmlParseDocument(ctxt);
  context_ = nullptr;
  text_.clear();
  if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
  xmlFreeParserCtxt(ctxt);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TagScanner::guarded(const std::function<void()>& handler) {
  // An exception must not cross libxml2's frames: it stops the scan and is
  // raised again once the parser is freed.
  try {
    handler();
  } catch (...) {
    error_ = std::current_exception();
    stopped_ = true;
  }
}

}  // namespace plat::xml
