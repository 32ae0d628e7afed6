/*
 * Checks the listing, export, status and removal of the certificates in a store folder, using
 * PKCS#12 files generated for each test. The store opens its files with the "certificado" secret,
 * while exports are written with the password in vg.SenhaCertificado, and the two are kept
 * different so that a mix-up fails. The export folder is derived from the global main directory,
 * which the fixture points into a temporary tree. Certificates are dated relative to one reading
 * of the clock, so the expected dates and states hold whenever the tests run.
 */
#include "server/core/TCertificadosServidor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/OpenSslProviders.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace fs = std::filesystem;
using plat::testcerts::Pedido;

namespace {

constexpr std::time_t kDia = 86400;

class TCertificadosServidorProc : public testing::Test {
 protected:
  // Exports land in S/DADOSGERAIS/Certificados, found by dropping the last two levels of the main
  // directory, here EFQW/INICIAL. That directory needs its trailing slash, as in the desktop
  // setting.
  TCertificadosServidorProc() {
    fs::create_directories(pasta / "loja");
    fs::create_directories(pasta / "programa");
    fs::create_directories(pasta / "S" / "EFQW" / "INICIAL");
    plat::secrets::setPath(pasta / "secrets.conf");
    plat::secrets::put("certificado", "senha-teste");
    VARIAVEISGLOBAIS::DiretorioPrincipal = (pasta / "S" / "EFQW" / "INICIAL").string() + "/";
    vg.SenhaCertificado = "senha-das-exportacoes";
  }
  // Both are globals that outlive the fixture; left set, they would carry over into the next test.
  ~TCertificadosServidorProc() override {
    VARIAVEISGLOBAIS::DiretorioPrincipal.clear();
    vg.SenhaCertificado.clear();
  }
  void gerar(const std::string& arquivo, Pedido pedido) {
    // A failed ASSERT leaves only this helper: the test goes on, marked as failed, and later
    // checks may fail because of it.
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(pasta / "loja" / arquivo, pedido));
  }
  static std::string ler(const fs::path& arquivo) { return vorn_test::readText(arquivo); }
  static std::string quando(std::time_t t) { return plat::dateTimeToStr(plat::fromTimeT(t)); }

  plat::OpenSslProviders providers;
  vorn_test::TempDir tmp{"certsrv"};
  const fs::path pasta = tmp.path();
  // Read once, so that validity dates and the expected listing text come from the same instant.
  std::time_t agora = std::time(nullptr);
};

TEST_F(TCertificadosServidorProc, ListsExportsAndGivesTheScanStatus) {
  const std::time_t inicio = agora - 300 * kDia;
  // The extra 77760 seconds are 0.9 of a day. A certificate with 30.9 days left must still count
  // as expiring, so the part of a day matters here.
  const std::time_t vencendo = agora + 30 * kDia + 77760;  // 30.9 days
  const std::time_t vencido = agora - kDia;
  const std::time_t valido = agora + 400 * kDia;
  gerar("a.pfx", {.commonName = "EMPRESA VENCENDO LTDA:11222333000181",
                  .cnpj = "11222333000181",
                  .inicio = inicio,
                  .fim = vencendo,
                  .legado = true});
  gerar("b.pfx", {.commonName = "ANTIGA SA:44555666000172", .inicio = inicio, .fim = vencido});
  gerar("c.pfx",
        {.commonName = "Maria Souza", .friendlyName = "certificado de maria souza", .inicio = inicio, .fim = valido});

  plat::CertStore loja(pasta / "loja");
  auto lista = loja.list();
  ASSERT_EQ(lista.size(), 3u);
  const plat::TDateTime hoje = plat::fromTimeT(agora);
  // The store lists a.pfx, b.pfx and c.pfx in that order, which the indexes rely on.
  EXPECT_EQ(TCertificadosServidor::situacao(lista[0].validTo, hoje), TCertificadosServidor::vencendo);
  EXPECT_EQ(TCertificadosServidor::situacao(lista[1].validTo, hoje), TCertificadosServidor::vencido);
  EXPECT_EQ(TCertificadosServidor::situacao(lista[2].validTo, hoje), TCertificadosServidor::valido);

  fs::path arquivo = TCertificadosServidor::listarCertificados(loja, pasta / "programa");
  EXPECT_EQ(arquivo, pasta / "programa" / "certificadosEncontrados.txt");
  // The listing is in a single-byte encoding where 0xED is the accented i. The literal is split
  // after it because the next letter, c, is also a hex digit and would be taken into the escape.
  // The third certificate has no colon in its common name: its friendly name, cut to 14
  // characters, becomes the identifier "certificado de" and the last column stays empty.
  EXPECT_EQ(ler(arquivo), "11222333000181 | In\xED"
                          "cio: " +
                              quando(inicio) + " | Final: " + quando(vencendo) +
                              " | EMPRESA VENCENDO LTDA\r\n"
                              "44555666000172 | In\xED"
                              "cio: " +
                              quando(inicio) + " | Final: " + quando(vencido) +
                              " | ANTIGA SA\r\n"
                              "certificado de | In\xED"
                              "cio: " +
                              quando(inicio) + " | Final: " + quando(valido) + " | \r\n");

  // Each exported file is named after the identifier shown in the first column of the listing.
  const fs::path exportados = pasta / "S" / "DADOSGERAIS" / "Certificados";
  EXPECT_TRUE(fs::exists(exportados / "11222333000181.pfx"));
  EXPECT_TRUE(fs::exists(exportados / "44555666000172.pfx"));
  EXPECT_TRUE(fs::exists(exportados / "certificado de.pfx"));
  // The exported files open with the export password.
  plat::secrets::put("certificado", "senha-das-exportacoes");
  auto reaberto = plat::CertStore(exportados).findByCpfCnpj("11222333000181");
  ASSERT_EQ(reaberto.size(), 1u);
  EXPECT_EQ(reaberto[0].validTo, lista[0].validTo);
}

