#pragma once
// Text encodings and string compression that programs linking the library use
// when they exchange text or bytes with other software.
//
// CompactaString/DescompactaString keep no state between calls and may run on
// several threads at once. The rest keeps no state either.

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The UTF-8 form of a NUL-terminated Windows-1252 byte text; none for no text.
// The answer's c_str() is the NUL-terminated buffer.
std::optional<std::string> convAnsiToUtf(const char* texto);

// Named character references for the double quote, the apostrophe ("&lsquo;"),
// <, >, ®, © and the Latin-1 letters À to þ (not × or ÷); "&" becomes "&#38;".
// Texts are UTF-8.
std::string htmlEncode(std::string_view texto);
// The same references back (with "&rsquo;" also giving the apostrophe), and
// "&amp;" last; numeric and other references stay as they are.
std::string htmlDecode(std::string_view texto);

// Asked the Windows registry for the newest rendering mode of the embedded web
// browser control; there is no such setting here, so it does nothing.
void ajustarCompatibilidadeIE(std::string_view nomeExecutavel);

// Implodes `tamanho` bytes (binary literals, 4096-byte dictionary) into
// `saida`, storing the compressed size in `tamanhoSaida`. A length of 0 does
// nothing and leaves `tamanhoSaida` as it was. Otherwise `tamanhoSaida` is
// always stored, also when it throws: plat::Exception
// "QWErroFinalErro compactando String" when the result does not fit in
// `saida` (nothing is written past it) or the length is negative, and
// "QWErroFinalFalta de memória para compactar String" when memory runs out.
void CompactaString(const char* entrada, int tamanho, std::span<char> saida, int& tamanhoSaida);

// Explodes a stream made by CompactaString into `saida`, storing the size
// written in `tamanhoSaida` on the same terms. A damaged stream, or one whose
// result would not fit in `saida`, raises "QWErroFinalErro descompactando
// String"; memory exhaustion "QWErroFinalFalta de memória para descompactar
// String".
void DescompactaString(const char* entrada, int tamanho, std::span<char> saida, int& tamanhoSaida);

// The FTP account's name and password, read from the secrets file (names
// "ftp_usuario" and "ftp_senha"); a missing one raises plat::Exception naming
// it. The values never appear in logs or messages.
std::string __UNFTP();
std::string __SEFTP();
