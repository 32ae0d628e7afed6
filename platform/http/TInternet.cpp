/*
 * Sends GET and POST requests to a stored URL and gives back the answer as UTF-8 text or an
 * exception. The request methods all go through executar, which opens the client when there is
 * none, encodes the URL, sends, and lets the kind of operation decide what an unsuccessful answer
 * becomes. The client object stays between calls with the settings it was opened with, though its
 * connection does not. URL and form fields must be set before the request that uses them, and they
 * remain for later ones.
 */
#include "platform/http/TInternet.h"

#include <filesystem>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/HttpClient.h"
#include "platform/ini/TextLines.h"

namespace {

constexpr char hexa[] = "0123456789ABCDEF";

// Takes an unsigned char so that the shift gives an index from 0 to 15 for bytes above 0x7F too:
// 0xE7 gives 14 and 7, written "%E7".
void porcento(std::string& destino, unsigned char c) {
  destino += '%';
  destino += hexa[c >> 4];
  destino += hexa[c & 0x0F];
}

std::string codificarCampo(const std::string& texto) {
  std::string r;
  for (unsigned char c : texto) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      r += static_cast<char>(c);
    } else if (c == ' ') {
      r += '+';
    } else {
      // Works byte by byte on the UTF-8 text: "ç" (C3 A7) becomes "%C3%A7" here, while
      // codificarUrl makes it "%E7".
      porcento(r, c);
    }
  }
  return r;
}

bool sucesso(long status) { return status >= 200 && status < 300; }

const char* const prefixoGet = "Erro recebendo dados do servidor da QW Doruvidav.\r\n";
const char* const prefixoPost = "Erro recebendo dados do servidor. TInternet::postSiteContent() \r\n";
const char* const prefixoMultipart = "Erro recebendo dados do servidor.\r\n";

}  // namespace

TInternet::TInternet() = default;

TInternet::~TInternet() = default;

void TInternet::setSite(const std::string& url) { site = url; }

void TInternet::setTempoLimiteConexao(int milissegundos) {
  // Zero or a negative value brings back the configured limit, see executar.
  fTempoLimiteConexao = milissegundos;
  clienteHttp.reset();  // the next request opens a client with the new limit
}

void TInternet::setParametrosPost(const std::vector<std::string>& linhas) { parametrosPost = linhas; }

std::string TInternet::codificarFormulario(const std::vector<std::string>& linhas) {
  std::string corpo;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) corpo += '&';
    const auto& linha = linhas[i];
    const auto igual = linha.find('=');
    if (igual == std::string::npos) {
      corpo += codificarCampo(linha);
    } else {
      // Only the first "=" separates; a later one belongs to the value and is encoded, so "a=b=c"
      // becomes "a=b%3Dc".
      corpo += codificarCampo(linha.substr(0, igual)) + "=" + codificarCampo(linha.substr(igual + 1));
    }
  }
  return corpo;
}

