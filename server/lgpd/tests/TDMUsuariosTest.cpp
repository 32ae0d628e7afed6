// The desktop user tables: their record layouts, the log's index guard and
// the per-user log file the engine opens.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/FileNames.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/lgpd/TDMUsuarios.h"

namespace {

// Where a field starts in the record and how many bytes it takes there.
struct Campo {
  const char* nome;
  int offset;
  int bytes;
};

// Compares a table's record size and the listed fields with the expected layout; fields left out
// of the list are not checked.
void conferirLayout(QWTable& t, int tamanho, std::initializer_list<Campo> campos) {
  SCOPED_TRACE(t.Name());
  EXPECT_EQ(t.getTamanhoRegistro(), tamanho);
  for (const auto& c : campos) {
    SCOPED_TRACE(c.nome);
    // A missing field has to end the check here, since its negative index would be used on
    // CamposDef next. The assertion leaves only this helper, not the calling test.
    ASSERT_GE(t.CodCampoTabela(c.nome), 0);
    QWDefineCampos& d = t.CamposDef[t.CodCampoTabela(c.nome)];
    EXPECT_EQ(d.Offset, c.offset);
    EXPECT_EQ(d.getTamanhoTotal(), c.bytes);
  }
}

}  // namespace

// The government API settings' layout is tested with its definition, in
// server/sync.
TEST(TDMUsuarios, LogAndUserRecordsMatchTheDesktopLayout) {
  // The log's fields lie end to end from offset 2: Codigo takes 4 bytes, so Data starts at 6, and
  // Arquivo at 15 takes 9, so Operacao starts at 24. A shifted offset would make the server
  // misread the desktop's files.
  TDMUsuarios m;
  conferirLayout(m.TBLog, 34,
                 {{"Codigo", 2, 4},
                  {"Data", 6, 4},
                  {"Hora", 10, 1},
                  {"Minuto", 11, 1},
                  {"Segundo", 12, 1},
                  {"Empresa", 13, 2},
                  {"Arquivo", 15, 9},
                  {"Operacao", 24, 1},
                  {"Registro", 25, 4},
                  {"Detalhes", 29, 4}});
  // The register and the access rights: the fields the server reads, and the
  // sizes their field lists give.
  conferirLayout(m.TBUsuarios, m.TBUsuarios.getTamanhoRegistro(),
                 {{"Codigo", 2, 2}, {"Nome", 4, 51}, {"NomeCompleto", 55, 101}, {"DiasLog", 177, 2}});
  EXPECT_EQ(m.TBDetalhesUsuarios.CamposDef[m.TBDetalhesUsuarios.CodCampoTabela("EmpresaBloqueada")].getTamanhoTotal(),
            1000);
}

TEST(TDMUsuarios, TablesAndTheirFiles) {
  TDMUsuarios m;
  const struct {
    QWTable* t;
    const char* arquivo;
    TiposDiretorios tipo;
    const char* opcao;
  } casos[] = {{&m.TBUsuarios, "SENUSU", tdExplicito, "Cadastro de Usu\u00e1rios"},
               {&m.TBDetalhesUsuarios, "SENUDET", tdExplicito, "Cadastro de Usu\u00e1rios - Acessos"},
               {&m.TBLog, "GLG", tdPrincipal, "Log"},
               {&m.TBConfSerpro, "SERPCONF", tdExplicito, "Configura\u00e7\u00f5es Acesso ao Serpro"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    EXPECT_EQ(c.t->getArquivo(), c.arquivo);
    EXPECT_EQ(c.t->DiretorioTipo, c.tipo);
    EXPECT_EQ(c.t->NomeOpcao, c.opcao);
  }
  // This flag goes with the per-user file names that the last test looks for.
  EXPECT_TRUE(m.TBLog.getExclusivoUsuario());
  EXPECT_EQ(m.TBCertificados.getArquivo(), "CERTIFIC");  // the base module's table
}

// Starts from the intact pair, then a missing index, an extra one and none at all;
// definirIndicesLog has to bring each state back to the same two.
TEST(TDMUsuarios, IndexGuardRestoresExactlyTheTwoLogIndexes) {
  TDMUsuarios m;
  // Flattens the index list into name=fields/id, with K for a key, so one comparison covers
  // content, count and order.
  auto indices = [&] {
    std::string s;
    for (int i = 0; i < m.TBLog.IndicesDef.Count(); ++i) {
      const auto& d = m.TBLog.IndicesDef[i];
      s += d.getNome() + "=" + d.getCampos() + "/" + std::to_string(d.getIDIndice()) + (d.getChave() ? "K" : "") + ";";
    }
    return s;
  };
  const std::string esperado = "Data=Data/1;Arquivo=Arquivo/2;";
  ASSERT_EQ(indices(), esperado);
  m.definirIndicesLog();
  EXPECT_EQ(indices(), esperado);
  // Position 1 is the Arquivo index; Data stays.
  m.TBLog.IndicesDef.Delete(1);
  m.definirIndicesLog();
  EXPECT_EQ(indices(), esperado);
  m.TBLog.IndicesDef.Add().setNome("Registro").setCampos("Registro").setChave(false).setIDIndice(3);
  m.definirIndicesLog();
  EXPECT_EQ(indices(), esperado);
  while (m.TBLog.IndicesDef.Count() > 0) m.TBLog.IndicesDef.Delete(0);
  m.definirIndicesLog();
  EXPECT_EQ(indices(), esperado);
}

// Writes and rereads one record for users with one, two and three digits, which shows the zero
// padding of the file name.
TEST(TDMUsuarios, LogFileIsTheCurrentUsersOwn) {
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = dir.pathWithSlash();
  const struct {
    int usuario;
    const char* arquivo;
  } casos[] = {{1, "GLG001.QD"}, {10, "GLG010.QD"}, {100, "GLG100.QD"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    // Set before the tables are built and opened, because the number decides which file is
    // reached.
    vg.NumeroUsuario = c.usuario;
    TDMUsuarios m;
    QWDataSource ds("DSLog");
    ds.SetTabela(&m.TBLog);
    ds.Open(false);
    ds.Insert();
    ds.SV("Data", "05032021");
    ds.SV("Arquivo", "FUNCI");
    ds.SV("Detalhes", "Nome: Ana");
    ds.Post();
    ds.Close();
    EXPECT_TRUE(plat::fileExists(dir.pathWithSlash() + c.arquivo));
    ds.Open(true);
    ds.First();
    // The code was never set by the test, so the engine assigned it. It is 1 for every user
    // because each file numbers its own records.
    EXPECT_EQ(ds.GV("Codigo").inteiro(), 1);
    EXPECT_EQ(ds.GT("Arquivo"), "FUNCI");
    EXPECT_EQ(ds.GT("Detalhes"), "Nome: Ana");
    ds.Close();
  }
  // Later tests on this thread must not inherit user 100.
  vg.NumeroUsuario = 0;
}
