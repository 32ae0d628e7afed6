// The signature layer without a key: the template it attaches and the keys it
// refuses. Signing itself is checked against xmlsec's command-line verifier
// by the event signer's tests (server/tasks/government).
#include "platform/xml/Signature.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"

namespace {

class Signature : public ::testing::Test {
 protected:
  // One library object serves the whole suite: gtest creates it before the first test and releases
  // it after the last, so every test here must use this fixture.
  static void SetUpTestSuite() { biblioteca = std::make_unique<plat::xml::SignatureLibrary>(); }
  static void TearDownTestSuite() { biblioteca.reset(); }
  static inline std::unique_ptr<plat::xml::SignatureLibrary> biblioteca;
};

}  // namespace

TEST_F(Signature, TheTemplateGoesLastWithoutPrefixOrLineFeeds) {
  auto doc = plat::xml::Document::parse("<Reinf xmlns=\"urn:r\"><evt id=\"ID1\"/></Reinf>");
  const auto assinatura = plat::xml::addSignatureTemplate(doc.root(), "#ID1");
  const std::string texto = assinatura.toString();
  // Blanks inside SignedInfo survive canonicalization and would become part of the signed bytes.
  EXPECT_EQ(texto.find('\n'), std::string::npos) << texto;
  EXPECT_EQ(texto.rfind("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>", 0), 0u) << texto;
  // Transforms run in the order written: the signature is taken out of the tree first, then what
  // is left is turned into bytes.
  EXPECT_NE(texto.find("<Reference URI=\"#ID1\"><Transforms>"
                       "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                       "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("<KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>"), std::string::npos) << texto;
  ASSERT_EQ(doc.root().children().size(), 2u);
  // The returned node is the one in the tree, placed after evt, not a detached copy.
  EXPECT_EQ(doc.root().children()[1], assinatura);
}

TEST_F(Signature, BytesThatAreNoKeyAreRefused) {
  EXPECT_THROW(plat::xml::SigningKey::fromPkcs12("not a pkcs12 file", "senha"), plat::Exception);
  EXPECT_THROW(plat::xml::SigningKey::fromPkcs12("", ""), plat::Exception);
}

TEST_F(Signature, DeclaringAnIdTwiceOrWithoutTheAttributeIsHarmless) {
  auto doc = plat::xml::Document::parse("<a><b id=\"X\"/><c/></a>");
  plat::xml::declareId(doc.root().child("b"), "id");
  plat::xml::declareId(doc.root().child("b"), "id");
  plat::xml::declareId(doc.root().child("c"), "id");
  // An empty node is accepted like the element without the attribute, so callers may pass a child
  // lookup unchecked.
  plat::xml::declareId({}, "id");
  EXPECT_EQ(doc.root().child("b").attribute("id"), "X");
}
