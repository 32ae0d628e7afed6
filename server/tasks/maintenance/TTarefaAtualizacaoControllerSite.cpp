// The update task's talk with the update site and its stored downloads.

#include <nlohmann/json.hpp>

#include <charconv>
#include <exception>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/http/TDownloadLink.h"
#include "platform/http/TInternet.h"
#include "platform/ini/TextLines.h"
#include "server/core/Versao.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/tasks/maintenance/ArquivoVersaoQD.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

namespace {

// The site's address followed by an endpoint. The chain is verified HTTPS
// from its first request: an address that is not one is never asked.
std::string enderecoSite(const std::string& caminho) {
  // testarConexaoSite turns these exceptions into a failed connection test; the other callers let
  // them pass upward.
  const std::string base = getEnderecoSiteAtualizacao();
  if (base.empty()) {
    throw plat::Exception("Endereço do site de atualização não configurado ([ATUALIZACAO] EnderecoSite).");
  }
  if (!TDownloadLink::enderecoSeguro(base)) {
    throw plat::Exception("O endereço do site de atualização não usa HTTPS: " + base);
  }
  // The endpoint is appended as it stands, so the separating slash has to come with the base.
  return base + caminho;
}

// Every character beyond ASCII becomes "?": the list's JSON escapes
// ("\u00e7") survive, raw accented letters do not.
std::string somenteAscii(const std::string& texto) {
  std::string r;
  for (std::size_t i = 0; i < texto.size();) {
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
      r += static_cast<char>(c);
      ++i;
      continue;
    }
    r += '?';
    std::size_t tamanho = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    i += tamanho;
  }
  return r;
}

}  // namespace

// The first "." read as the decimal comma; anything else unreadable gives 0.
double versaoComoNumero(std::string texto) {
  // "2.45" and "2,45" both give 2.45: the point becomes a comma here and the comma a point again
  // below, since from_chars accepts nothing else whatever the locale.
  const auto ponto = texto.find('.');
  if (ponto != std::string::npos) texto[ponto] = ',';
  // A second point makes the text unreadable: "2.4.5" is now "2,4.5" and gives 0.
  if (texto.find('.') != std::string::npos) return 0;
  const auto virgula = texto.find(',');
  if (virgula != std::string::npos) texto[virgula] = '.';
  double valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  // As an installed version 0 is older than any positive offer; as an offered version it installs
  // nowhere, because no root holds less.
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return 0;
  return valor;
}

bool TTarefaAtualizacaoController::testarConexaoSite() {
  std::string resposta;
  try {
    TInternet internet;
    internet.setTempoLimiteConexao(10000);
    internet.setSite(enderecoSite("testar_conexao.php"));
    resposta = internet.getSiteContent();
  } catch (const std::exception& e) {
    tratarFalhaConexao(e.what());
    return false;
  }
  // The match is exact. Any other body, such as an error page, is handed on as the text of the
  // failure.
  if (resposta == "OK") return true;
  tratarFalhaConexao(resposta);
  return false;
}

void TTarefaAtualizacaoController::buscarVersoesLiberadas() {
  TInternet internet;
  internet.setSite(enderecoSite("get_versoes.php"));
  const std::string resposta =
      internet.getSiteContentComplemento("?codigoCliente=" + std::to_string(fConfiguracao.codigoCliente));
  debug("content: " + resposta);
  // Cleared once the answer has arrived, so a request that throws leaves the previous list in
  // place.
  fListaSistemasDownload.clear();
  // With exceptions off, bad JSON yields a discarded value that is not an array. The ASCII pass is
  // needed because the parser rejects strings that are not valid UTF-8.
  const auto lista = nlohmann::ordered_json::parse(somenteAscii(resposta), nullptr, false);
  if (!lista.is_array()) return;
  for (const auto& item : lista) {
    auto sistema = std::make_unique<TSistemaDownload>();
    // The item joins the list after fromJSON has succeeded, so a throw here leaves no half-read
    // system behind.
    sistema->fromJSON(item);
    fListaSistemasDownload.push_back(std::move(sistema));
  }
}

