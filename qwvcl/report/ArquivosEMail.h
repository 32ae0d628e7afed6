#pragma once
// The e-mail form's settings files beside the desktop data, which the desktop
// programs read and write too (so their layouts stay as they are):
//
// - DFNSMTP.QD (main folder + "../SISTEMA/"): five Windows-1252 lines, CR LF:
//   SMTP server, login name, sender address, the password in the reversible
//   encoding below, port.
// - DFNMAIL.QD (secondary folder): line 1 the last recipients, line 2 the
//   sender identification.
// - DFNMUS.QD (main folder + "../SISTEMA/"): records of 3332 bytes, no
//   header: byte 0 zero, int16 user number at 1, the message key at 3 (256
//   bytes, zero-terminated), the user message at 259 (2048 bytes,
//   zero-terminated, each line break stored as "<br>"), zeros from 2307.
//
// Texts in memory are UTF-8. The password is never logged; what fails to
// decode is an empty password, never an error.
#include <optional>
#include <string>
#include <vector>

// The password line of DFNSMTP.QD: per character i (from 1) its Windows-1252
// code as a signed byte times i + 1 in decimal, preceded by its digit count
// (the minus sign counted), all reversed: "abc" is "693349234913".
std::string CodificaSenhaEMail(const std::string& senha);
// The inverse; empty for a line that is not in that form.
std::string DecodificaSenhaEMail(const std::string& linha);

// Where the three files are, from the calling thread's record-engine folders
// (names found without regard to case; a missing one as spelled here).
std::string ArquivoDFNSMTP();
std::string ArquivoDFNMAIL();
std::string ArquivoDFNMUS();

// The lines of a Windows-1252 text file; none when it does not exist or
// cannot be read.
std::optional<std::vector<std::string>> LeLinhasEMail(const std::string& arquivo);
// Replaces the file with the lines (Windows-1252, CR LF), whole or not at
// all. Throws plat::Exception naming the file.
void GravaLinhasEMail(const std::string& arquivo, const std::vector<std::string>& linhas);

// DFNMUS.QD. The record of the user number and key (keys compared trimmed and
// upper-cased). Reading: the message with "<br>" turned into CR LF, empty
// without a record; the file is made empty when missing. Writing: the
// record is overwritten or appended; nothing is written when the file does
// not exist. The key is cut to 255 bytes, the message (CR LF as "<br>") to
// 2047.
std::string LeMensagemUsuarioEMail(const std::string& arquivo, int numeroUsuario, const std::string& chave);
void GravaMensagemUsuarioEMail(const std::string& arquivo, int numeroUsuario, const std::string& chave,
                               const std::string& mensagem);

inline constexpr int kTamanhoRegistroDFNMUS = 3332;
