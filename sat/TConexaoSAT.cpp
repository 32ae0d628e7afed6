/*
 * Posts a query to the distribution service of one document kind and returns the reply body.
 * Choosing the kind and the certificate only stores values that the next enviarConsulta reads, so
 * either can be changed between posts. The HTTP client is built on the first post and kept for
 * later ones. A missing certificate is thrown to the caller, while a failed post is reported as a
 * message and gives an empty text. Logging goes through the global DMMensagens, which must be set
 * before a query is sent.
 */
#include "sat/TConexaoSAT.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/base/Exception.h"
#include "platform/http/HttpClient.h"
#include "server/persistence/TDMMensagens.h"

namespace {

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

// A due row comes back about once a minute: the missing address is said once
// per process, not once per row.
void avisarUmaVez(const std::string& chave) {
  static std::mutex guarda;
  static std::set<std::string>* avisadas = new std::set<std::string>();  // lives until exit
  {
    // The lock covers only the set, so no thread waits for another's log write. The key is the
    // setting's name, so the three kinds that share HostCte give one warning between them.
    std::lock_guard lock(guarda);
    if (!avisadas->insert(chave).second) return;
  }
  const std::string texto = "Distribuição SAT-SC - endereço não configurado: [SAT] " + chave;
  DMMensagens->inserirLogAviso(texto);
}

}  // namespace

TConexaoSAT::TConexaoSAT(const std::filesystem::path& pastaPrograma, plat::Clock& relogio)
    : Configuracao(ConfiguracaoSat::ler(pastaPrograma)),
      Relogio(relogio),
      WinCertStorage(plat::CertStore::ofProgram(pastaPrograma)) {
  // Needs Configuracao, which is already loaded here, and leaves the object with a kind chosen
  // from the start.
  setConfiguracoesSoap(pNfce);
}

// Defined here because the header only declares HttpClient, and unique_ptr needs the complete type
// to delete it.
TConexaoSAT::~TConexaoSAT() = default;

void TConexaoSAT::setConfiguracoesSoap(Plataforma PPlataforma) {
  // The member pointers name which setting to read, so the constant tables below serve every
  // instance while the values come from its own Configuracao.
  struct Servico {
    std::string ConfiguracaoSat::*host;
    const char* chaveHost;
    const char* caminho;
    const char* operacao;
    std::string ConfiguracaoSat::*nomeEspaco;
    const char* acao;
  };
  static const Servico nfe{
      &ConfiguracaoSat::HostNfe,      "HostNfe",           "/ws/distribuicao/nfedownloadV2.asmx", "Nfe_Download_v2_0",
      &ConfiguracaoSat::NamespaceNfe, "/NfeDownloadContab"};
  static const Servico cte{&ConfiguracaoSat::HostCte,
                           "HostCte",
                           "/cte/ws/distribuicao/DistribuicaoCteDownload.asmx",
                           "CteDownload",
                           &ConfiguracaoSat::NamespaceCte,
                           "/cteDownloadContab"};
  static const Servico nfce{&ConfiguracaoSat::HostCte,
                            "HostCte",
                            "/nfce/ws/distribuicao/DistribuicaoNfceDownload.asmx",
                            "NfceDownload",
                            &ConfiguracaoSat::NamespaceNfce,
                            "/nfceDownloadContab"};
  static const Servico nfcom{&ConfiguracaoSat::HostCte,
                             "HostCte",
                             "/nfcom/ws/distribuicao/DistribuicaoNfcomDownload.asmx",
                             "NfcomDownload",
                             &ConfiguracaoSat::NamespaceNfcom,
                             "/nfcomDownloadContab"};
  const Servico& s = PPlataforma == pNfe ? nfe : PPlataforma == pCte ? cte : PPlataforma == pNfcom ? nfcom : nfce;
  std::string host = Configuracao.*s.host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  ChaveHost = s.chaveHost;
  // An empty Url is the mark by which enviarConsulta knows that there is nowhere to send.
  Url = host.empty() ? std::string() : host + s.caminho;
  NomeOperacao = s.operacao;
  Namespace = Configuracao.*s.nomeEspaco;
  // A namespace "urn:x" for CT-e gives "urn:x/cteDownloadContab".
  SoapAction = Namespace + s.acao;
}

void TConexaoSAT::setInscricaoRequerente(const std::string& Inscricao) {
  if (Inscricao.empty()) throw plat::Exception("Inscrição do Requerente não foi informada.");
  // By the holder's registration in the certificate: a substring of a common
  // or friendly name would hand one taxpayer another taxpayer's certificate.
  const auto certificado = WinCertStorage.firstValid(Inscricao, Relogio.now());
  // Thrown before the assignment below, so a certificate chosen earlier stays in use.
  if (!certificado)
    throw plat::Exception("Não foi encontrado um certificado para a Inscrição fornecida '" + Inscricao + "'.");
  Certificado = std::make_shared<plat::http::ClientCertificate>(plat::http::ClientCertificate::fromPkcs12(
      WinCertStorage.pkcs12(*certificado), WinCertStorage.password(*certificado)));
}

void TConexaoSAT::setLimitesTempo(std::chrono::milliseconds conexao, std::chrono::milliseconds semDados) {
  LimiteConexao = conexao;
  LimiteSemDados = semDados;
  // The limits are handed over when the client is built, so the present one is dropped and the
  // next query builds another.
  HTTPSClient.reset();
}

std::string TConexaoSAT::enviarConsulta(const std::string& XML, const std::string& diretorioSecundario) {
  if (Url.empty()) {
    avisarUmaVez(ChaveHost);
    return {};
  }
  std::string corpo = XML;
  // The characters are removed, not turned into blanks, so the XML must not rely on a line break
  // alone to separate two attributes.
  std::erase_if(corpo, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });

  if (!HTTPSClient) {
    plat::http::ClientSettings s;
    s.connectTimeout = LimiteConexao;
    s.idleTimeout = LimiteSemDados;
    s.maxBodyBytes = Configuracao.LimiteBytes;
    s.trusted = std::make_shared<plat::http::TrustedCertificates>(Configuracao.PastaConfianca);
    HTTPSClient = std::make_unique<plat::http::HttpClient>(s);
  }
  // Set on each query, as the certificate may have been changed since the client was built.
  HTTPSClient->setClientCertificate(Certificado);

  debug("Conexao->enviarConsulta INI");
  plat::http::ClientRequest pedido;
  pedido.method = "POST";
  pedido.url = Url;
  pedido.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"" + SoapAction + "\""}};
  pedido.body = std::move(corpo);
  plat::http::ClientReply resposta = HTTPSClient->perform(pedido);

  std::string falha;
  if (!resposta.answered) {
    falha = resposta.error;
  } else if (resposta.status < 200 || resposta.status > 299) {
    falha = "HTTP " + std::to_string(resposta.status);
  }
  if (!falha.empty()) {
    // The caller sees the same empty text as for an empty reply, so this message is what tells
    // them apart. The FIM debug line is skipped as well.
    DMMensagens->inserirMsgErro(diretorioSecundario + "\r\nEnviarConsulta: " + falha + "\r\nRetorno: ",
                                "Erro baixando DF-es");
    return {};
  }
  debug("Conexao->enviarConsulta FIM");
  // A member of a local is not moved implicitly; without the move the whole body would be copied.
  return std::move(resposta.body);
}
