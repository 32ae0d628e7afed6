#pragma once
// A test authority trusted through the trust folder, a server certificate
// for 127.0.0.1 it issued, and the request settings pointing at both (the
// program folder, for the "Debug" trace, is the test's own folder; the
// silence limit is 60 s, long enough for a loaded machine, and a test of a
// stalled server shortens it with limiteSilencio). AmbienteInternet sets them
// up for any fixture and puts the defaults back when it goes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/HttpClient.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/testing/TempDir.h"

struct AmbienteInternet {
  AmbienteInternet() {
    namespace fs = std::filesystem;
    EXPECT_TRUE(plat::testcerts::gerarAutoridade(dir.path() / "ac", ac));
    fs::create_directories(dir.path() / "confianca");
    fs::copy_file(ac.certificado, dir.path() / "confianca" / "ac.crt");
    EXPECT_TRUE(plat::testcerts::gerarPem(dir.path() / "srv", "servidor",
                                          plat::testcerts::pedidoServidor("127.0.0.1", &ac), par));
    configuracao.confianca = std::make_shared<plat::http::TrustedCertificates>(dir.path() / "confianca");
    configuracao.tempoLimiteSilencio = std::chrono::seconds(60);
    configuracao.pastaPrograma = dir.path();
    configurarInternet(configuracao);
  }
  ~AmbienteInternet() { configurarInternet({}); }

  void limiteSilencio(std::chrono::seconds s) {
    configuracao.tempoLimiteSilencio = s;
    configurarInternet(configuracao);
  }

  plat::http::test::TlsServerSettings servidor(const plat::testcerts::ParPem& p) const {
    plat::http::test::TlsServerSettings s;
    s.certificate = p.certificado;
    s.key = p.chave;
    return s;
  }
  plat::http::test::TlsServerSettings servidor() const { return servidor(par); }

  vorn_test::TempDir dir{"internet"};
  ConfiguracaoInternet configuracao;
  plat::testcerts::Autoridade ac;
  plat::testcerts::ParPem par;
};

class InternetTeste : public ::testing::Test, protected AmbienteInternet {};
