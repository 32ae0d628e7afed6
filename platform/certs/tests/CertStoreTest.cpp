/*
 * Runs CertStore against PKCS#12 files generated on the spot. The fixture gives a case its own
 * temporary folder, points the secrets at a file there, and stores each password under the name
 * passwordSecret derives from the file name, which is how a listing later opens that file.
 * Validity windows are offsets from a single reading of the clock, so the dates read back can be
 * compared exactly. File names start with letters or digits that fix the order of the results, as
 * the checks go by position.
 */
#include "platform/certs/CertStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using plat::CertStore;
using plat::testcerts::Pedido;

namespace {

class CertStoreProc : public testing::Test {
 protected:
  // The store folder has to exist before gerarPkcs12 writes into it, and the secrets path has to
  // be set before the first put.
  void SetUp() override {
    fs::create_directories(store);
    plat::secrets::setPath(root / "secrets.conf");
  }

  // Makes a file in the store with its password in the secrets file.
  void add(const std::string& name, Pedido pedido) {
    // A fatal assertion leaves only this helper: the case is marked as failed but goes on, without
    // the password having been stored.
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(store / name, pedido));
    plat::secrets::put(CertStore::passwordSecret(name), pedido.senha);
  }

  vorn_test::TempDir tmp{"certstore"};
  const fs::path root = tmp.path();
  const fs::path store = root / "store";
  std::time_t now = std::time(nullptr);
};

TEST_F(CertStoreProc, ListsLegacyAndAesFilesWithNamesAndValidity) {
  // The extra 77760 seconds are 0.9 of a day, so the end falls at another time of day than the
  // start; a reader that kept only dates would fail the two exact comparisons below.
  const std::time_t start = now - 86400, end = now + 30 * 86400 + 77760;  // 30.9 days ahead
  add("a-legado.pfx", {.commonName = "EMPRESA ANTIGA LTDA:11222333000181",
                       .friendlyName = "Antiga",
                       .cnpj = "11222333000181",
                       .inicio = start,
                       .fim = end,
                       .legado = true});
  // The upper-case extension and the accented name are deliberate: the file must be listed all the
  // same, and the name must come back as the same UTF-8 bytes.
  add("b-aes.P12", {.commonName = "JOSÉ DA SILVA:12345678909", .cpf = "12345678909", .inicio = start, .fim = end});
  std::ofstream(store / "leiame.txt") << "not a certificate";

  auto list = CertStore(store).list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].commonName, "EMPRESA ANTIGA LTDA:11222333000181");
  EXPECT_EQ(list[0].friendlyName, "Antiga");
  EXPECT_EQ(list[0].subject, "CN=EMPRESA ANTIGA LTDA:11222333000181, O=ICP-Brasil, C=BR");
  // No issuer was given, so the certificate is self-signed and both names are equal.
  EXPECT_EQ(list[0].issuer, list[0].subject);
  EXPECT_EQ(list[0].cnpj, "11222333000181");
  EXPECT_EQ(list[0].cpfCnpj(), "11222333000181");
  EXPECT_EQ(plat::toTimeT(list[0].validFrom), start);
  EXPECT_EQ(plat::toTimeT(list[0].validTo), end);
  EXPECT_EQ(list[1].commonName, "JOSÉ DA SILVA:12345678909");
  EXPECT_EQ(list[1].cpf, "12345678909");
  EXPECT_EQ(list[1].cnpj, "");
  EXPECT_EQ(list[1].file, store / "b-aes.P12");
}

TEST_F(CertStoreProc, FindsACompanyByTheRegistrationNeverBySubstring) {
  const std::time_t end = now + 400 * 86400;
  // The SAN's CNPJ wins over other digits in the name.
  add("1.pfx",
      {.commonName = "MATRIZ 99888777000166 LTDA:11222333000181", .cnpj = "11222333000181", .inicio = now, .fim = end});
  // No SAN: the digits after the colon.
  add("2.pfx", {.commonName = "FILIAL LTDA:44555666000172", .inicio = now, .fim = end});
  // Digits inside the name are not a registration.
  add("3.pfx", {.commonName = "OUTRA 99888777000166 SA", .inicio = now, .fim = end});
  // Three digits after the colon are too few for a CPF (11) or a CNPJ (14), so the search for
  // "123" below finds nothing.
  add("4.pfx", {.commonName = "PESSOA:123", .inicio = now, .fim = end});

  CertStore certs(store);
  // The first search is punctuated and must still match the bare digits. 99888777000166 stands in
  // the names of 1.pfx and 3.pfx but is the registration of neither. The empty search must not
  // match 3.pfx and 4.pfx, which have no registration.
  struct Case {
    const char* wanted;
    std::vector<std::string> files;
  } cases[] = {
      {"11.222.333/0001-81", {"1.pfx"}}, {"44555666000172", {"2.pfx"}}, {"99888777000166", {}}, {"123", {}}, {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> files;
    for (const auto& cert : certs.findByCpfCnpj(c.wanted)) files.push_back(cert.file.filename().string());
    EXPECT_EQ(files, c.files) << c.wanted;
  }
}

TEST_F(CertStoreProc, AFileThatDoesNotOpenIsLeftOutAndTheOthersListed) {
  const std::time_t end = now + 400 * 86400;
  add("boa.pfx", {.commonName = "BOA:11222333000181", .inicio = now, .fim = end});
  add("errada.pfx", {.commonName = "ERRADA:44555666000172", .inicio = now, .fim = end});
  // Replaces the right password that add has just stored, so the file is there but cannot be
  // opened.
  plat::secrets::put(CertStore::passwordSecret("errada.pfx"), "outra");
  // Bypasses add, so this file has no secret under its own name.
  ASSERT_TRUE(plat::testcerts::gerarPkcs12(store / "sem-senha.pfx",
                                           {.commonName = "SEM:44555666000172", .inicio = now, .fim = end}));

  auto list = CertStore(store).list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].file.filename(), "boa.pfx");
  // The common password serves every file without one of its own.
  plat::secrets::put("certificado", "senha-teste");
  // The two are boa.pfx, by its own secret, and sem-senha.pfx, by the common one. errada.pfx stays
  // out because its own wrong secret is used rather than the common one.
  EXPECT_EQ(CertStore(store).list().size(), 2u);
}

