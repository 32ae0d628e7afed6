/*
 * Checks the rewriting of XML files to UTF-8 on real files in a temporary folder. Each test writes
 * exact bytes, and most then run prepararArquivoUtf8 and look at the file's bytes or at what the
 * XML loader reads from it. One test loads without that step.
 */
#include "server/tasks/fiscal/ArquivoUtf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"

namespace {
// Binary mode keeps the bytes exact, and the temporary stream is closed at the end of the
// statement, before the file is read.
void gravar(const std::string& arquivo, const std::string& bytes) { std::ofstream(arquivo, std::ios::binary) << bytes; }
}  // namespace

TEST(ArquivoUtf8, Windows1252RewrittenWithMark) {
  vorn_test::TempDir pasta;
  const std::string arquivo = (pasta.path() / "nota.xml").string();
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  // The literal is split after \xFA because 'c' and 'a' are hex digits and would be taken into the
  // escape.
  gravar(arquivo, declaracao + "<NFe><prod><xProd>A\xE7\xFA"
                               "car</xProd></prod></NFe>");
  prepararArquivoUtf8(arquivo);
  // The declaration still says ISO-8859-1; the mark in front of it is what makes the loader read
  // UTF-8.
  EXPECT_EQ(vorn_test::readText(arquivo),
            "\xEF\xBB\xBF" + declaracao + "<NFe><prod><xProd>A\u00e7\u00facar</xProd></prod></NFe>");
  EXPECT_EQ(plat::xml::Document::load(arquivo).root().findFirst("xProd").text(), "A\u00e7\u00facar");
  // Once UTF-8, a second pass changes nothing.
  prepararArquivoUtf8(arquivo);
  EXPECT_EQ(plat::xml::Document::load(arquivo).root().findFirst("xProd").text(), "A\u00e7\u00facar");
}

TEST(ArquivoUtf8, Utf8LeftAlone) {
  vorn_test::TempDir pasta;
  const std::string arquivo = (pasta.path() / "nota.xml").string();
  const std::string texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><xProd>A\u00e7\u00facar</xProd></NFe>";
  gravar(arquivo, texto);
  prepararArquivoUtf8(arquivo);
  // Text that is already UTF-8 gets no mark either.
  EXPECT_EQ(vorn_test::readText(arquivo), texto);
}

// Without the mark, a file declaring ISO-8859-1 still follows its declaration.
TEST(ArquivoUtf8, DeclarationHoldsWithoutMark) {
  vorn_test::TempDir pasta;
  const std::string arquivo = (pasta.path() / "nota.xml").string();
  gravar(arquivo, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe><xProd>A\xE7\xFA"
                  "car</xProd></NFe>");
  EXPECT_EQ(plat::xml::Document::load(arquivo).root().findFirst("xProd").text(), "A\u00e7\u00facar");
}

TEST(ArquivoUtf8, MissingFileThrows) {
  vorn_test::TempDir pasta;
  EXPECT_ANY_THROW(prepararArquivoUtf8((pasta.path() / "nada.xml").string()));
}
