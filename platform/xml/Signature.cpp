#include "platform/xml/Signature.h"

#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/x509.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include "platform/base/Exception.h"

namespace plat::xml {

struct SignatureAccess {
  static xmlNode* node(Node n) { return n.node_; }
  static Node wrap(xmlNode* n) { return Node(n); }
  static xmlSecKey* key(const SigningKey& k) { return k.key_.get(); }
};

namespace {

// xmlsec reports through one process-wide callback, each failing layer on
// its way out; each thread keeps the first report of its own call, the one
// that says why.
thread_local std::string ultimoErro;

void guardarErro(const char*, int, const char* func, const char*, const char* subject, int reason, const char* msg) {
  std::string texto;
  for (xmlSecSize i = 0; xmlSecErrorsGetMsg(i) != nullptr; ++i) {
    if (xmlSecErrorsGetCode(i) == reason) {
      texto = xmlSecErrorsGetMsg(i);
      break;
    }
  }
  if (subject != nullptr && *subject != '\0')
    texto = std::string(subject) + ": " + texto;
  else if (func != nullptr && *func != '\0')
    texto = std::string(func) + ": " + texto;
  if (msg != nullptr && *msg != '\0') texto += std::string(" (") + msg + ")";
  if (ultimoErro.empty()) ultimoErro = texto;
}

std::string motivo(const char* padrao) {
  std::string r = ultimoErro.empty() ? std::string(padrao) : ultimoErro;
  ultimoErro.clear();
  return r;
}

// The template helpers put line feeds between the elements they create;
// SignedInfo is signed as it stands, so a later removal of line feeds from
// the whole text would break it. The template loses them before signing.
void removerEspacos(xmlNode* node) {
  for (xmlNode* c = node->children; c != nullptr;) {
    xmlNode* seguinte = c->next;
    if (c->type == XML_TEXT_NODE && xmlIsBlankNode(c)) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    } else if (c->type == XML_ELEMENT_NODE) {
      removerEspacos(c);
    }
    c = seguinte;
  }
}

// A fresh X.509 key data holding only the certificate that belongs to the key.
xmlSecKeyDataPtr somenteCertificadoDaChave(xmlSecKeyPtr key) {
  xmlSecKeyDataPtr dados = xmlSecKeyGetData(key, xmlSecOpenSSLKeyDataX509Id);
  X509* doTitular = dados != nullptr ? xmlSecOpenSSLKeyDataX509GetKeyCert(dados) : nullptr;
  if (doTitular == nullptr) return nullptr;
  xmlSecKeyDataPtr novo = xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id);
  if (novo == nullptr) return nullptr;
  X509* a = X509_dup(doTitular);
  X509* b = X509_dup(doTitular);
  if (a == nullptr || b == nullptr || xmlSecOpenSSLKeyDataX509AdoptKeyCert(novo, a) < 0) {
    X509_free(a);
    X509_free(b);
    xmlSecKeyDataDestroy(novo);
    return nullptr;
  }
  if (xmlSecOpenSSLKeyDataX509AdoptCert(novo, b) < 0) {
    X509_free(b);
    xmlSecKeyDataDestroy(novo);
    return nullptr;
  }
  return novo;
}

}  // namespace

SignatureLibrary::SignatureLibrary() {
  if (xmlSecInit() < 0) throw Exception("Falha ao iniciar a biblioteca de assinaturas XML.");
  if (xmlSecCheckVersion() != 1) {
    xmlSecShutdown();
    throw Exception("Versão incompatível da biblioteca de assinaturas XML.");
  }
  if (xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
    xmlSecShutdown();
    throw Exception("Falha ao iniciar a criptografia das assinaturas XML.");
  }
  xmlSecErrorsSetCallback(guardarErro);
  // Base64 values on one line: nothing of a signature depends on line breaks
  // that a sender strips from the whole request afterwards. This xmlsec
  // refuses 0 ("no breaks"), so the line is longer than any value it writes.
  xmlSecBase64SetDefaultLineSize(1 << 24);
}

SignatureLibrary::~SignatureLibrary() {
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
}

void SigningKey::Free::operator()(_xmlSecKey* key) const { xmlSecKeyDestroy(key); }

SigningKey::SigningKey(_xmlSecKey* key) : key_(key) {}
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

