/*
 * Wraps libxml2 trees: parsing, building, searching, editing and writing them out. Text enters
 * through parse, which load also ends in, and passes a size check and a MarkupCounter pass before
 * libxml2 sees it; the resulting tree is then owned by a Document. Nodes are bare pointers into
 * that tree, so an edit through one handle shows through the others. Node methods accept a null
 * handle, readers giving an empty result and writers doing nothing, which lets lookups be chained
 * without a test at each step.
 */
#include "platform/xml/Xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/xml/MarkupCounter.h"
#include "platform/xml/ParseError.h"
#include "platform/xml/ParserEncoding.h"

namespace plat::xml {

namespace {

// The pointer borrows the string's buffer, so the string must outlive the libxml2 call. This is
// why callers first copy a string_view, which need not end in a NUL, into a named std::string.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Takes over a string that libxml2 allocated: copies it, then releases it with xmlFree, the
// counterpart of libxml2's own allocator. Null becomes an empty string.
std::string takeString(xmlChar* owned) {
  if (owned == nullptr) return {};
  std::string out(reinterpret_cast<const char*>(owned));
  xmlFree(owned);
  return out;
}

bool nameIs(const xmlNode* n, std::string_view name) {
  return n->type == XML_ELEMENT_NODE && n->name != nullptr && name == reinterpret_cast<const char*>(n->name);
}

// Tests each child before going down into it, and finishes its subtree before the next sibling. In
// <a><b><c/></b><c/></a>, a search for c from a gives the one inside b. Recursion goes as deep as
// the tree.
const xmlNode* findIn(const xmlNode* parent, std::string_view name) {
  for (const xmlNode* c = parent->children; c != nullptr; c = c->next) {
    if (nameIs(c, name)) return c;
    if (c->type == XML_ELEMENT_NODE) {
      if (const xmlNode* found = findIn(c, name)) return found;
    }
  }
  return nullptr;
}

// A document type declaration is where entity and DTD tricks live; outside
// documents of this system never carry one, so parsing stops at it.
void refuseInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  // Only a flag, never dereferenced: parse reads it afterwards to tell a refused declaration from
  // malformed text, since stopping the parser alone would look like any other failure.
  ctxt->_private = reinterpret_cast<void*>(1);
  xmlStopParser(ctxt);
}

}  // namespace

void init() { xmlInitParser(); }

bool Node::isElement() const { return node_ != nullptr && node_->type == XML_ELEMENT_NODE; }

std::string Node::name() const {
  if (node_ == nullptr || node_->name == nullptr) return {};
  return reinterpret_cast<const char*>(node_->name);
}

std::string Node::namespaceUri() const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE || node_->ns == nullptr || node_->ns->href == nullptr) {
    return {};
  }
  return reinterpret_cast<const char*>(node_->ns->href);
}

std::string Node::text() const {
  if (node_ == nullptr) return {};
  return takeString(xmlNodeGetContent(node_));
}

void Node::setText(std::string_view text) {
  if (node_ == nullptr) return;
  // The old children are freed here, so handles to them become invalid. The new text goes in as a
  // ready-made text node because xmlNodeSetContent would read entity references in it; "A & B" is
  // stored exactly so and escaped only on output.
  xmlNodeSetContent(node_, nullptr);
  const std::string t(text);
  xmlAddChild(node_, xmlNewDocTextLen(node_->doc, X(t), static_cast<int>(t.size())));
}

Node Node::findFirst(std::string_view name) const {
  if (node_ == nullptr) return {};
  return Node(const_cast<xmlNode*>(findIn(node_, name)));
}

Node Node::child(std::string_view name) const {
  if (node_ == nullptr) return {};
  for (xmlNode* c = node_->children; c != nullptr; c = c->next) {
    if (nameIs(c, name)) return Node(c);
  }
  return {};
}

Node Node::firstChild() const { return node_ == nullptr ? Node() : Node(node_->children); }

std::vector<Node> Node::children() const {
  std::vector<Node> out;
  if (node_ == nullptr) return out;
  for (xmlNode* c = node_->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) out.push_back(Node(c));
  }
  return out;
}

Node Node::nextSibling() const {
  if (node_ == nullptr) return {};
  for (xmlNode* c = node_->next; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) return Node(c);
  }
  return {};
}

Node Node::parent() const {
  // The root element's parent in libxml2 is the document node, which is not an element, so the
  // climb ends here with null.
  if (node_ == nullptr || node_->parent == nullptr || node_->parent->type != XML_ELEMENT_NODE) {
    return {};
  }
  return Node(node_->parent);
}

