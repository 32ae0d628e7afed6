/*
 * Reads and writes the e-mail form's settings: plain text lines, an encoded password line, and
 * fixed-size message records. Text is UTF-8 in memory and is converted to Windows-1252 on its way
 * to disk, so length limits count stored bytes. Message reading and writing scan the records the
 * same way and share one test for a match. Reading creates a missing message file, while writing
 * leaves a missing one alone, so a first save depends on the file having been made before.
 */
#include "qwvcl/report/ArquivosEMail.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// Offsets and sizes within a record; the message starts where the key ends, 3 + 256 = 259.
constexpr std::size_t kChave = 3, kTamChave = 256, kMensagem = 259, kTamMensagem = 2048;

// The zero-terminated text of a field, as UTF-8.
std::string campo(const char* registro, std::size_t inicio, std::size_t tamanho) {
  // strnlen stops at the field's end, so a field filled without a terminator does not run into the
  // next one.
  const char* p = registro + inicio;
  return plat::cp1252::toUtf8(std::string(p, strnlen(p, tamanho)));
}

// Only the stored key is trimmed here; chave must come already trimmed, which both callers do once
// before their loops.
bool confere(const char* registro, int numeroUsuario, const std::string& chave) {
  const int numero = plat::readLE<int16_t>(reinterpret_cast<const uint8_t*>(registro) + 1);
  return numero == numeroUsuario && plat::sameText(plat::trim(campo(registro, kChave, kTamChave)), chave);
}

// Answers an empty text on success and the error text otherwise. DenyNone lets other programs keep
// the file open meanwhile.
std::string abre(plat::File& f, const std::string& arquivo, plat::FileAccess acesso) {
  if (f.open(arquivo, acesso, plat::FileShare::DenyNone) != plat::OpenStatus::Ok) return f.errorText();
  return {};
}

}  // namespace

std::string CodificaSenhaEMail(const std::string& senha) {
  const std::string bytes = plat::cp1252::fromUtf8(senha);
  std::string texto;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // For "abc" the products are 97*2, 98*3 and 99*4, giving "3194", "3294" and "3396" before the
    // reversal. A byte above 127 is negative: 0xE9 is -23, so in first place it gives -46 and
    // "3-46".
    const int produto = static_cast<signed char>(bytes[i]) * static_cast<int>(i + 2);
    const std::string numero = std::to_string(produto);
    texto += std::to_string(numero.size()) + numero;
  }
  std::reverse(texto.begin(), texto.end());
  return texto;
}

// Undoes the reversal first, then takes one group per character: a count digit followed by that
// many characters. One malformed group discards the whole result.
std::string DecodificaSenhaEMail(const std::string& linha) {
  std::string texto(linha.rbegin(), linha.rend());
  std::string bytes;
  int divisor = 2;
  for (std::size_t p = 0; p < texto.size(); ++divisor) {
    const char d = texto[p];
    // A count of 0 is refused too, since a group holds at least one digit. At most 9 characters
    // follow, so the number fits in a long.
    if (d < '1' || d > '9') return {};
    const std::size_t n = static_cast<std::size_t>(d - '0');
    // The count promises more characters than the line still has.
    if (p + 1 + n > texto.size()) return {};
    const std::string numero = texto.substr(p + 1, n);
    long valor = 0;
    bool negativo = false;
    for (std::size_t i = 0; i < numero.size(); ++i) {
      if (i == 0 && numero[i] == '-' && numero.size() > 1) {
        negativo = true;
      } else if (numero[i] >= '0' && numero[i] <= '9') {
        valor = valor * 10 + (numero[i] - '0');
      } else {
        return {};
      }
    }
    // Dividing by the place's multiplier gives back the signed code, and the cast restores the
    // byte: -46 / 2 = -23 becomes 0xE9.
    bytes += static_cast<char>(static_cast<unsigned char>((negativo ? -valor : valor) / divisor));
    p += 1 + n;
  }
  return plat::cp1252::toUtf8(bytes);
}

