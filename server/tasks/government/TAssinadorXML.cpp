#include "server/tasks/government/TAssinadorXML.h"

#include <algorithm>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/xml/Signature.h"
#include "platform/xml/Xml.h"
#include "server/persistence/TDMMensagens.h"

namespace {

const char* const kTitulo = "Assinador";

void erro(const std::string& mensagem) { DMMensagens->inserirMsgErro(mensagem, kTitulo, ""); }

// The first element of that name in document order, the root included.
plat::xml::Node primeiro(const plat::xml::Document& documento, const std::string& nome) {
  const plat::xml::Node raiz = documento.root();
  if (raiz.name() == nome) return raiz;
  return raiz.findFirst(nome);
}

}  // namespace

TAssinadorXML::TAssinadorXML() : TAssinadorXML(plat::CertStore::ofProgram(plat::programFolder())) {}

TAssinadorXML::TAssinadorXML(plat::CertStore lojaCertificados) : loja(std::move(lojaCertificados)) {}

TAssinadorXML::~TAssinadorXML() = default;

bool TAssinadorXML::selecionarCertificadoPeloCNPJ(const std::string& CNPJ) {
  // An expired certificate listed before the renewed one of the same holder
  // is passed over: refusing at the first match would leave the company
  // without its valid certificate until someone deleted the old file.
  const plat::TDateTime agora = plat::now();
  for (auto& certificado : loja.findByCpfCnpj(CNPJ)) {
    if (certificado.validTo < agora) continue;
    Certificado = std::move(certificado);
    chave.reset();
    return true;
  }
  return false;
}

std::string TAssinadorXML::assinar(const std::string& XML, const std::string& NomeTagEvento) {
  std::string texto = XML;
  texto.erase(std::remove_if(texto.begin(), texto.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
              texto.end());

  std::optional<plat::xml::Document> documento;
  try {
    documento = plat::xml::Document::parse(texto);
  } catch (const std::exception& e) {
    erro(std::string("Erro carregando XML: ") + e.what());
    return {};
  }

  if (plat::xml::Node anterior = primeiro(*documento, "Signature"); anterior && anterior.parent()) {
    anterior.remove();
  }

  const plat::xml::Node evento = primeiro(*documento, NomeTagEvento);
  if (!evento) {
    erro("N\u00e3o foi poss\u00edvel encontrar a ID do evento.");
    return {};
  }
  std::string uri;
  plat::xml::Node receptor;
  if (assinandoeSocial) {
    IDEvento = evento.attribute("Id").value_or("");
    receptor = primeiro(*documento, "eSocial");
  } else {
    // Without an "id" the reference would be "#" alone, which no verifier
    // resolves: the event is refused instead of being sent unverifiable.
    const auto id = evento.attribute("id");
    IDEvento = id.value_or("");
    if (!id || id->empty()) {
      erro("N\u00e3o foi poss\u00edvel encontrar a ID do evento.");
      return {};
    }
    uri = "#" + IDEvento;
    receptor = primeiro(*documento, "Reinf");
  }

  if (Certificado && !chave) {
    try {
      chave = std::make_unique<plat::xml::SigningKey>(
          plat::xml::SigningKey::fromPkcs12(loja.pkcs12(*Certificado), loja.password(*Certificado)));
    } catch (const std::exception&) {
      chave.reset();
    }
  }
  if (!chave) {
    erro("Erro acessando chave do certificado. Verifique se o Token est\u00e1 inserido.");
    return {};
  }

  plat::xml::Node assinatura;
  try {
    if (!receptor)
      throw plat::Exception("elemento " + std::string(assinandoeSocial ? "eSocial" : "Reinf") + " n\u00e3o encontrado");
    assinatura = plat::xml::addSignatureTemplate(receptor, uri);
  } catch (const std::exception& e) {
    erro(std::string("Erro anexando assinatura ao XML. ") + e.what());
    return {};
  }
  // Without a DTD nothing marks "id" as an identifier: the reference
  // "#<id>" finds the event only once the attribute is declared.
  if (!assinandoeSocial) plat::xml::declareId(evento, "id");
  plat::xml::sign(assinatura, *chave);
  return documento->toString();
}
