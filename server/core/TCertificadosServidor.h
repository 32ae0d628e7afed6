#pragma once
// The certificate functions of the server window: the listing, which also
// exports every certificate of the store to the shared folder the desktop
// programs and the document tasks read, the removal of expired certificates,
// and the status a certificate gets in the daily certificate scan.
//
// The export folder is "DADOSGERAIS\Certificados\" under the record engine's
// main data folder of the calling thread with its last two levels removed;
// the exported files are protected by vg.SenhaCertificado (never logged);
// without it nothing is exported.
// Main thread (the folder is the main thread's).

#include <filesystem>
#include <string>

#include "platform/base/DateTime.h"

namespace plat {
class CertStore;
}

class TCertificadosServidor {
 public:
  // Status of a certificate in the certificate table.
  enum Situacao { valido = 1, vencendo = 2, vencido = 3 };

  // More than 30 whole days left: valid; already past: expired; otherwise
  // expiring (30.9 days left is expiring).
  static Situacao situacao(plat::TDateTime validoAte, plat::TDateTime agora);

  // The export folder (form of vg's folder), ending with its separator.
  // Throws plat::Exception while the main data folder is unset, so nothing
  // is ever written or deleted relative to the working folder.
  static std::string pastaExportacao();

  // Whether certificates may be exported: only with vg.SenhaCertificado set
  // (the secret senha_certificado). A file without a password would hand
  // the private key to whoever reads the shared folder, so without it this
  // logs the refusal and answers false; callers ask once per listing or scan.
  static bool exportacaoPermitida();

  // Lists the store into pastaPrograma / "certificadosEncontrados.txt" (one
  // line per certificate, sorted ignoring case, Windows-1252, CR LF) and
  // exports each certificate to the export folder as <id>.pfx, replacing an
  // older file, when exportacaoPermitida; a certificate that cannot be
  // exported is skipped. Answers the listing file, for the window to open.
  static std::filesystem::path listarCertificados(const plat::CertStore& loja,
                                                  const std::filesystem::path& pastaPrograma);

  // The listing line of one certificate and the identifier its file is named
  // by: up to 14 characters after the ':' of the common name (or of the
  // friendly name when the common name has no ':').
  static std::string identificador(const std::string& nome);
  static std::string nomeCertificado(const std::string& commonName, const std::string& friendlyName);

  // Removes every certificate whose validity ended before `agora`, from the
  // last file to the first. Answers how many were removed; one that cannot
  // be removed is left with a warning in the log.
  static int excluirExpirados(const plat::CertStore& loja, plat::TDateTime agora);
};