std::optional<std::string> Node::attribute(std::string_view name) const {
  if (node_ == nullptr) return std::nullopt;
  const std::string n(name);
  // Asked separately so that an absent attribute (nullopt) differs from one present but empty, as
  // in a="", which gives an empty string.
  if (xmlHasProp(node_, X(n)) == nullptr) return std::nullopt;
  return takeString(xmlGetProp(node_, X(n)));
}

std::size_t Node::attributeCount() const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return 0;
  std::size_t n = 0;
  for (const xmlAttr* a = node_->properties; a != nullptr; a = a->next) ++n;
  return n;
}

void Node::setAttribute(std::string_view name, std::string_view value) {
  if (node_ == nullptr) return;
  const std::string n(name), v(value);
  xmlSetProp(node_, X(n), X(v));
}

Node Node::appendChild(std::string_view name, std::string_view text) {
  if (node_ == nullptr) return {};
  const std::string n(name);
  // Sharing the parent's ns pointer puts the child in the same namespace without declaring it
  // again. Content is left null and set through setText, because this call would parse entity
  // references in it.
  xmlNode* c = xmlNewDocNode(node_->doc, node_->ns, X(n), nullptr);
  xmlAddChild(node_, c);
  Node child(c);
  if (!text.empty()) child.setText(text);
  return child;
}

Node Node::appendCopy(Node other) {
  if (node_ == nullptr || other.node_ == nullptr) return {};
  // The copy is complete before it is linked, so appending a node to itself or to its own
  // descendant makes no cycle.
  xmlNode* copy = xmlDocCopyNode(other.node_, node_->doc, 1);
  if (copy == nullptr) throw Exception("Falha ao copiar o nó XML.");
  return Node(xmlAddChild(node_, copy));
}

void Node::remove() {
  if (node_ == nullptr) return;
  // xmlFreeNode does not detach the node, so without unlinking first the parent and siblings would
  // keep pointers to freed memory. Only this handle is reset to null; other copies of it are not.
  xmlUnlinkNode(node_);
  xmlFreeNode(node_);
  node_ = nullptr;
}

std::string Node::toString() const {
  if (node_ == nullptr) return {};
  xmlBufferPtr buffer = xmlBufferCreate();
  // Writes only the namespace declarations standing on the node or below it. One inherited from an
  // ancestor is left out, which is the case toStandaloneString covers.
  xmlNodeDump(buffer, node_->doc, node_, 0, 0);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return out;
}

std::string Node::toStandaloneString() const {
  if (node_ == nullptr) return {};
  // A copy in a document of its own: the copy declares on its root each
  // namespace of an ancestor that the subtree uses, and only those. No
  // reconciliation afterwards: it would move a descendant's own default
  // namespace (a signature's) to a made-up prefix on the root, and the
  // signature would no longer verify.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> copia(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc);
  if (!copia) throw Exception("Sem memória para copiar o elemento XML.");
  xmlNodePtr raiz = xmlDocCopyNode(node_, copia.get(), 1);
  if (raiz == nullptr) throw Exception("Sem memória para copiar o elemento XML.");
  // From here the temporary document owns the copied subtree and frees it on return.
  xmlDocSetRootElement(copia.get(), raiz);
  xmlOutputBufferPtr saida = xmlAllocOutputBuffer(nullptr);
  if (saida == nullptr) throw Exception("Sem memória para copiar o elemento XML.");
  xmlNodeDumpOutput(saida, copia.get(), raiz, 0, 0, "UTF-8");
  xmlOutputBufferFlush(saida);
  // Read after the flush, which completes the output, and before the close, which frees the
  // buffer.
  std::string out(reinterpret_cast<const char*>(xmlOutputBufferGetContent(saida)), xmlOutputBufferGetSize(saida));
  xmlOutputBufferClose(saida);
  return out;
}

void Document::Free::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

