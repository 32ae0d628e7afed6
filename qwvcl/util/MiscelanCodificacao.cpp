/*
 * Converts Windows-1252 text to UTF-8, swaps characters for HTML references and back, and packs or
 * unpacks byte blocks through plat::dcl. Both HTML directions walk the same two tables, so a row
 * added to either works both ways. The compression calls pull their input from a Block and push
 * their output into it; the Block bounds the output and keeps the caller's size current. When the
 * output is full it throws the private OutputFull, which is caught here and reaches the caller as
 * a plat::Exception.
 */
#include "qwvcl/util/MiscelanCodificacao.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/dcl/Dcl.h"

namespace {

// The Latin-1 letters from U+00C0 to U+00FE, × and ÷ left out.
struct Letter {
  char32_t ch;
  const char* name;
};
// The array size must follow the rows: one row too many does not compile, but one too few leaves
// an entry with a null name, from which reference() cannot build a string. The names carry no "&"
// or ";", and their case matters, since it tells À (Agrave) from à (agrave).
constexpr std::array<Letter, 61> kLetters = {{
    {0xC0, "Agrave"}, {0xC1, "Aacute"}, {0xC2, "Acirc"},  {0xC3, "Atilde"}, {0xC4, "Auml"},   {0xC5, "Aring"},
    {0xC6, "AElig"},  {0xC7, "Ccedil"}, {0xC8, "Egrave"}, {0xC9, "Eacute"}, {0xCA, "Ecirc"},  {0xCB, "Euml"},
    {0xCC, "Igrave"}, {0xCD, "Iacute"}, {0xCE, "Icirc"},  {0xCF, "Iuml"},   {0xD0, "ETH"},    {0xD1, "Ntilde"},
    {0xD2, "Ograve"}, {0xD3, "Oacute"}, {0xD4, "Ocirc"},  {0xD5, "Otilde"}, {0xD6, "Ouml"},   {0xD8, "Oslash"},
    {0xD9, "Ugrave"}, {0xDA, "Uacute"}, {0xDB, "Ucirc"},  {0xDC, "Uuml"},   {0xDD, "Yacute"}, {0xDE, "THORN"},
    {0xDF, "szlig"},  {0xE0, "agrave"}, {0xE1, "aacute"}, {0xE2, "acirc"},  {0xE3, "atilde"}, {0xE4, "auml"},
    {0xE5, "aring"},  {0xE6, "aelig"},  {0xE7, "ccedil"}, {0xE8, "egrave"}, {0xE9, "eacute"}, {0xEA, "ecirc"},
    {0xEB, "euml"},   {0xEC, "igrave"}, {0xED, "iacute"}, {0xEE, "icirc"},  {0xEF, "iuml"},   {0xF0, "eth"},
    {0xF1, "ntilde"}, {0xF2, "ograve"}, {0xF3, "oacute"}, {0xF4, "ocirc"},  {0xF5, "otilde"}, {0xF6, "ouml"},
    {0xF8, "oslash"}, {0xF9, "ugrave"}, {0xFA, "uacute"}, {0xFB, "ucirc"},  {0xFC, "uuml"},   {0xFD, "yacute"},
    {0xFE, "thorn"},
}};

// The symbols after the letters, in the order they are replaced.
constexpr std::array<Letter, 4> kSymbols = {{{U'<', "lt"}, {U'>', "gt"}, {0xAE, "reg"}, {0xA9, "copy"}}};

// Gives a string because these code points can take more than one byte: 0xC0 becomes the two bytes
// C3 80, while "<" stays one.
std::string utf8Of(char32_t ch) {
  std::string s;
  plat::utf8::append(s, ch);
  return s;
}

std::string reference(const char* name) { return std::string("&") + name + ";"; }

// Reads from a memory block and writes into a fixed one; a result that would
// pass the end of the output is refused before anything is written there.
struct OutputFull {};

// Refers to the caller's input, output and counter without copying them, so it must not outlive
// the call that created it.
class Block {
 public:
  Block(const char* in, std::size_t inSize, std::span<char> out, int& count)
      : in_(in), inSize_(inSize), out_(out), count_(count) {}

  std::size_t read(char* buffer, std::size_t size) {
    // Hands over only what is left when fewer than `size` bytes remain, and 0 once the input is
    // used up; inPos_ therefore never passes inSize_.
    const std::size_t n = std::min(size, inSize_ - inPos_);
    std::memcpy(buffer, in_ + inPos_, n);
    inPos_ += n;
    return n;
  }