TEST_F(TCertificadosServidorProc, WithoutTheExportPasswordNothingIsExportedAndTheRefusalIsLogged) {
  gerar("a.pfx", {.commonName = "EMPRESA:11222333000181", .inicio = agora - 90 * kDia, .fim = agora + 90 * kDia});
  gerar("b.pfx", {.commonName = "OUTRA:44555666000172", .inicio = agora - 90 * kDia, .fim = agora + 90 * kDia});
  vg.SenhaCertificado.clear();
  std::vector<std::string> log;
  // The sink writes to a local vector, so it is removed before that vector goes out of scope.
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });
  const fs::path arquivo =
      TCertificadosServidor::listarCertificados(plat::CertStore(pasta / "loja"), pasta / "programa");
  plat::ui::setLogSink({});
  // The listing is still made; only the unprotected files are not.
  EXPECT_NE(ler(arquivo).find("11222333000181 | "), std::string::npos);
  EXPECT_NE(ler(arquivo).find("44555666000172 | "), std::string::npos);
  const fs::path exportados = pasta / "S" / "DADOSGERAIS" / "Certificados";
  // is_empty throws for a missing folder, so this also requires the export folder to have been
  // created.
  EXPECT_TRUE(fs::is_empty(exportados));
  // Two certificates were skipped, yet a single line is expected: the refusal is logged once per
  // listing, not once per certificate.
  EXPECT_EQ(log, std::vector<std::string>{"Certificados n\u00e3o exportados: a senha dos certificados exportados "
                                          "(senha_certificado) n\u00e3o est\u00e1 no arquivo de segredos."});
}

TEST_F(TCertificadosServidorProc, RemovesOnlyExpiredCertificates) {
  // Expired by only 60 seconds, which is already enough to be removed; the other, with a day left,
  // must stay.
  gerar("a.pfx", {.commonName = "VENCIDA:11222333000181", .inicio = agora - 90 * kDia, .fim = agora - 60});
  gerar("b.pfx", {.commonName = "VALIDA:44555666000172", .inicio = agora - 90 * kDia, .fim = agora + kDia});
  plat::CertStore loja(pasta / "loja");
  EXPECT_EQ(TCertificadosServidor::excluirExpirados(loja, plat::fromTimeT(agora)), 1);
  auto restantes = loja.list();
  ASSERT_EQ(restantes.size(), 1u);
  EXPECT_EQ(restantes[0].file.filename(), "b.pfx");
}

TEST(TCertificadosServidor, NamesAndTheExportFolder) {
  // A common name with a colon carries the identifier and is kept; without one the friendly name
  // is used instead.
  EXPECT_EQ(TCertificadosServidor::nomeCertificado("EMPRESA:123", "x"), "EMPRESA:123");
  EXPECT_EQ(TCertificadosServidor::nomeCertificado("EMPRESA", "Amigável"), "Amigável");
  EXPECT_EQ(TCertificadosServidor::identificador("EMPRESA:11222333000181999"), "11222333000181");
  // The limit is 14 characters, not bytes: the 14 accented letters take 28 bytes in UTF-8 and must
  // all survive, while XYZ is dropped.
  EXPECT_EQ(TCertificadosServidor::identificador("JOSÉ:ÁÉÍÓÚÀÂÊÔÃÕÇÜÑXYZ"), "ÁÉÍÓÚÀÂÊÔÃÕÇÜÑ");
  EXPECT_EQ(TCertificadosServidor::identificador("Sem dois pontos aqui"), "Sem dois ponto");

  VARIAVEISGLOBAIS::DiretorioPrincipal.clear();
  // Without a main directory there is nothing to derive the folder from, so the call throws
  // instead of returning a relative path.
  EXPECT_THROW(TCertificadosServidor::pastaExportacao(), plat::Exception);
  VARIAVEISGLOBAIS::DiretorioPrincipal = "C:\\S\\EFQW\\INICIAL\\";
  EXPECT_EQ(TCertificadosServidor::pastaExportacao(), "C:\\S\\DADOSGERAIS\\Certificados\\");
  // This test does not use the fixture, so it has to clear the global itself.
  VARIAVEISGLOBAIS::DiretorioPrincipal.clear();
}

}  // namespace
