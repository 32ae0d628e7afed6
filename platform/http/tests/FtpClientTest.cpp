// The FTP client against the loopback FTP server: stores from the login
// folder every time, deletes after a store without failing it, and tells a
// folder it cannot enter or a refused login.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/http/FtpClient.h"
#include "platform/http/testing/FtpTestServer.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Members are built in this order: the temporary folder, the two paths, the server, and only then
// the constructor body, so each may use those above it.
struct Ambiente {
  Ambiente() {
    fs::create_directories(raiz / "rel");
    // The explicit length keeps the NUL in the middle: seven written bytes plus the literal's own
    // terminator make 8. A NUL, a line break and 0xff would show up a transfer that treats the
    // file as text.
    std::ofstream(local, std::ios::binary) << std::string("PDF\0\r\n\xff", 8);
  }
  vorn_test::TempDir dir{"ftp"};
  fs::path raiz = dir.path() / "raiz", local = dir.path() / "local.pdf";
  // The comma expression makes the root folder first, because the constructor body, which makes
  // rel, runs after the server already exists.
  plat::http::test::FtpServer servidor{(fs::create_directories(dir.path() / "raiz"), raiz), "conta", "s3nh@"};
  plat::http::FtpSettings ajustes() const { return {servidor.host(), "conta", "s3nh@"}; }
};

TEST(FtpClientNet, StoresFromTheLoginFolderEachTimeAndDeletesAfterwards) {
  Ambiente a;
  std::ofstream(a.raiz / "rel" / "velho.xml") << "x";
  plat::http::FtpClient ftp(a.ajustes());
  for (int i = 0; i < 2; ++i) {
    const auto r = ftp.store("rel", "a b.pdf", a.local, {"DELE velho.xml"});
    EXPECT_TRUE(r.ok) << r.error;
  }
  EXPECT_EQ(vorn_test::readText(a.raiz / "rel" / "a b.pdf"), vorn_test::readText(a.local));
  EXPECT_FALSE(fs::exists(a.raiz / "rel" / "velho.xml"));
  // A client still inside rel from the first store would look for rel/rel on the second pass.
  EXPECT_FALSE(fs::exists(a.raiz / "rel" / "rel"));
  // The second delete failed (the file was gone) and the store still counts.
  EXPECT_TRUE(ftp.store("/rel", "c.pdf", a.local).ok);
  EXPECT_TRUE(fs::exists(a.raiz / "rel" / "c.pdf"));
  // Three stores share one connection and therefore one login.
  EXPECT_EQ(a.servidor.connections(), 1);
  const auto cmds = a.servidor.commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "PASS ****"), 1);
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "TYPE I"), cmds.end());
  // Passing 0 to rfind makes it a prefix test; either command means the server connects back to
  // the client for the data.
  EXPECT_TRUE(std::any_of(cmds.begin(), cmds.end(),
                          [](const std::string& c) { return c.rfind("EPRT", 0) == 0 || c.rfind("PORT", 0) == 0; }));
}

TEST(FtpClientNet, RefusedFolderOrLoginFails) {
  Ambiente a;
  const struct {
    const char* caso;
    std::string senha, pasta;
  } casos[] = {{"missing folder", "s3nh@", "nada"}, {"wrong password", "outra", "rel"}};
  for (const auto& c : casos) {
    auto ajustes = a.ajustes();
    ajustes.password = c.senha;
    plat::http::FtpClient ftp(ajustes);
    const auto entrar = ftp.enterFolder(c.pasta);
    EXPECT_FALSE(entrar.ok) << c.caso;
    EXPECT_EQ(entrar.error.find(c.senha), std::string::npos) << entrar.error;
    EXPECT_FALSE(ftp.store(c.pasta, "x.pdf", a.local).ok) << c.caso;
  }
  plat::http::FtpClient ftp(a.ajustes());
  EXPECT_TRUE(ftp.enterFolder("rel").ok);
  // A store that ignored the failed folder change would leave x.pdf in the login folder.
  EXPECT_FALSE(fs::exists(a.raiz / "x.pdf"));
}

}  // namespace
