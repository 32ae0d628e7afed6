/*
 * Checks four separate helpers: conversion of Windows-1252 to UTF-8, HTML character references,
 * compression between caller-supplied buffers, and FTP account data read from a secrets file. The
 * compression pair reports its result size through the last argument and throws when the buffer is
 * too small or the stream is damaged.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/Utf8.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/util/MiscelanCodificacao.h"

namespace {

TEST(ConvAnsiToUtf, ConvertsWindows1252) {
  // A null pointer gives no value, which keeps it apart from the empty string.
  EXPECT_EQ(convAnsiToUtf(nullptr), std::nullopt);
  const auto empty = convAnsiToUtf("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(empty->c_str()[0], '\0');
  const auto acao = convAnsiToUtf("a\xE7\xE3o");  // "ação" in Windows-1252
  ASSERT_TRUE(acao);
  EXPECT_EQ(*acao, "a\xC3\xA7\xC3\xA3o");
  EXPECT_EQ(acao->size(), 6u);
  EXPECT_EQ(convAnsiToUtf("\x80"), "\xE2\x82\xAC");  // the euro sign
}

TEST(HtmlEncode, Examples) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"a\" & 'b' < ç", "&quot;a&quot; &#38; &lsquo;b&lsquo; &lt; &ccedil;"},
      {"ÀÆÐØÞßàæðøþ", "&Agrave;&AElig;&ETH;&Oslash;&THORN;&szlig;&agrave;&aelig;&eth;&oslash;&thorn;"},
      {"> ® ©", "&gt; &reg; &copy;"},
      // Not in the table: × ÷ ÿ, the non-breaking space, other symbols.
      {"× ÷ ÿ \u00A0 € ½", "× ÷ ÿ \u00A0 € ½"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlEncode(c.in), c.out) << c.in;
}

// Decoding makes one pass: the ampersand obtained from a reference is not read again together with
// the text behind it. Numeric references stay as they are.
TEST(HtmlDecode, Examples) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;lt;", "&lt;"},     {"&#38;", "&#38;"},         {"&Ccedil;&atilde;o", "Ção"},
      {"&nbsp;", "&nbsp;"},     {"&lsquo;x&rsquo;", "'x'"}, {"&quot;&lt;&gt;&reg;&copy;&amp;", "\"<>®©&"},
      {"&AACUTE;", "&AACUTE;"},  // references are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(htmlDecode(c.in), c.out) << c.in;
}

TEST(HtmlDecode, UndoesEncode) {
  std::string all = "\"'<>®© texto comum 123";
  for (char32_t ch = 0xC0; ch <= 0xFE; ++ch) plat::utf8::append(all, ch);  // × and ÷ too
  EXPECT_EQ(htmlDecode(htmlEncode(all)), all);
  // The ampersand is missing from the text above because it does not survive the round trip:
  // encoding writes a numeric reference, which decoding leaves alone.
  EXPECT_EQ(htmlDecode(htmlEncode("a & b")), "a &#38; b");
}

TEST(CompactaString, ZeroLengthDoesNothing) {
  std::vector<char> out(16, 'x');
  int count = 77;
  CompactaString("abc", 0, out, count);
  EXPECT_EQ(count, 77);
  DescompactaString("abc", 0, out, count);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(out[0], 'x');
}

TEST(CompactaString, RoundTripLongerThanOneRead) {
  std::string input;
  // The input has to exceed the 4096-byte dictionary several times over, and its repeated phrase
  // makes it compressible.
  for (int i = 0; input.size() < 20000; ++i) input += "lançamento " + std::to_string(i % 97) + ";";
  std::vector<char> packed(input.size() * 2);
  int packedSize = -1;
  CompactaString(input.data(), static_cast<int>(input.size()), packed, packedSize);
  ASSERT_GT(packedSize, 2);
  EXPECT_LT(packedSize, static_cast<int>(input.size()));
  EXPECT_EQ(packed[0], 0x00);  // binary literals
  EXPECT_EQ(packed[1], 0x06);  // 4096-byte dictionary

  std::vector<char> out(input.size());
  int outSize = -1;
  DescompactaString(packed.data(), packedSize, out, outSize);
  EXPECT_EQ(outSize, static_cast<int>(input.size()));
  EXPECT_EQ(std::string(out.data(), out.size()), input);
}

TEST(CompactaString, OutputThatDoesNotFit) {
  const std::string input(5000, 'a');
  std::vector<char> packed(4096);
  int packedSize = 0;
  CompactaString(input.data(), static_cast<int>(input.size()), packed, packedSize);

  // The compressed form does not fit: an error, never a write past the end.
  std::vector<char> small(3);
  int count = -1;
  try {
    CompactaString(input.data(), static_cast<int>(input.size()), small, count);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "QWErroFinalErro compactando String");
  }
  // Even after a failure count has to stay within the buffer, so a caller who reads it cannot run
  // past the end.
  EXPECT_GE(count, 0);
  EXPECT_LE(count, 3);

  // Neither does the result.
  std::vector<char> out(input.size() - 1);
  // The buffer is one byte short of the 5000 needed, the narrowest way to fail.
  try {
    DescompactaString(packed.data(), packedSize, out, count);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "QWErroFinalErro descompactando String");
  }
  EXPECT_LE(count, static_cast<int>(out.size()));
}

TEST(DescompactaString, DamagedStream) {
  std::vector<char> out(100);
  int count = -1;
  // The compressor's own output starts with 0x00 where this has 0x07. The failure must still
  // replace the initial -1 in count with 0.
  const char notAStream[] = {0x07, 0x06, 0x00};
  EXPECT_THROW(DescompactaString(notAStream, 3, out, count), plat::Exception);
  EXPECT_EQ(count, 0);
  // Has a plausible header but stops after two bytes of data. The cast is needed because 0x82 does
  // not fit a signed char and braces forbid narrowing.
  const char cut[] = {0x00, 0x04, static_cast<char>(0x82), 0x24};
  EXPECT_THROW(DescompactaString(cut, 4, out, count), plat::Exception);
}

class FtpAccount : public ::testing::Test {
 protected:
  // Runs before the test body, so the account functions look in this fixture's own directory.
  void SetUp() override { plat::secrets::setPath(dir_.path() / "secrets.conf"); }
  vorn_test::TempDir dir_{"vorn-ftp"};
};

TEST_F(FtpAccount, ComesFromTheSecretsFile) {
  // These two must come before the puts: with no entries there is no default account to fall back
  // on. The later calls also show that the failure is not remembered.
  EXPECT_THROW(__UNFTP(), plat::Exception);
  EXPECT_THROW(__SEFTP(), plat::Exception);
  plat::secrets::put("ftp_usuario", "usrtst");
  plat::secrets::put("ftp_senha", "sen1234");
  EXPECT_EQ(__UNFTP(), "usrtst");
  EXPECT_EQ(__SEFTP(), "sen1234");
}

}  // namespace
