/*
 * Holds what both connection families share: choosing the client certificate, the TLS settings,
 * the fault texts and the file handling around an exchange. enviarXML hands the work to the
 * derived transmitir, which calls back into these helpers. A certificate has to be chosen with
 * setInscricaoTransmissor before a request can present one, and PrimeiraVez has to be set before
 * each handover of it. Answers that lack the family's marker are rewritten as faults, so the
 * caller gets either a recognised answer or a fault text.
 */
#include "webservice/core/TConexaoWS.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/files/FileNames.h"
#include "platform/http/HttpClient.h"
#include "platform/paths/PathMapper.h"
#include "server/persistence/TDMMensagens.h"
#include "webservice/core/TConexaoESocial.h"
#include "webservice/core/TConexaoReinfRest.h"

namespace fs = std::filesystem;

void TConexaoWS::avisar(const std::string& texto) { DMMensagens->inserirLogAviso(texto); }

// The addresses are read once here, so a change to the settings reaches only connections created
// afterwards.
TConexaoWS::TConexaoWS(const fs::path& pastaPrograma)
    : WinCertStorage(plat::CertStore::ofProgram(pastaPrograma)), Enderecos(EnderecosWebService::ler(pastaPrograma)) {}

TConexaoWS::~TConexaoWS() = default;

void TConexaoWS::setInscricaoTransmissor(const std::string& Inscricao) {
  if (Inscricao.empty()) throw plat::Exception("Inscrição do Transmissor não foi informada.");
  InscricaoTransmissor = Inscricao;
  // By the holder's registration read from the certificate: a substring of a
  // name could hand one holder's number another holder's certificate.
  const plat::TDateTime agora = plat::now();
  for (const auto& certificado : WinCertStorage.findByCpfCnpj(Inscricao)) {
    // A certificate whose validity ends exactly now already counts as expired.
    if (certificado.validTo <= agora) continue;
    // The member is replaced only after the PKCS#12 data has been opened; if that throws, the
    // previous certificate stays in force.
    Certificado = std::make_shared<plat::http::ClientCertificate>(plat::http::ClientCertificate::fromPkcs12(
        WinCertStorage.pkcs12(certificado), WinCertStorage.password(certificado)));
    return;
  }
  throw plat::Exception("Não foi encontrado um certificado para a Inscrição fornecida '" + Inscricao + "'.");
}

std::string TConexaoWS::enviarXML(bool enviandoLote, const std::string& XML, const std::string& ArquivoDestino) {
  return transmitir(enviandoLote, XML, ArquivoDestino);
}

void TConexaoWS::desconectar() {
  // The client object and its settings remain. The test is needed because the REST family holds no
  // client between requests.
  if (HTTPSClient) HTTPSClient->disconnect();
}

void TConexaoWS::criarClientes() {}

void TConexaoWS::liberarClientes() { HTTPSClient.reset(); }

// Takes the code from UltimoStatus, so callers must store the reply's status first; otherwise the
// fault would carry that of an earlier exchange.
std::string TConexaoWS::montarFalha(const std::string& mensagem) {
  return "<faultcode>" + std::to_string(UltimoStatus) + "</faultcode><faultstring>" + mensagem + "</faultstring>";
}

void TConexaoWS::tratarResposta(std::string& resposta) { substituirRespostaEstranha(resposta, "s:Envelope"); }

plat::http::ClientSettings TConexaoWS::configurarSSL(std::chrono::milliseconds limite) {
  // Built at the first request for settings and then shared, which spares the REST family from
  // loading the trust folder for each of its short-lived clients.
  if (!TrustedCertStorage) {
    TrustedCertStorage = std::make_shared<plat::http::TrustedCertificates>(Enderecos.PastaConfianca);
  }
  plat::http::ClientSettings s;
  s.tls12Only = true;
  s.connectTimeout = limite;
  s.idleTimeout = limite;
  s.trusted = TrustedCertStorage;
  return s;
}

void TConexaoWS::fornecerCertificado(plat::http::HttpClient& cliente) {
  // Handed again before every request (transmitir sets PrimeiraVez): the
  // handshake presents the chosen certificate alone.
  cliente.setClientCertificate(PrimeiraVez ? Certificado : nullptr);
  PrimeiraVez = false;
}

std::string TConexaoWS::falhaEnderecoVazio(const char* chave) {
  const std::string mensagem = std::string("Endereço não configurado: [WEBSERVICE] ") + chave;
  avisar(mensagem);
  return "<faultcode>0</faultcode><faultstring>" + mensagem + "</faultstring>";
}

// An answer containing the marker is left alone. Otherwise an HTML page is reduced to its title,
// and anything else is quoted whole in the fault; an empty answer therefore gives the
// unknown-error text with nothing after the colon.
void TConexaoWS::substituirRespostaEstranha(std::string& resposta, std::string_view marca) {
  if (resposta.find(marca) != std::string::npos) return;
  if (resposta.find("<!DOCTYPE html>") != std::string::npos) {
    const std::string abre = "<title>";
    const auto inicio = resposta.find(abre);
    const auto fim = resposta.find("</title>");
    std::string titulo;
    // For "<title>Erro 503</title>" inicio is 0 and fim is 15, so 8 characters are taken from
    // position 7: "Erro 503". A missing or empty title leaves titulo empty, and the fault is still
    // produced.
    if (inicio != std::string::npos && fim != std::string::npos && fim > inicio + abre.size()) {
      titulo = resposta.substr(inicio + abre.size(), fim - inicio - abre.size());
    }
    resposta = "<faultstring>O servidor do e-Social retornou um erro HTML:\r\n" + titulo + "</faultstring>";
  } else {
    resposta = "<faultstring>O servidor do e-Social retornou um erro desconhecido:" + resposta + "</faultstring>";
  }
}

fs::path TConexaoWS::caminhoLocal(const std::string& arquivo) {
  return plat::resolveFileName(plat::PathMapper::global().toLocal(arquivo).string());
}

fs::path TConexaoWS::arquivoRetorno(const fs::path& arquivo) {
  fs::path retorno = arquivo;
  // Replaces the last extension only: lote.xml becomes lote.retorno.xml.
  retorno.replace_extension(".retorno.xml");
  return retorno;
}

void TConexaoWS::gravarArquivo(const fs::path& arquivo, const std::string& bytes) {
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  if (saida) saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush forces buffered bytes out while the result can still be checked; an error met only
  // when the stream is destroyed would go unnoticed.
  if (!saida || !saida.flush()) {
    throw plat::Exception("Cannot create file \"" + arquivo.string() + "\". " + std::strerror(errno));
  }
}

std::string TConexaoWS::lerArquivo(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) throw plat::Exception("Cannot open file \"" + arquivo.string() + "\". " + std::strerror(errno));
  return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

std::string TConexaoWS::semQuebras(std::string XML) {
  // The characters are dropped, not replaced by spaces, so words or attributes separated by
  // nothing but a line break would run together.
  std::erase_if(XML, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
  return XML;
}

std::unique_ptr<TConexaoWS> criarConexaoWS(bool eSocial, const fs::path& pastaPrograma) {
  if (eSocial) return std::make_unique<TConexaoESocial>(pastaPrograma);
  return std::make_unique<TConexaoReinfRest>(pastaPrograma);
}

std::unique_ptr<TConexaoWS> criarConexaoWS(bool eSocial) { return criarConexaoWS(eSocial, plat::programFolder()); }
