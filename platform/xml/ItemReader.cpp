#include "platform/xml/ItemReader.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/xml/MarkupCounter.h"
#include "platform/xml/ParseError.h"
#include "platform/xml/ParserEncoding.h"
#include "platform/xml/Xml.h"

namespace plat::xml {

namespace {

const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

std::size_t tamanho(const xmlChar* s) { return s != nullptr ? std::strlen(C(s)) : 0; }

// What a text costs once written out: markup characters grow into references.
std::size_t custoTexto(const xmlChar* s, std::size_t n) {
  std::size_t custo = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '&' || s[i] == '<' || s[i] == '>' || s[i] == '"') custo += 5;
  }
  return custo;
}

}  // namespace

// The libxml2 tree builder (xmlSAX2*) is called only inside an item, so one
// item's tree exists at a time: it is written out as text at its end and
// freed. Outside items only the namespace declarations in scope are kept,
// and handed to the item's element so its text stands alone.
struct ItemReader::State {
  ItemReader& owner;
  std::string itemName, markName;
  std::size_t maxItems, maxItemBytes;
  xmlParserCtxtPtr ctxt = nullptr;

  int depth = 0;      // open elements
  int itemDepth = 0;  // depth of the open item; 0 outside items
  int skipDepth = 0;  // open elements inside a dropped subtree
  std::size_t itemBytes = 0;
  bool oversized = false;
  xmlNodePtr item = nullptr;
  bool doctype = false;
  bool full = false;  // stopped because the page is full
  bool failed = false;
  // The attributes of each element, counted before libxml2 reads each piece
  // (its time is quadratic in them); the refusal's message once past the
  // limit. Elements are not limited: only the items kept are held.
  MarkupCounter counter{Limits{.maxElements = SIZE_MAX}};
  std::string refused;
  // libxml2 is handed the text only once the count has decided its
  // encoding, and told it; until then the text is held here (the mark and
  // the declaration, a few bytes, and the rest of their piece).
  bool started = false;
  std::string held;
  // (prefix, URI) pointers of the declarations of each open element outside
  // items, as libxml2 hands them (pointers into its dictionary, valid while
  // the element is open).
  std::vector<std::vector<const xmlChar*>> scopes;

  State(ItemReader& o, std::string item, std::string mark, std::size_t itens, std::size_t bytes)
      : owner(o), itemName(std::move(item)), markName(std::move(mark)), maxItems(itens), maxItemBytes(bytes) {}

  static State& of(void* ctx) { return *static_cast<State*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

  void drop() {
    // The item's content goes; its start tag stays, for its attributes.
    oversized = true;
    while (item->children != nullptr) {
      xmlNodePtr child = item->children;
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
  }

  void charge(std::size_t bytes) {
    itemBytes += bytes;
    if (!oversized && itemBytes > maxItemBytes) drop();
  }

  static void start(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI, int nb_namespaces,
                    const xmlChar** namespaces, int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
    State& s = of(ctx);
    ++s.depth;
    if (s.skipDepth > 0) {
      ++s.skipDepth;
      return;
    }
    if (s.itemDepth > 0) {
      if (s.oversized) {
        s.skipDepth = 1;
        return;
      }
      std::size_t bytes = 2 * (tamanho(prefix) + tamanho(localname)) + 6;
      for (int i = 0; i < nb_namespaces; ++i) bytes += tamanho(namespaces[2 * i]) + tamanho(namespaces[2 * i + 1]) + 10;
      for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        bytes += tamanho(a[1]) + tamanho(a[0]) + 4 + custoTexto(a[3], static_cast<std::size_t>(a[4] - a[3]));
      }
      s.charge(bytes);
      if (s.oversized) {
        s.skipDepth = 1;
        return;
      }
      xmlSAX2StartElementNs(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                            attributes);
      return;
    }
    if (s.markName == C(localname)) s.owner.sawMark_ = true;
    if (s.depth > 1 && s.itemName == C(localname)) {
      if (s.owner.items_.size() >= s.maxItems) {
        s.owner.more_ = true;
        s.full = true;
        xmlStopParser(s.ctxt);
        return;
      }
      // The item declares, besides its own, every namespace in scope that
      // it does not redeclare.
      std::vector<const xmlChar*> todas(namespaces, namespaces + 2 * nb_namespaces);
      for (auto escopo = s.scopes.rbegin(); escopo != s.scopes.rend(); ++escopo) {
        for (std::size_t i = 0; i < escopo->size(); i += 2) {
          bool declarado = false;
          for (std::size_t j = 0; j < todas.size() && !declarado; j += 2) {
            declarado = xmlStrEqual(todas[j], (*escopo)[i]) != 0;
          }
          if (!declarado) todas.insert(todas.end(), {(*escopo)[i], (*escopo)[i + 1]});
        }
      }
      s.itemDepth = s.depth;
      s.itemBytes = 0;
      s.oversized = false;
      xmlSAX2StartElementNs(ctx, localname, prefix, URI, static_cast<int>(todas.size() / 2), todas.data(),
                            nb_attributes, nb_defaulted, attributes);
      s.item = s.ctxt->node;
      std::size_t bytes = 2 * (tamanho(prefix) + tamanho(localname)) + 6;
      for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        bytes += tamanho(a[1]) + tamanho(a[0]) + 4 + custoTexto(a[3], static_cast<std::size_t>(a[4] - a[3]));
      }
      s.charge(bytes);
      return;
    }
    s.scopes.emplace_back(namespaces, namespaces + 2 * nb_namespaces);
  }