std::string TInternet::codificarUrl(const std::string& url) {
  // The codes and versions the update site hands out go back to it in the
  // bytes it sent them in, so only what libcurl would refuse is touched.
  std::string r;
  for (unsigned char c : plat::cp1252::fromUtf8(url)) {
    // "%", "&" and "+" pass untouched, so a URL the caller has already encoded is not encoded
    // twice: "a b%20c" becomes "a%20b%20c".
    if (c <= 0x20 || c >= 0x7F) {
      porcento(r, c);
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

std::string TInternet::getSiteContent() {
  // Filled by executar before it decides to throw, so the trace can show the body of a refused
  // answer as well.
  std::string recebido;
  try {
    auto resposta = executar(Operacao::get, site, {}, {}, &recebido);
    gravarLogDebug(site + "\r\n" + resposta);
    return resposta;
  } catch (const plat::Exception& e) {
    if (!site.empty()) gravarLogDebug(site + "\r\n" + recebido);
    throw;
  }
}

std::string TInternet::getSiteContentComplemento(const std::string& complemento) {
  // Checked before joining: a complement alone would make a non-empty text and get past executar's
  // own check.
  if (site.empty()) throw plat::Exception("URL inexistente.");
  return executar(Operacao::get, site + complemento, {}, {}, nullptr);
}

std::string TInternet::postSiteContent() {
  return executar(Operacao::post, site, "application/x-www-form-urlencoded", codificarFormulario(parametrosPost),
                  nullptr);
}

std::string TInternet::postSiteContentMultipart(const std::string& tipoConteudo, const std::string& corpo) {
  return executar(Operacao::multipart, site, tipoConteudo, corpo, nullptr);
}

std::string TInternet::executar(Operacao operacao, const std::string& url, const std::string& tipoConteudo,
                                const std::string& corpo, std::string* recebido) {
  if (url.empty()) throw plat::Exception("URL inexistente.");
  // The configuration is read only when a client is opened; a later change to it reaches this
  // object only after setTempoLimiteConexao has dropped the client.
  if (!clienteHttp) {
    const auto configuracao = configuracaoInternet();
    plat::http::ClientSettings ajustes;
    ajustes.trusted = configuracao.confianca;
    ajustes.connectTimeout =
        fTempoLimiteConexao > 0 ? std::chrono::milliseconds(fTempoLimiteConexao) : configuracao.tempoLimiteConexao;
    ajustes.idleTimeout = configuracao.tempoLimiteSilencio;
    clienteHttp = std::make_unique<plat::http::HttpClient>(ajustes);
  }
  plat::http::ClientRequest pedido;
  pedido.url = codificarUrl(url);
  if (operacao == Operacao::get) {
    pedido.method = "GET";
  } else {
    pedido.method = "POST";
    pedido.headers.emplace_back("Content-Type", tipoConteudo);
    if (operacao == Operacao::multipart) pedido.headers.emplace_back("Accept", "multipart/mixed");
    pedido.body = corpo;
  }
  auto resposta = clienteHttp->perform(pedido);
  // Every request ends its connection, as each stands alone.
  clienteHttp->disconnect();
  // Must stay ahead of the returns and throws below, or getSiteContent would have nothing to trace
  // on failure.
  if (recebido != nullptr) *recebido = plat::cp1252::toUtf8(resposta.body);

  if (resposta.answered && sucesso(resposta.status)) return plat::cp1252::toUtf8(resposta.body);
  const std::string texto = resposta.answered ? resposta.statusLine : resposta.error;
  switch (operacao) {
    case Operacao::get:
      // A connection cut inside the body: what arrived is the answer.
      if (resposta.cutShort) return plat::cp1252::toUtf8(resposta.body);
      throw plat::Exception(prefixoGet + texto);
    case Operacao::post:
      if (resposta.cutShort) throw plat::Exception(texto);
      // SemResposta is also a plat::Exception, so a caller that treats it differently must catch
      // it before the general one.
      if (resposta.closedWithoutAnswer) throw SemResposta(prefixoPost + texto);
      throw plat::Exception(prefixoPost + texto);
    case Operacao::multipart:
      if (resposta.cutShort) throw plat::Exception(texto);
      throw plat::Exception(prefixoMultipart + texto);
  }
  return {};
}

void TInternet::gravarLogDebug(const std::string& texto) {
  // The trace is a help for the maker's support: it must never disturb the
  // request, so every failure here is dropped.
  try {
    const auto pasta = configuracaoInternet().pastaPrograma / "Debug";
    std::error_code ec;
    // The folder's presence switches the trace on. With the error code, a missing folder answers
    // false instead of throwing.
    if (!std::filesystem::is_directory(pasta, ec)) return;
    const auto arquivo = pasta / "TInternet.log";
    const std::string entrada =
        plat::cp1252::fromUtf8("\r\n" + plat::dateTimeToStr(plat::now()) + "\r\n" + texto + "\r\n");
    // The whole log is read and written back with the new entry at its end, so the work grows with
    // the file; when the read yields no value, the log starts from this entry.
    plat::writeFileAtomic(arquivo, plat::readFileBytes(arquivo).value_or(std::string()) + entrada);
  } catch (...) {
    // This is the trace file itself: a failure to write it has nowhere to go.
  }
}