Document::Document(_xmlDoc* doc) : doc_(doc) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::parse(std::string_view text, const Limits& limits) {
  if (text.size() > limits.maxBytes) {
    throw ParseError::tooLarge(limits.maxBytes);
  }
  // The whole text is counted before any parser context exists, so exceeding a limit costs no
  // tree. The counter stays alive because its encoding, mark length and declared encoding are used
  // further down.
  MarkupCounter counter(limits);
  counter.feed(text);
  counter.finish();
  // libxml2 reads in the encoding the count read in, never in one the
  // declaration names, and is not given the mark.
  text.remove_prefix(counter.markBytes());
  // Tested after the mark is removed, so a text with nothing behind its mark is reported as
  // invalid XML and not as a failure to prepare the parser.
  if (text.empty()) throw ParseError("XML inválido: documento vazio");
  xmlInitParser();
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  if (ctxt == nullptr) throw Exception("Falha ao preparar a leitura do XML.");
  xmlCtxtUseOptions(
      ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_IGNORE_ENC);
  // Replaces one callback of the context's own handler; the others go on building the tree.
  // NOCDATA above makes CDATA sections arrive as plain text nodes.
  ctxt->sax->internalSubset = refuseInternalSubset;
  ctxt->_private = nullptr;
  if (!readIn(ctxt, counter.encoding())) {
    xmlFreeParserCtxt(ctxt);
    throw Exception("Falha ao preparar a leitura do XML.");
  }
  xmlParseDocument(ctxt);
  // Freeing the context does not free its tree. Taking the pointer out makes this function the
  // owner, so each throw below must free doc first.
  xmlDocPtr doc = std::exchange(ctxt->myDoc, nullptr);
  // The document keeps the encoding it declared, as when libxml2 obeyed the
  // declaration (a node written alone escapes by it).
  if (doc != nullptr) {
    if (doc->encoding != nullptr) xmlFree(const_cast<xmlChar*>(doc->encoding));
    // A UTF-8 mark wins over the declaration: marked text that declares ISO-8859-1 is recorded as
    // UTF-8. The name is duplicated with xmlStrdup because xmlFreeDoc will release it.
    const bool utf8Mark = counter.markBytes() > 0 && std::string_view(counter.encoding()) == "UTF-8";
    const std::string declared = utf8Mark ? std::string("UTF-8") : counter.declaredEncoding();
    doc->encoding = declared.empty() ? nullptr : xmlStrdup(X(declared));
  }
  // The flag, the error message and the well-formed mark all live in the context, so they are
  // copied out before it is freed.
  const bool doctype = ctxt->_private != nullptr;
  std::string reason;
  if (const xmlError* error = xmlCtxtGetLastError(ctxt); error != nullptr && error->message) {
    reason = trim(error->message);
    if (error->line > 0) reason += strprintf(" (linha %d)", error->line);
  }
  const bool wellFormed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  // Comes before the well-formedness test, since a stopped parse would otherwise be reported as
  // ordinary invalid XML.
  if (doctype) {
    if (doc != nullptr) xmlFreeDoc(doc);
    throw ParseError::withDoctype();
  }
  if (doc == nullptr || !wellFormed || xmlDocGetRootElement(doc) == nullptr) {
    if (doc != nullptr) xmlFreeDoc(doc);
    throw ParseError("XML inválido: " + (reason.empty() ? std::string("documento vazio") : reason));
  }
  return Document(doc);
}

Document Document::copy() const {
  xmlDocPtr doc = xmlCopyDoc(doc_.get(), 1);
  if (doc == nullptr) throw Exception("Falha ao copiar o documento XML.");
  return Document(doc);
}

Document Document::load(const std::string& path, const Limits& limits) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Não foi possível abrir o arquivo XML " + path + ".");
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(in.tellg());
  // Checked before the buffer is allocated, so an oversized file is refused without being read
  // into memory.
  if (size > limits.maxBytes) {
    throw ParseError::tooLarge(limits.maxBytes);
  }
  in.seekg(0);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) throw Exception("Não foi possível ler o arquivo XML " + path + ".");
  return parse(bytes, limits);
}

Document Document::create(std::string_view rootName, std::string_view namespaceUri) {
  xmlInitParser();
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  const std::string name(rootName), uri(namespaceUri);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(name), nullptr);
  xmlDocSetRootElement(doc, root);
  // Two steps: xmlNewNs declares the URI on the root with no prefix, making it the default
  // namespace, and xmlSetNs places the root in it. Elements added with appendChild then take it
  // from their parent.
  if (!uri.empty()) xmlSetNs(root, xmlNewNs(root, X(uri), nullptr));
  return Document(doc);
}

Node Document::root() const { return Node(xmlDocGetRootElement(doc_.get())); }

std::string Document::toString(bool indent) const {
  xmlChar* mem = nullptr;
  int size = 0;
  // libxml2 allocates the text and reports its length in bytes. Naming UTF-8 here overrides the
  // encoding the document recorded when parsed, so a document read as ISO-8859-1 is still written
  // as UTF-8.
  xmlDocDumpFormatMemoryEnc(doc_.get(), &mem, &size, "UTF-8", indent ? 1 : 0);
  std::string out(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size));
  xmlFree(mem);
  return out;
}

}  // namespace plat::xml