  static void end(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI) {
    State& s = of(ctx);
    const int depth = s.depth--;
    if (s.skipDepth > 0) {
      --s.skipDepth;
      return;
    }
    if (s.itemDepth == 0) {
      if (!s.scopes.empty()) s.scopes.pop_back();
      return;
    }
    xmlSAX2EndElementNs(ctx, localname, prefix, URI);
    if (depth != s.itemDepth) return;
    s.itemDepth = 0;
    xmlNodePtr item = std::exchange(s.item, nullptr);
    s.owner.items_.push_back({ItemReader::standalone(item), s.oversized});
    xmlUnlinkNode(item);
    xmlFreeNode(item);
  }

  static void characters(void* ctx, const xmlChar* ch, int len) {
    State& s = of(ctx);
    if (s.itemDepth == 0 || s.skipDepth > 0 || s.oversized) return;
    s.charge(custoTexto(ch, static_cast<std::size_t>(len)));
    if (!s.oversized) xmlSAX2Characters(ctx, ch, len);
  }

  static void comment(void* ctx, const xmlChar* value) {
    State& s = of(ctx);
    if (s.itemDepth == 0 || s.skipDepth > 0 || s.oversized) return;
    s.charge(tamanho(value) + 7);
    if (!s.oversized) xmlSAX2Comment(ctx, value);
  }

  static void instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    State& s = of(ctx);
    if (s.itemDepth == 0 || s.skipDepth > 0 || s.oversized) return;
    s.charge(tamanho(target) + tamanho(data) + 5);
    if (!s.oversized) xmlSAX2ProcessingInstruction(ctx, target, data);
  }

  static void refuseSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    State& s = of(ctx);
    s.doctype = true;
    xmlStopParser(s.ctxt);
  }

  // Counts a piece; false, with the reason kept, once the count refuses.
  bool count(std::string_view piece, bool last) {
    try {
      counter.feed(piece);
      if (last) counter.finish();
      return true;
    } catch (const Exception& e) {
      refused = e.what();
      failed = true;
      return false;
    }
  }

  // Hands a counted piece to libxml2, in the encoding the count decided;
  // false once the reader takes no more.
  bool parse(std::string_view piece, bool last) {
    if (!started) {
      held.append(piece);
      if (counter.encoding() == nullptr) return true;
      started = true;
      if (!readIn(ctxt, counter.encoding())) {
        refused = "Falha ao preparar a leitura do XML.";
        failed = true;
        return false;
      }
      const std::string texto = std::exchange(held, {});
      return parse(std::string_view(texto).substr(counter.markBytes()), last);
    }
    xmlParseChunk(ctxt, piece.data(), static_cast<int>(piece.size()), last ? 1 : 0);
    if (full || doctype || ctxt->wellFormed == 0) {
      failed = !full;
      return false;
    }
    return true;
  }

  // Turns the parser's verdict into an exception, unless the page was full.
  void check() {
    if (full) return;
    if (!refused.empty()) throw ParseError(refused);
    if (doctype) throw ParseError::withDoctype();
    if (ctxt->wellFormed == 0) {
      std::string reason;
      if (const xmlError* error = xmlCtxtGetLastError(ctxt); error != nullptr && error->message) {
        reason = trim(error->message);
        if (error->line > 0) reason += strprintf(" (linha %d)", error->line);
      }
      throw ParseError("XML inválido: " + (reason.empty() ? std::string("documento vazio") : reason));
    }
  }
};

std::string ItemReader::standalone(void* node) { return Node(static_cast<xmlNodePtr>(node)).toStandaloneString(); }

ItemReader::ItemReader(std::string itemName, std::string markName, std::size_t maxItems, std::size_t maxItemBytes)
    : state_(std::make_unique<State>(*this, std::move(itemName), std::move(markName), maxItems, maxItemBytes)) {
  xmlInitParser();
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  xmlSAXVersion(&sax, 2);
  sax.internalSubset = State::refuseSubset;
  sax.startElementNs = State::start;
  sax.endElementNs = State::end;
  sax.characters = State::characters;
  sax.cdataBlock = State::characters;
  sax.ignorableWhitespace = State::characters;
  sax.comment = State::comment;
  sax.processingInstruction = State::instruction;
  sax.reference = nullptr;
  sax.serror = nullptr;
  sax.error = nullptr;
  sax.warning = nullptr;
  State& s = *state_;
  s.ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (s.ctxt == nullptr) throw Exception("Falha ao preparar a leitura do XML.");
  xmlCtxtUseOptions(s.ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  s.ctxt->_private = &s;
}

ItemReader::~ItemReader() {
  State& s = *state_;
  if (s.item != nullptr) {
    xmlUnlinkNode(s.item);
    xmlFreeNode(s.item);
  }
  if (s.ctxt->myDoc != nullptr) xmlFreeDoc(s.ctxt->myDoc);
  xmlFreeParserCtxt(s.ctxt);
}

bool ItemReader::feed(std::string_view piece) {
  State& s = *state_;
  if (s.full || s.doctype || s.failed) return false;
  // libxml2 takes an int length.
  while (!piece.empty()) {
    const std::string_view part = piece.substr(0, std::min<std::size_t>(piece.size(), 1 << 20));
    if (!s.count(part, false) || !s.parse(part, false)) return false;
    piece.remove_prefix(part.size());
  }
  return true;
}

void ItemReader::finish() {
  State& s = *state_;
  if (!s.full && !s.doctype && !s.failed && s.count({}, true)) s.parse({}, true);
  s.check();
  if (!s.full && s.depth != 0) throw ParseError("XML inválido: documento incompleto");
}

}  // namespace plat::xml