// The answer's body is returned untouched as the link. baixarVersao checks it for HTTPS before
// use, while the failure notice merely shows it.
std::string TTarefaAtualizacaoController::getLinkDownload(const std::string& sigla) {
  TInternet internet;
  internet.setSite(enderecoSite("links_download.php"));
  return internet.getSiteContentComplemento("?sigla=" + sigla);
}

std::string TTarefaAtualizacaoController::getResumoPorSistemaVersao(const std::string& sistema,
                                                                    const std::string& versao) {
  TInternet internet;
  internet.setSite(enderecoSite("get_resumo.php?sistema=" + sistema + "&versao=" + versao));
  return internet.getSiteContent();
}

namespace {

// VERSAO.QD of a code under a root: "" when missing, nothing (after the
// error) when it cannot be read.
std::string caminhoVersaoQD(const std::string& raiz, const std::string& sigla) {
  // MIQW has no SISTEMA folder, the same exception existeExecutavelSistema makes.
  if (sigla == "MIQW") return raiz + "MIQW\\VERSAO.QD";
  return raiz + sigla + "\\SISTEMA\\VERSAO.QD";
}

}  // namespace

std::string TTarefaAtualizacaoController::getVersaoInstaladaPorSistema(const std::string& sigla) {
  if (sigla == "VORN") return VERSAO;
  if (sigla == "VNCLIENTE") {
    const std::string cliente = getVersaoCliente();
    return cliente.empty() ? std::string(VERSAO) : cliente;
  }
  // This changes the shared DiretorioQW to the configured root. Called inside atualizarSistema's
  // loop, it would redirect the steps that follow to another root.
  DiretorioQW = getPastaSistemasConfigurada();
  const auto arquivo = local(caminhoVersaoQD(DiretorioQW, sigla));
  if (arquivo.empty()) return {};
  try {
    const auto lido = lerArquivoVersaoQD(arquivo);
    return lido ? lido->versao : std::string();
  } catch (const std::exception&) {
    erro("Não foi possível abrir o arquivo de controle de versão\tdo sistema : '" + sigla + "'.");
    return {};
  }
}

// Reads from the root now in DiretorioQW and leaves it unchanged. For VORN the answer is the
// running server's own version, whichever root is being processed.
double TTarefaAtualizacaoController::getVersaoInstaladaNumerica(const std::string& sigla) {
  if (sigla == "VORN" || sigla == "VNCLIENTE") return versaoComoNumero(VERSAO);
  const auto arquivo = local(caminhoVersaoQD(DiretorioQW, sigla));
  // An unmapped path, a missing file and an unreadable one all give 0, so the system counts as out
  // of date.
  if (arquivo.empty()) return 0;
  try {
    const auto lido = lerArquivoVersaoQD(arquivo);
    return lido ? versaoComoNumero(lido->versao) : 0;
  } catch (const std::exception&) {
    erro("Não foi possível abrir o arquivo de controle de versão\tdo sistema : '" + sigla + "'.");
    return 0;
  }
}

// Tries the direct download first and the helper program second. The digest is recorded either
// way, from the received bytes in the first case and from the file on disk in the second.
bool TTarefaAtualizacaoController::baixarVersao(TSistemaDownload& sistema) {
  debug("Processando download atualização " + sistema.getSigla());
  const std::string link = getLinkDownload(sistema.getSigla());
  // Neither path may fetch an installer over an unverified connection: the
  // helper would fetch the same address.
  if (!TDownloadLink::enderecoSeguro(link)) {
    erro("TTarefaAtualizacaoController::baixarVersao: Endereço de download sem HTTPS recusado: " + link);
    return false;
  }
  try {
    const std::string fluxo = TDownloadLink().baixarArquivo(link);
    // Storing sits in the same try as the download, so a failure to save also leads to the helper.
    salvarDownload(sistema, fluxo);
    return true;
  } catch (const std::exception& e) {
    debug("Falha HTTPS, tentando via " + fConfiguracao.programaDownloader + ": " + e.what());
  }
  try {
    if (!baixarPorAuxiliar(sistema.getSigla(), link)) return false;
    registrarDownload(sistema);
    return true;
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::baixarVersao: ") + e.what());
    return false;
  }
}