  void write(const char* data, std::size_t size) {
    // Compares with the room left instead of adding sizes; written_ never exceeds out_.size(), so
    // the subtraction cannot wrap. With 10 bytes of output and 8 written, a piece of 3 is refused
    // whole.
    if (size > out_.size() - written_) throw OutputFull{};
    std::memcpy(out_.data() + written_, data, size);
    written_ += size;
    // Updated after each piece, so the caller knows how much was written even when a later piece
    // throws.
    count_ = static_cast<int>(written_);
  }

 private:
  const char* in_;
  std::size_t inSize_;
  std::size_t inPos_ = 0;
  std::span<char> out_;
  std::size_t written_ = 0;
  int& count_;
};

}  // namespace

std::optional<std::string> convAnsiToUtf(const char* texto) {
  // Keeps "no text" apart from an empty text, which still gives a string.
  if (texto == nullptr) return std::nullopt;
  return plat::cp1252::toUtf8(texto);
}

std::string htmlEncode(std::string_view texto) {
  // "&" goes first so that no reference written later is touched; none of the
  // references written contains a character replaced after it.
  std::string s = plat::replaceAll(std::string(texto), "&", "&#38;");
  s = plat::replaceAll(std::move(s), "\"", "&quot;");
  s = plat::replaceAll(std::move(s), "'", "&lsquo;");
  for (const auto& l : kLetters) s = plat::replaceAll(std::move(s), utf8Of(l.ch), reference(l.name));
  for (const auto& l : kSymbols) s = plat::replaceAll(std::move(s), utf8Of(l.ch), reference(l.name));
  return s;
}

std::string htmlDecode(std::string_view texto) {
  std::string s = plat::replaceAll(std::string(texto), "&quot;", "\"");
  s = plat::replaceAll(std::move(s), "&lsquo;", "'");
  s = plat::replaceAll(std::move(s), "&rsquo;", "'");
  for (const auto& l : kLetters) s = plat::replaceAll(std::move(s), reference(l.name), utf8Of(l.ch));
  for (const auto& l : kSymbols) s = plat::replaceAll(std::move(s), reference(l.name), utf8Of(l.ch));
  // Last, so that "&amp;lt;" gives "&lt;" and not "<".
  return plat::replaceAll(std::move(s), "&amp;", "&");
}

void ajustarCompatibilidadeIE(std::string_view) {}

void CompactaString(const char* entrada, int tamanho, std::span<char> saida, int& tamanhoSaida) {
  if (tamanho == 0) return;
  tamanhoSaida = 0;
  // Tested before the cast to std::size_t, which would turn -1 into a huge length. The
  // "QWErroFinal" prefix marks a final error: traduzirMensagem strips it and leaves "Erro
  // compactando String".
  if (tamanho < 0 || entrada == nullptr) throw plat::Exception("QWErroFinalErro compactando String");
  Block block(entrada, static_cast<std::size_t>(tamanho), saida, tamanhoSaida);
  try {
    plat::dcl::implode([&](char* b, std::size_t n) { return block.read(b, n); },
                       [&](const char* d, std::size_t n) { block.write(d, n); }, plat::dcl::Dictionary::size4096);
  } catch (const OutputFull&) {
    throw plat::Exception("QWErroFinalErro compactando String");
  } catch (const std::bad_alloc&) {
    throw plat::Exception("QWErroFinalFalta de memória para compactar String");
  }
}

void DescompactaString(const char* entrada, int tamanho, std::span<char> saida, int& tamanhoSaida) {
  if (tamanho == 0) return;
  tamanhoSaida = 0;
  if (tamanho < 0 || entrada == nullptr) {
    throw plat::Exception("QWErroFinalErro descompactando String");
  }
  Block block(entrada, static_cast<std::size_t>(tamanho), saida, tamanhoSaida);
  plat::dcl::Status status;
  try {
    // The output limit keeps a damaged stream from ever reaching past `saida`.
    status = plat::dcl::explode([&](char* b, std::size_t n) { return block.read(b, n); },
                                [&](const char* d, std::size_t n) { block.write(d, n); }, saida.size());
  } catch (const OutputFull&) {
    // A piece refused by the Block counts the same as the limit explode checks itself, so both end
    // in the one status test below.
    status = plat::dcl::Status::outputLimit;
  } catch (const std::bad_alloc&) {
    throw plat::Exception("QWErroFinalFalta de memória para descompactar String");
  }
  if (status != plat::dcl::Status::ok) throw plat::Exception("QWErroFinalErro descompactando String");
}

std::string __UNFTP() { return plat::secrets::require("ftp_usuario"); }

std::string __SEFTP() { return plat::secrets::require("ftp_senha"); }
