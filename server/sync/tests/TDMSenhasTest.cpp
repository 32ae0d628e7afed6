// The users data module and the engine's search for the "Master" user.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/base/Secrets.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWSenhas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/TDMSenhas.h"

namespace {

// A CONFENT record: Codigo at 2, Senha at 4, the name at 8 packed as the
// desktop programs pack it (6 bits of length, then 8 bits a character).
std::vector<uint8_t> usuario(int16_t codigo, int32_t senha, const std::string& nome) {
  std::vector<uint8_t> r(30850, 0);
  r.front() = r.back() = '*';
  plat::writeLE(r.data() + 2, codigo);
  plat::writeLE(r.data() + 4, senha);
  std::string bits;
  for (int i = 5; i >= 0; --i) bits += (nome.size() >> i) & 1 ? '1' : '0';
  for (unsigned char ch : nome)
    for (int i = 7; i >= 0; --i) bits += (ch >> i) & 1 ? '1' : '0';
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') r[8 + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return r;
}

}  // namespace

TEST(TDMSenhas, TheUsersTable) {
  TDMSenhas m;
  EXPECT_EQ(m.TBSenhas.Name(), "TBSenhas");
  EXPECT_EQ(m.TBSenhas.getArquivo(), "CONFENT");
  EXPECT_EQ(m.TBSenhas.DiretorioTipo, tdPrincipal);
  EXPECT_EQ(m.TBSenhas.getTamanhoRegistro(), 30850);
  const struct {
    const char* campo;
    int offset;
    int bytes;
  } casos[] = {{"Codigo", 2, 2},         {"Senha", 4, 4},        {"Nome", 8, 41},          {"Empresas", 49, 1000},
               {"Menus", 1049, 6200},    {"MenusAc", 7249, 200}, {"Tabelas", 7449, 21700}, {"TabelasAC", 29149, 700},
               {"CodUsuario", 29849, 2}, {"Espacos", 29930, 919}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    QWDefineCampos& d = m.TBSenhas.CamposDef[m.TBSenhas.CodCampoTabela(c.campo)];
    EXPECT_EQ(d.Offset, c.offset);
    EXPECT_EQ(d.getTamanhoTotal(), c.bytes);
  }
}

TEST(TDMSenhas, TheMasterUserIsFoundOnlyWhileTheModuleLives) {
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = dir.pathWithSlash();
  plat::secrets::setPath(dir / "segredos");
  plat::secrets::put("senha_master_constante", "123456789");
  {
    std::ofstream f(dir / "CONFENT.QD", std::ios::binary);
    for (const auto& r : {usuario(1, 111, "Joana"), usuario(2, 4242, "Master Contador")})
      f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }
  std::string nome, senha;
  {
    TDMSenhas m;
    ASSERT_TRUE(QWSenhas::buscarMaster(nome, senha));
    EXPECT_EQ(nome, "Master Contador");
    EXPECT_EQ(senha, "123452547");  // the constant minus the stored number
  }
  EXPECT_FALSE(QWSenhas::buscarMaster(nome, senha));
}

// Lock-date checks run on schedule runs and remote calls at once: each
// search reads through a table of its own, in its own thread's main folder.
TEST(TDMSenhas, TwoThreadsSearchAtOnceEachInItsOwnFolder) {
  vorn_test::TempDir dir;
  plat::secrets::setPath(dir / "segredos");
  plat::secrets::put("senha_master_constante", "123456789");
  const struct {
    const char* pasta;
    int32_t numero;
    const char* nome;
    const char* senha;
  } grupos[] = {{"a", 4242, "Master A", "123452547"}, {"b", 9, "Master B", "123456780"}};
  for (const auto& g : grupos) {
    std::filesystem::create_directories(dir.path() / g.pasta);
    std::ofstream f(dir.path() / g.pasta / "CONFENT.QD", std::ios::binary);
    for (const auto& r : {usuario(1, 111, "Joana"), usuario(2, g.numero, g.nome)})
      f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }
  TDMSenhas m;
  int acertos[2] = {0, 0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        VARIAVEISGLOBAIS::DiretorioPrincipal = (dir.path() / grupos[t].pasta).string() + "/";
        for (int i = 0; i < 40; ++i) {
          std::string nome, senha;
          if (QWSenhas::buscarMaster(nome, senha) && nome == grupos[t].nome && senha == grupos[t].senha) ++acertos[t];
        }
      });
  }
  EXPECT_EQ(acertos[0], 40);
  EXPECT_EQ(acertos[1], 40);
}
