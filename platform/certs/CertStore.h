#pragma once
// The certificate store of the server machine: a folder of PKCS#12 files
// (.pfx or .p12, any case), each holding one certificate with its private
// key. The password of a file is the secret "certificado.<file name>" of the
// secrets file (plat::secrets), else the secret "certificado", so no password
// sits in the folder or in a setting.
//
// A company's certificate is found by the holder's registration in it: the
// ICP-Brasil subjectAltName entries (otherName 2.16.76.1.3.3, the company's
// CNPJ; otherName 2.16.76.1.3.1, the person's data whose characters 9 to 19
// are the CPF), and failing those the 11 or 14 digits after the ':' of the
// common name, the form of every ICP-Brasil common name. Never a substring of
// any other text.
//
// Reading the files needs the providers of OpenSslProviders.h loaded. A store
// object may be used from one thread at a time; several objects on the same
// folder may live on several threads.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"

namespace plat {

struct Certificate {
  std::filesystem::path file;  // the PKCS#12 file in the store's folder
  std::string subject;         // e.g. "CN=EMPRESA LTDA:12345678000195, OU=..., C=BR" (UTF-8)
  std::string commonName;      // the subject's CN, empty when it has none
  std::string friendlyName;    // the file's friendly name, empty when it has none
  std::string issuer;          // same form as subject
  TDateTime validFrom = 0;     // local time
  TDateTime validTo = 0;       // local time
  std::string cnpj;            // digits, from the subjectAltName; empty when absent
  std::string cpf;             // digits, from the subjectAltName; empty when absent

  // The holder's registration: the CNPJ, else the CPF, else the 11 or 14
  // digits after the common name's ':'; empty when there is none of them.
  std::string cpfCnpj() const;
};

class CertStore {
 public:
  explicit CertStore(std::filesystem::path folder);

  // The store every program of the office shares: [CERTIFICADOS] Pasta of the
  // conf.ini in `programFolder`, else the folder "certificados" there.
  static CertStore ofProgram(const std::filesystem::path& programFolder);

  const std::filesystem::path& folder() const { return folder_; }

  // The secret that holds the password of a file of the store.
  static std::string passwordSecret(const std::filesystem::path& file);

  // Every certificate that opens, in file-name order. A file without a
  // password, with a wrong one or with bad contents is left out with a
  // warning in the log (the log never carries the password). A missing
  // folder is an empty store.
  std::vector<Certificate> list() const;

  // The certificates whose holder's registration is the given CPF or CNPJ
  // (punctuation in the argument is ignored; an argument without 11 or 14
  // digits finds nothing).
  std::vector<Certificate> findByCpfCnpj(std::string_view cpfCnpj) const;
  // The first of those, in file-name order, still valid at `when` (its end
  // of validity later than `when`); none when no such certificate exists.
  std::optional<Certificate> firstValid(std::string_view cpfCnpj, TDateTime when) const;

  // The stored file's bytes, and the password that opens them, for a TLS
  // client or a signer.
  std::string pkcs12(const Certificate& certificate) const;
  std::string password(const Certificate& certificate) const;

  // Writes the certificate with its key as a new PKCS#12 file protected by
  // `password`, replacing `destination` (a complete new file appears or the
  // old one stays). Encrypted with 3DES and an SHA-1 MAC, which every Windows
  // version of the desktop programs reads. The file gets the folder's normal
  // permissions: the desktop programs read it. Throws plat::Exception.
  void exportPkcs12(const Certificate& certificate, const std::filesystem::path& destination,
                    std::string_view password) const;

  // Deletes the certificate's file from the store. Throws plat::Exception.
  void remove(const Certificate& certificate) const;

 private:
  std::filesystem::path folder_;
};

// The CPF or CNPJ digits of an argument: its digits when there are 11 or 14
// of them, else empty.
std::string cpfCnpjDigits(std::string_view text);

}  // namespace plat