TEST_F(CertStoreProc, ExportsWithTheNewPasswordAndRemoves) {
  add("velho.pfx", {.commonName = "EMPRESA:11222333000181",
                    .friendlyName = "Empresa",
                    .cnpj = "11222333000181",
                    .inicio = now,
                    .fim = now + 86400,
                    .legado = true});
  CertStore certs(store);
  auto list = certs.list();
  ASSERT_EQ(list.size(), 1u);

  fs::path exported = root / "exportados";
  fs::create_directories(exported);
  // The target already exists with other content, so the export has to replace it.
  std::ofstream(exported / "11222333000181.pfx") << "old";
  certs.exportPkcs12(list[0], exported / "11222333000181.pfx", "nova-senha");
  struct stat info {};
  ASSERT_EQ(stat((exported / "11222333000181.pfx").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IROTH, 0u) << "the desktop programs read the exported files";

  // The exported file has no secret of its own, so it opens through the common one; listing it
  // proves that the new password was applied.
  plat::secrets::put("certificado", "nova-senha");
  auto again = CertStore(exported).list();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].cnpj, "11222333000181");
  EXPECT_EQ(again[0].friendlyName, "Empresa");
  EXPECT_EQ(again[0].validTo, list[0].validTo);

  certs.remove(list[0]);
  EXPECT_FALSE(fs::exists(store / "velho.pfx"));
  EXPECT_TRUE(certs.list().empty());
  // The entry still names a file that is gone, and removing it again is an error rather than a
  // silent success.
  EXPECT_THROW(certs.remove(list[0]), plat::Exception);
}

}  // namespace

TEST_F(CertStoreProc, TheProgramsStoreIsTheConfiguredFolderElseCertificadosBesideIt) {
  const fs::path programa = root / "programa";
  fs::create_directories(programa);
  EXPECT_EQ(CertStore::ofProgram(programa).folder(), programa / "certificados");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // ofProgram reads it. Each write replaces the whole file, and the next call must see the new
  // content.
  std::ofstream(programa / "conf.ini") << "[CERTIFICADOS]\r\nPasta=" << store.string() << "\r\n";
  EXPECT_EQ(CertStore::ofProgram(programa).folder(), store);
  // A key with an empty value counts as no setting, the same as having no conf.ini.
  std::ofstream(programa / "conf.ini") << "[CERTIFICADOS]\r\nPasta=\r\n";
  EXPECT_EQ(CertStore::ofProgram(programa).folder(), programa / "certificados");
}

TEST_F(CertStoreProc, AFileIssuedByTheTestAuthorityCarriesItsChainAndReadsAsTheHolders) {
  plat::testcerts::Autoridade ac;
  ASSERT_TRUE(plat::testcerts::gerarAutoridade(root / "ac", ac));
  add("emitido.pfx", {.commonName = "EMPRESA EMITIDA LTDA:11222333000181",
                      .cnpj = "11222333000181",
                      .inicio = now - 86400,
                      .fim = now + 86400,
                      .emissor = &ac,
                      .comCadeia = true,
                      .rsa = true});
  // The file holds two certificates, the holder's and the authority's, yet must give one entry,
  // with the holder's as subject.
  auto list = CertStore(store).findByCpfCnpj("11222333000181");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].issuer, "CN=AC TESTE VORN, O=ICP-Brasil, C=BR");
  EXPECT_EQ(list[0].subject, "CN=EMPRESA EMITIDA LTDA:11222333000181, O=ICP-Brasil, C=BR");
}

TEST_F(CertStoreProc, TheFirstValidCertificateIsTheFirstInFileOrderStillValidAtTheMomentAsked) {
  const std::string cnpj = "11222333000181";
  add("a-vencido.pfx", {.commonName = "VENCIDO:" + cnpj, .cnpj = cnpj, .inicio = now - 10 * 86400, .fim = now - 86400});
  add("b-valido.pfx", {.commonName = "VALIDO:" + cnpj, .cnpj = cnpj, .inicio = now - 86400, .fim = now + 86400});
  add("c-longo.pfx", {.commonName = "LONGO:" + cnpj, .cnpj = cnpj, .inicio = now - 86400, .fim = now + 9 * 86400});
  const CertStore certs(store);
  const plat::TDateTime agora = plat::fromTimeT(now);
  // Days from now against the windows a (-10 to -1), b (-1 to +1) and c (-1 to +9): at -5 only a
  // is valid; at 0 both b and c are, and b comes first; at 3 only c is left; at 10 none.
  const struct {
    double dias;
    const char* arquivo;
  } casos[] = {{-5, "a-vencido.pfx"}, {0, "b-valido.pfx"}, {3, "c-longo.pfx"}, {10, nullptr}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dias);
    const auto achado = certs.firstValid(cnpj, agora + c.dias);
    if (c.arquivo == nullptr) {
      EXPECT_FALSE(achado.has_value());
    } else {
      ASSERT_TRUE(achado.has_value());
      EXPECT_EQ(achado->file.filename(), c.arquivo);
    }
  }
  // Thirteen digits, the CNPJ without its last one: a prefix must not match.
  EXPECT_FALSE(certs.firstValid("1122233300018", agora).has_value());
}