std::string ArquivoDFNSMTP() {
  // The folder is joined as it stands, so it must already end with a separator.
  return plat::resolveFileName(VARIAVEISGLOBAIS::DiretorioPrincipal + "../SISTEMA/DFNSMTP.QD");
}
std::string ArquivoDFNMAIL() { return plat::resolveFileName(VARIAVEISGLOBAIS::DiretorioSecundario + "DFNMAIL.QD"); }
std::string ArquivoDFNMUS() {
  return plat::resolveFileName(VARIAVEISGLOBAIS::DiretorioPrincipal + "../SISTEMA/DFNMUS.QD");
}

std::optional<std::vector<std::string>> LeLinhasEMail(const std::string& arquivo) {
  try {
    const auto bytes = plat::readFileBytes(arquivo);
    if (!bytes) return std::nullopt;
    // decodeLines reports the encoding it found, which is not kept: GravaLinhasEMail writes
    // Windows-1252 whatever was read.
    plat::TextEncoding lida;
    return plat::decodeLines(*bytes, lida);
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable file counts as a missing one
  }
}

void GravaLinhasEMail(const std::string& arquivo, const std::vector<std::string>& linhas) {
  plat::writeFileAtomic(arquivo, plat::encodeLines(linhas, plat::TextEncoding::Cp1252));
}

std::string LeMensagemUsuarioEMail(const std::string& arquivo, int numeroUsuario, const std::string& chave) {
  // Made here so that a later GravaMensagemUsuarioEMail, which does nothing without the file, has
  // one to write to.
  plat::createEmptyFile(arquivo);
  plat::File f;
  if (!abre(f, arquivo, plat::FileAccess::Read).empty()) return {};
  const std::string procurada = plat::trim(chave);
  char registro[kTamanhoRegistroDFNMUS];
  // Stops at the first read that is not a whole record, be it the end of the file or a broken
  // piece.
  for (int64_t pos = 0; f.readAt(registro, sizeof registro, pos) == kTamanhoRegistroDFNMUS;
       pos += kTamanhoRegistroDFNMUS) {
    if (confere(registro, numeroUsuario, procurada))
      return plat::replaceAll(campo(registro, kMensagem, kTamMensagem), "<br>", "\r\n");
  }
  return {};
}

void GravaMensagemUsuarioEMail(const std::string& arquivo, int numeroUsuario, const std::string& chave,
                               const std::string& mensagem) {
  if (!plat::fileExists(arquivo)) return;
  plat::File f;
  const std::string erro = abre(f, arquivo, plat::FileAccess::ReadWrite);
  if (!erro.empty()) throw plat::Exception(erro);
  const std::string procurada = plat::trim(chave);
  char registro[kTamanhoRegistroDFNMUS];
  int64_t pos = 0;
  // Leaves pos at the matching record, or just past the last whole one when none matches, so the
  // same write below replaces or appends. With two records and no match, pos is 6664.
  for (; f.readAt(registro, sizeof registro, pos) == kTamanhoRegistroDFNMUS; pos += kTamanhoRegistroDFNMUS)
    if (confere(registro, numeroUsuario, procurada)) break;
  // A piece of a record at the end (a write that broke) is overwritten.
  std::memset(registro, 0, sizeof registro);
  plat::writeLE<int16_t>(reinterpret_cast<uint8_t*>(registro) + 1, static_cast<int16_t>(numeroUsuario));
  // Cut after the conversion, so the limit is in bytes, and one short of the field so that the
  // zeroed buffer supplies the terminator.
  const std::string k = plat::cp1252::fromUtf8(chave).substr(0, kTamChave - 1);
  std::memcpy(registro + kChave, k.data(), k.size());
  // Line breaks are replaced before the cut because "<br>" takes four bytes where CR LF took two,
  // and the limit is on what is stored.
  const std::string m = plat::cp1252::fromUtf8(plat::replaceAll(mensagem, "\r\n", "<br>")).substr(0, kTamMensagem - 1);
  std::memcpy(registro + kMensagem, m.data(), m.size());
  if (f.writeAt(registro, sizeof registro, pos) != kTamanhoRegistroDFNMUS)
    throw plat::Exception("Erro gravando '" + arquivo + "'.");
}
