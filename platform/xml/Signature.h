#pragma once
// Enveloped XML signatures (XML Signature 1.0) over a plat::xml::Document,
// made by xmlsec with its OpenSSL back end: RSA-SHA256, one SHA-256
// reference with the enveloped-signature and Canonical XML 1.0 transforms,
// SignedInfo in Canonical XML 1.0, and KeyInfo holding one X509Data with the
// signing certificate alone. The Signature element is written without a
// prefix (the XML Signature namespace as its default namespace) and without
// any line break or indentation, so removing every CR, LF and TAB from the
// signed text later leaves a signature that still verifies.
//
// Only signing is offered: no reference may point outside the document.

#include <memory>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"

struct _xmlSecKey;

namespace plat::xml {

// xmlsec's process-wide state. One object in main, after plat::xml::init()
// and after the program's OpenSslProviders, before threads start; it lives
// until exit (its destructor shuts xmlsec down). Throws plat::Exception when
// the library cannot start. Test programs hold one in their fixture or main.
class SignatureLibrary {
 public:
  SignatureLibrary();
  ~SignatureLibrary();
  SignatureLibrary(const SignatureLibrary&) = delete;
  SignatureLibrary& operator=(const SignatureLibrary&) = delete;
};

// A private key with its certificate, read from the bytes of a PKCS#12 file.
// Certificates of the issuing chain that the file may carry are dropped: a
// signature made with this key names the signing certificate alone.
// One thread at a time.
class SigningKey {
 public:
  // Throws plat::Exception when the bytes do not open with the password or
  // hold no private key with its certificate.
  static SigningKey fromPkcs12(std::string_view pkcs12, const std::string& password);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

 private:
  friend struct SignatureAccess;
  struct Free {
    void operator()(_xmlSecKey* key) const;
  };
  explicit SigningKey(_xmlSecKey* key);
  std::unique_ptr<_xmlSecKey, Free> key_;
};

// Appends an empty signature template as the last child of `parent`, with
// one reference of that URI ("" the whole document, "#<id>" one element).
// Returns the Signature element. Throws plat::Exception when the template
// cannot be built or attached (nothing is left in the document then).
Node addSignatureTemplate(Node parent, std::string_view referenceUri);

// Declares the attribute `attribute` of `element` as an ID, so a reference
// "#<value>" finds the element without a DTD. Does nothing when the element
// lacks the attribute or the value is already declared.
void declareId(Node element, std::string_view attribute);

// Computes the digest and the signature value into a template made by
// addSignatureTemplate, and writes the key's certificate into its KeyInfo.
// Throws plat::Exception with xmlsec's reason when signing fails.
void sign(Node signature, const SigningKey& key);

}  // namespace plat::xml