// Lends the object the client's code while baixarVersao runs, so that link, file and digest are
// filed under VNCLIENTE. On success the code returns to VORN, which the installation steps need.
bool TTarefaAtualizacaoController::baixarVersaoCliente(TSistemaDownload& sistema) {
  sistema.setSigla("VNCLIENTE");
  if (!baixarVersao(sistema)) return false;
  sistema.setSigla("VORN");
  return true;
}

void TTarefaAtualizacaoController::gravarArquivoSha1(const std::string& caminhoInstalador, const std::string& hash) {
  // The monitor runs the server's installer only when this file agrees with
  // the installer's bytes.
  const auto arquivo = local(caminhoInstalador);
  if (arquivo.empty()) return;
  // The digest file sits beside the installer under its full name plus ".sha1", as a single line.
  plat::writeFileAtomic(arquivo.string() + ".sha1", hash + "\r\n");
}

void TTarefaAtualizacaoController::salvarDownload(const TSistemaDownload& sistema, const std::string& fluxo) {
  auto p = persistencia();
  p->excluirAtualizacao(sistema);
  // The digest comes from the bytes received, not from the disk, so a file written short or
  // altered later will not agree with it.
  const std::string hash = gerarSha1Texto(fluxo);
  p->salvarAtualizacao(sistema, fluxo, hash);
  if (plat::utf8::upper(sistema.getSigla()) == "VORN") {
    // The file is read back and digested again, and the .sha1 file is written when both digests
    // agree, ignoring case.
    const std::string caminho = p->getCaminhoInstalador(sistema);
    // Only beside a file that was written whole.
    if (plat::sameText(calcularSha1Arquivo(local(caminho).string()), hash)) gravarArquivoSha1(caminho, hash);
  }
}

void TTarefaAtualizacaoController::registrarDownload(const TSistemaDownload& sistema) {
  auto p = persistencia();
  p->excluirAtualizacao(sistema);
  const std::string caminho = p->getCaminhoInstalador(sistema);
  // The file as the helper left it: from now on nothing changed on disk
  // may run.
  std::string hash = calcularSha1Arquivo(local(caminho).string());
  // A SHA-1 in hexadecimal has 40 characters. Any other length means the file could not be
  // digested; the download is then registered with no digest, and no .sha1 file is written.
  if (hash.size() != 40) hash.clear();
  p->registrarAtualizacao(sistema, hash);
  if (!hash.empty() && plat::utf8::upper(sistema.getSigla()) == "VORN") gravarArquivoSha1(caminho, hash);
}

std::string TTarefaAtualizacaoController::getVersaoBaixada(const std::string& sigla) {
  return persistencia()->getVersao(sigla);
}

std::string TTarefaAtualizacaoController::getCaminhoInstalador(const std::string& sigla) {
  return persistencia()->getCaminhoArquivo(sigla);
}

// The waiting and lock rules all count from this date, taken from the download's record.
plat::TDateTime TTarefaAtualizacaoController::getDataLiberacao(const std::string& sigla) {
  return persistencia()->getDataDownload(sigla);
}

bool TTarefaAtualizacaoController::possuiConversao(const std::string& sigla) {
  // Any value other than 1 counts as no conversion.
  return persistencia()->getTemConversao(sigla) == 1;
}

int TTarefaAtualizacaoController::getRevendaAtualizacao(const std::string& sigla) {
  return persistencia()->getRevenda(sigla);
}