SigningKey SigningKey::fromPkcs12(std::string_view pkcs12, const std::string& password) {
  ultimoErro.clear();
  SigningKey chave(xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(pkcs12.data()),
                                                static_cast<xmlSecSize>(pkcs12.size()), xmlSecKeyDataFormatPkcs12,
                                                password.c_str(), nullptr, nullptr));
  if (!chave.key_ || xmlSecKeyGetValue(chave.key_.get()) == nullptr) {
    throw Exception("Certificado sem chave privada utilizável: " + motivo("arquivo ou senha inválidos"));
  }
  // The loader keeps every certificate of the file for KeyInfo; a file that
  // carries its chain would put the authority's certificates there too.
  xmlSecKeyDataPtr somente = somenteCertificadoDaChave(chave.key_.get());
  if (somente == nullptr || xmlSecKeyAdoptData(chave.key_.get(), somente) < 0) {
    if (somente != nullptr) xmlSecKeyDataDestroy(somente);
    throw Exception("Certificado sem chave privada utilizável: " + motivo("certificado da chave ausente"));
  }
  return chave;
}

Node addSignatureTemplate(Node parent, std::string_view referenceUri) {
  xmlNode* pai = SignatureAccess::node(parent);
  if (pai == nullptr) throw Exception("Elemento de destino da assinatura ausente.");
  ultimoErro.clear();
  // A null prefix: the Signature element declares the XML Signature
  // namespace as its default namespace.
  xmlNode* assinatura =
      xmlSecTmplSignatureCreate(pai->doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha256Id, nullptr);
  if (assinatura == nullptr) throw Exception(motivo("falha ao criar o modelo da assinatura"));
  const std::string uri(referenceUri);
  xmlNode* referencia = xmlSecTmplSignatureAddReference(assinatura, xmlSecTransformSha256Id, nullptr,
                                                        reinterpret_cast<const xmlChar*>(uri.c_str()), nullptr);
  xmlNode* keyInfo = referencia != nullptr ? xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr) : nullptr;
  xmlNode* x509 = keyInfo != nullptr ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
  const bool completo = referencia != nullptr &&
                        xmlSecTmplReferenceAddTransform(referencia, xmlSecTransformEnvelopedId) != nullptr &&
                        xmlSecTmplReferenceAddTransform(referencia, xmlSecTransformInclC14NId) != nullptr &&
                        x509 != nullptr && xmlSecTmplX509DataAddCertificate(x509) != nullptr;
  if (!completo) {
    xmlFreeNode(assinatura);
    throw Exception(motivo("falha ao montar o modelo da assinatura"));
  }
  removerEspacos(assinatura);
  if (xmlAddChild(pai, assinatura) == nullptr) {
    xmlFreeNode(assinatura);
    throw Exception(motivo("falha ao anexar a assinatura"));
  }
  return SignatureAccess::wrap(assinatura);
}

void declareId(Node element, std::string_view attribute) {
  xmlNode* e = SignatureAccess::node(element);
  if (e == nullptr) return;
  const std::string nome(attribute);
  xmlAttr* atributo = xmlHasProp(e, reinterpret_cast<const xmlChar*>(nome.c_str()));
  if (atributo == nullptr) return;
  xmlChar* valor = xmlNodeListGetString(e->doc, atributo->children, 1);
  if (valor == nullptr) return;
  if (xmlGetID(e->doc, valor) == nullptr) xmlAddID(nullptr, e->doc, valor, atributo);
  xmlFree(valor);
}

void sign(Node signature, const SigningKey& key) {
  xmlNode* assinatura = SignatureAccess::node(signature);
  xmlSecKey* chave = SignatureAccess::key(key);
  if (assinatura == nullptr || chave == nullptr) throw Exception("Assinatura sem modelo ou sem chave.");
  ultimoErro.clear();
  std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> contexto(xmlSecDSigCtxCreate(nullptr),
                                                                      xmlSecDSigCtxDestroy);
  if (!contexto) throw Exception(motivo("falha ao preparar a assinatura"));
  // Only the document itself may be referenced.
  contexto->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
  contexto->signKey = xmlSecKeyDuplicate(chave);
  if (contexto->signKey == nullptr) throw Exception(motivo("falha ao copiar a chave"));
  if (xmlSecDSigCtxSign(contexto.get(), assinatura) < 0) throw Exception(motivo("falha ao assinar o XML"));
}

}  // namespace plat::xml
