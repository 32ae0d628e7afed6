#pragma once
// The signer of eSocial and EFD-Reinf events: chooses the company's
// certificate from the office's certificate store and signs one event
// document at a time with an enveloped signature (RSA-SHA256, SHA-256 digest,
// Canonical XML 1.0, the signing certificate alone in KeyInfo, the Signature
// element without prefix).
//
// eSocial family (the default): the event element's "Id" is the event's
// identifier, the reference URI is empty (the whole document) and the
// signature goes last into the element "eSocial". EFD-Reinf family: the
// event element's "id" is the identifier, the URI is "#" + it, and the
// signature goes last into the element "Reinf".
//
// A certificate is chosen by the CPF or CNPJ it carries (never by a substring
// of its names): the first one in the store's order that is still valid.
//
// Reported failures go to the process's message service (DMMensagens)
// titled "Assinador" and give an empty text; the signer stays
// usable. A failure of the signature computation itself throws
// plat::Exception with the library's reason. Needs xmlsec started
// (plat::xml::SignatureLibrary) and the OpenSSL providers loaded.
//
// One signer per thread; it takes no lock.

#include <memory>
#include <optional>
#include <string>

#include "platform/certs/CertStore.h"

class TTarefaController;

namespace plat::xml {
class SigningKey;
}

class TAssinadorXML {
 public:
  // Over the store the office's programs share (CertStore::ofProgram of the
  // running program's folder).
  TAssinadorXML();
  explicit TAssinadorXML(plat::CertStore loja);
  ~TAssinadorXML();
  TAssinadorXML(const TAssinadorXML&) = delete;
  TAssinadorXML& operator=(const TAssinadorXML&) = delete;

  // Chooses the first still-valid certificate whose holder is the CPF or CNPJ
  // (digits; punctuation ignored). False, with no message and the previous
  // choice kept, when there is none.
  bool selecionarCertificadoPeloCNPJ(const std::string& CNPJ);

  // The document with CR, LF and TAB removed everywhere, its first Signature
  // element removed, and the new signature added: serialised as UTF-8 with
  // its declaration and no byte-order mark. Empty after a reported failure.
  std::string assinar(const std::string& XML, const std::string& NomeTagEvento);

  // The identifier of the event of the last assinar that reached its event
  // element.
  const std::string& getIDEvento() const { return IDEvento; }
  void setAssinandoeSocial(bool Valor) { assinandoeSocial = Valor; }
  bool getAssinandoeSocial() const { return assinandoeSocial; }
  // The task that uses the signer, kept for the caller; signing ignores it.
  void setTarefa(TTarefaController* tarefa) { Tarefa = tarefa; }
  TTarefaController* getTarefa() const { return Tarefa; }
  // The certificate chosen last; none before the first successful selection.
  const std::optional<plat::Certificate>& getCertificado() const { return Certificado; }

 private:
  plat::CertStore loja;
  std::optional<plat::Certificate> Certificado;
  std::unique_ptr<plat::xml::SigningKey> chave;  // Certificado's key, read at its first signing
  std::string IDEvento;
  bool assinandoeSocial = true;
  TTarefaController* Tarefa = nullptr;
};
