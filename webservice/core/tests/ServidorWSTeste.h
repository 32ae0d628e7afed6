#pragma once
// Two loopback TLS servers standing for the restricted and production hosts,
// a certificate store with one holder's certificate issued by a test
// authority, and the program folder's conf.ini pointing at both servers.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Signature.h"
#include "webservice/core/TConexaoWS.h"

namespace ws_teste {

namespace fs = std::filesystem;
using namespace plat::testcerts;
using plat::http::test::TlsServer;
using plat::http::test::TlsServerSettings;

const std::string kCnpj = "11222333000181";

class ServidorWSTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::secrets::setPath(dir.path() / "secrets.conf");
    fs::create_directories(certificados);
    fs::create_directories(confianca);
    ASSERT_TRUE(gerarAutoridade(dir.path() / "ac", ac));
    fs::copy_file(ac.certificado, confianca / "ac.crt");
    ASSERT_TRUE(gerarPem(dir.path() / "srv", "servidor", pedidoServidor("127.0.0.1", &ac), parServidor));
    ASSERT_TRUE(guardar("b_valido.pfx", cliente("EMPRESA VALIDA LTDA:" + kCnpj, kCnpj, "", 1)));
    restrita = std::make_unique<TlsServer>(exigente(parServidor));
    producao = std::make_unique<TlsServer>(exigente(parServidor));
    escreverConf(restrita->port(), producao->port());
  }

  // A holder's certificate issued by the test authority, which the file also
  // carries; `dias` of validity left (negative: expired).
  Pedido cliente(const std::string& cn, const std::string& cnpj, const std::string& cpf, int dias) const {
    Pedido p;
    p.commonName = cn;
    p.cnpj = cnpj;
    p.cpf = cpf;
    p.inicio = std::time(nullptr) - 10 * 86400;
    p.fim = std::time(nullptr) + dias * 86400;
    p.emissor = &ac;
    p.comCadeia = true;
    return p;
  }

  bool guardar(const std::string& nome, const Pedido& pedido) {
    plat::secrets::put(plat::CertStore::passwordSecret(nome), pedido.senha);
    return gerarPkcs12(certificados / nome, pedido);
  }

  // A signer's certificate for the inscription, with the RSA key XML
  // signatures need.
  bool guardarAssinante(const std::string& inscricao) {
    auto pedido = cliente("ASSINANTE LTDA:" + inscricao, inscricao, "", 1);
    pedido.rsa = true;
    return guardar("c_assinante.pfx", pedido);
  }

  TlsServerSettings exigente(const ParPem& par) const {
    TlsServerSettings s;
    s.certificate = par.certificado;
    s.key = par.chave;
    s.clientAuthority = ac.certificado;
    s.requireClientCertificate = true;
    s.tls12Only = true;
    return s;
  }

  void escreverConf(int portaRestrita, int portaProducao) {
    std::ofstream conf(dir.path() / "conf.ini", std::ios::trunc);
    conf << "[CERTIFICADOS]\r\nPasta=" << certificados.string() << "\r\nPastaConfianca=" << confianca.string()
         << "\r\n[WEBSERVICE]\r\n";
    if (portaRestrita > 0) {
      const std::string r = "127.0.0.1:" + std::to_string(portaRestrita);
      conf << "ESocialRestrita=" << r << "\r\nReinfRestrita=" << r << "\r\n";
    }
    if (portaProducao > 0) {
      const std::string p = "127.0.0.1:" + std::to_string(portaProducao);
      conf << "ESocialProducaoEnvio=" << p << "\r\nESocialProducaoConsulta=" << p << "\r\nReinfProducao=" << p
           << "\r\n";
    }
  }

  std::unique_ptr<TConexaoWS> conexao(bool eSocial) {
    auto c = criarConexaoWS(eSocial, dir.path());
    c->setInscricaoTransmissor(kCnpj);
    return c;
  }

  fs::path arquivo(const std::string& nome) const { return dir.path() / "eventos" / nome; }

  vorn_test::TempDir dir{"conexaows"};
  fs::path certificados = dir.path() / "certificados";
  fs::path confianca = dir.path() / "confianca";
  Autoridade ac;
  ParPem parServidor;
  std::unique_ptr<TlsServer> restrita;
  std::unique_ptr<TlsServer> producao;

 public:
  ServidorWSTeste() { fs::create_directories(dir.path() / "eventos"); }
};

// The same with the signer of EFD-Reinf events, 12345678000195, whose
// certificate signs and authenticates, and the signature library of the
// suite.
class ServidorReinfTeste : public ServidorWSTeste {
 protected:
  static void SetUpTestSuite() { biblioteca = std::make_unique<plat::xml::SignatureLibrary>(); }
  static void TearDownTestSuite() { biblioteca.reset(); }
  void SetUp() override {
    ServidorWSTeste::SetUp();
    ASSERT_TRUE(guardarAssinante("12345678000195"));
  }
  static inline std::unique_ptr<plat::xml::SignatureLibrary> biblioteca;
};

}  // namespace ws_teste
