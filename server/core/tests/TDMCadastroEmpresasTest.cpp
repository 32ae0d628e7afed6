// The company registry: the companies of a group, the closed-company list,
// the work groups of a system and the conversion report.
#include "server/core/cadastro/TDMCadastroEmpresas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/base/Exception.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/core/tests/CadastroTeste.h"
#include "server/model/TEmpresa.h"
#include "server/model/TListaGenerica.h"

namespace {

// Turns a call into the text of the std::exception it throws, so one comparison checks both that
// it raised and what it said. A call that returns normally gives (nada), which matches none of the
// expected messages and so fails the comparison.
std::string mensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

}  // namespace

TEST(TDMCadastroEmpresas, SiglasGiveTheirIndexInAnyCaseAndOthersRaise) {
  const struct {
    const char* sigla;
    int indice;
  } casos[] = {{"atqw", 1}, {"DPQW", 2}, {"efqw", 3}, {"ScQw", 4}, {"GEQW", 5}};
  for (const auto& c : casos) EXPECT_EQ(TDMCadastroEmpresas::getIndiceFromSigla(c.sigla), c.indice) << c.sigla;
  EXPECT_EQ(mensagemDe([] { TDMCadastroEmpresas::getIndiceFromSigla("ESQW"); }),
            "Erro getIndiceFromSigla: sigla inv\u00e1lida.:ESQW");
  EXPECT_EQ(mensagemDe([] { TDMCadastroEmpresas::getIndiceFromSigla("esqw"); }),
            "Erro getIndiceFromSigla: sigla inv\u00e1lida.:ESQW");
}

class TDMCadastroEmpresasDb : public CadastroTeste {
 protected:
  std::vector<int> codigos(TDMCadastroEmpresas& dm, const std::string& sigla, const std::string& grupo, int tipo) {
    std::vector<int> r;
    const auto lista = dm.getEmpresasDoGrupo(sigla, grupo, tipo);
    for (int k = 0; k < lista->count(); ++k) r.push_back(lista->get(k)->getCodigo());
    return r;
  }
};

// The cut is the first day of the month three months back. On 15/12/2026 that is 01/09/2026, so
// only company 1 (31/08) is closed and company 2, on the day itself, is not. On 05/01/2027 it is
// 01/10/2026, which adds 2 and 5 but leaves 6 open. A DataBaixa of 0, as in company 4, does not
// count as closed in either case.
TEST_F(TDMCadastroEmpresasDb, CompaniesClosedBeforeTheMonthThreeMonthsBackCountAsClosed) {
  grupo(2, "DPQW\\GRUPO1", 28,
        {{{"Codigo", 1}, {"DataBaixa", "31082026"}},
         {{"Codigo", 2}, {"DataBaixa", "01092026"}},
         {{"Codigo", 3}, {"DataBaixa", "10122026"}},
         {{"Codigo", 4}, {"DataBaixa", 0}},
         {{"Codigo", 5}, {"DataBaixa", "30092026"}},
         {{"Codigo", 6}, {"DataBaixa", "01102026"}}});
  const struct {
    plat::TDateTime hoje;
    std::vector<int> baixadas;
  } casos[] = {{plat::encodeDate(2026, 12, 15), {1}}, {plat::encodeDate(2027, 1, 5), {1, 2, 5}}};
  for (const auto& c : casos) {
    RelogioTeste relogio(c.hoje);
    TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
    // Nothing is closed before the first rebuild of the run.
    EXPECT_FALSE(dm.getEmpresaBaixada("dpqw", "grupo1", 1));
    dm.bufferizarCadastros();
    std::vector<int> baixadas;
    for (int codigo = 1; codigo <= 6; ++codigo)
      if (dm.getEmpresaBaixada("dpqw", "grupo1", codigo)) baixadas.push_back(codigo);
    EXPECT_EQ(baixadas, c.baixadas) << plat::dateToStr(c.hoje);
    EXPECT_TRUE(dm.getEmpresaBaixada("DPQW", "GRUPO1", 1));
    EXPECT_FALSE(dm.getEmpresaBaixada("EFQW", "GRUPO1", 1));
    EXPECT_FALSE(dm.getEmpresaBaixada("DPQW", "OUTRO", 1));
  }
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TDMCadastroEmpresasDb, ASystemSwitchedOffIsNeverBufferedButStillListed) {
  // Only the 0 switches a system off. The value x cannot be read as a number and falls back to the
  // default, under which EFQW is buffered.
  escrever(programa() / "conf.ini", "[CARREGARCADASTRO]\r\nDPQW=0\r\nEFQW=x\r\n");
  grupo(2, "DPQW\\G1", 28, {{{"Codigo", 15}, {"DataBaixa", "01012020"}}});
  grupo(3, "EFQW\\G1", 60, {{{"Codigo", 15}, {"DataBaixa", "01012020"}}});
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15));
  TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
  dm.bufferizarCadastros();
  EXPECT_FALSE(dm.getEmpresaBaixada("DPQW", "G1", 15));
  EXPECT_TRUE(dm.getEmpresaBaixada("EFQW", "G1", 15));  // not a number: the default
  EXPECT_EQ(codigos(dm, "DPQW", "G1", 10004), std::vector<int>{15});
  EXPECT_TRUE(dm.getGruposDoSistema("DPQW").empty());
  // This line is logged even for a system that is switched off, so it does not prove that its
  // closed companies were loaded.
  EXPECT_EQ(logs().front(), "Carregando empresas baixadas do DPQW ");
  EXPECT_NE(std::find(logs().begin(), logs().end(), "Grupos do sistema n\u00e3o foram carregados. "), logs().end());
}

TEST_F(TDMCadastroEmpresasDb, ListedClosedClientsAreHiddenOnlyByTheirExactCode) {
  grupo(2, "DPQW\\G1", 28, {{{"Codigo", 3}}, {{"Codigo", 15}}, {{"Codigo", 150}}});
  const struct {
    const char* arquivo;
    std::vector<int> listadas;
  } casos[] = {{"15\r\n", {3, 150}}, {"015\r\n 15\r\n15 \r\n", {3, 15, 150}}, {"3\n150", {15}}};
  // One object serves all three cases, so the file has to be read anew at each listing; a cached
  // copy would repeat the first result.
  TDMCadastroEmpresas dm(programa());
  for (const auto& c : casos) {
    escrever(local("S\\DPQW\\G1") / "clienCerradosNoGE.TXT", c.arquivo);
    EXPECT_EQ(codigos(dm, "DPQW", "G1", 10004), c.listadas) << c.arquivo;
  }
}

// These kinds need both the state SC, in any case, and a state registration. Company 2 fails for
// want of the registration and company 3 for its state, although it has one. Kind 10004 applies
// neither condition and returns all three.
TEST_F(TDMCadastroEmpresasDb, TheStateDistributionKindsListOnlyRegisteredCompaniesOfSantaCatarina) {
  grupo(3, "EFQW\\G1", 60,
        {{{"Codigo", 1}, {"UF", "sc"}, {"InscricaoEstadual", "251234567"}},
         {{"Codigo", 2}, {"UF", "SC"}},
         {{"Codigo", 3}, {"UF", "PR"}, {"InscricaoEstadual", "9012345"}}});
  TDMCadastroEmpresas dm(programa());
  for (int tipo : {10009, 10021, 10028}) EXPECT_EQ(codigos(dm, "efqw", "G1", tipo), std::vector<int>{1}) << tipo;
  EXPECT_EQ(codigos(dm, "EFQW", "G1", 10004), (std::vector<int>{1, 2, 3}));
  const auto lista = dm.getEmpresasDoGrupo("EFQW", "G1", 10009);
  EXPECT_EQ(lista->get(0)->getInscricaoEstatual(), "251234567");
}

// TipoInscFederal decides which number stands as the federal registration: with 1, company 7 gives
// CpfResp instead of its own InscricaoFederal; with 0, company 8 gives InscricaoFederal unchanged.
TEST_F(TDMCadastroEmpresasDb, EachSystemFillsItsOwnFieldsAndCeiCompaniesGiveTheResponsiblesCpf) {
  grupo(2, "DPQW\\G1", 28,
        {{{"Codigo", 7},
          {"Nome", "Padaria Sol"},
          {"TipoInscFederal", 1},
          {"InscricaoFederal", "123456789012"},
          {"CpfResp", "11144477735"},
          {"DataInicioAtividades", "01032019"},
          {"Cidade", "Joinville"},
          {"CodigoIBGE", 4209102},
          {"DataInicioeSocial", 3},
          {"AmbienteeSocial", 1}},
         {{"Codigo", 8}, {"TipoInscFederal", 0}, {"InscricaoFederal", "11222333000181"}}});
  // Company 7 carries no state, only the IBGE code 4209102. The SC expected from getUf comes from
  // this municipality row.
  municipioDPQW("S\\DPQW\\G1", 4209102, "SC");
  TDMCadastroEmpresas dm(programa());
  const auto lista = dm.getEmpresasDoGrupo("DPQW", "G1", 10004);
  ASSERT_EQ(lista->count(), 2);
  const TEmpresa& e = *lista->get(0);
  EXPECT_EQ(e.getCodigo(), 7);
  EXPECT_EQ(e.getNome(), "Padaria Sol");
  EXPECT_EQ(e.getInscricaoFederal(), "11144477735");
  // The stored day-month-year text 01032019 comes back as the year-month-day integer 20190301,
  // which orders by date when compared.
  EXPECT_EQ(e.getInicioAtividades(), 20190301);
  EXPECT_EQ(e.getCidade(), "Joinville");
  EXPECT_EQ(e.getUf(), "SC");
  EXPECT_EQ(e.getInicioESocial(), 3);
  EXPECT_EQ(e.getAmbienteESocial(), 1);
  EXPECT_EQ(lista->get(1)->getInscricaoFederal(), "11222333000181");
  // The caller's thread is left in the group.
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, local("S\\DPQW\\G1").string() + "/");
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioSecundario, VARIAVEISGLOBAIS::DiretorioPrincipal);
  // This path is in the Windows form, while the folders above hold the local one. On a new object
  // it is still empty, as the next test checks.
  EXPECT_EQ(dm.getCaminhoPastaQWSFTW(), "C:\\S\\");
}

TEST_F(TDMCadastroEmpresasDb, AnEmptyOrMissingGroupGivesNoCompaniesAndABadGroupNameIsRefused) {
  std::filesystem::create_directories(local("S\\DPQW\\VAZIO"));
  TDMCadastroEmpresas dm(programa());
  EXPECT_EQ(dm.getCaminhoPastaQWSFTW(), "");
  EXPECT_EQ(dm.getEmpresasDoGrupo("DPQW", "VAZIO", 10004)->count(), 0);
  EXPECT_EQ(mjson::texto(*dm.retornarEmpresasDoGrupo("DPQW", "VAZIO", 10004)), "[]");
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, "");  // nothing to read: the folders stay
  // The group becomes part of a path, so parent references, separators, a drive colon and the
  // empty name are refused. The message quotes the name as given.
  for (const char* grupo : {"..", "../x", "a\\b", "", "C:"})
    EXPECT_EQ(mensagemDe([&] { dm.getEmpresasDoGrupo("DPQW", grupo, 10004); }),
              std::string("Grupo inv\u00e1lido: ") + grupo);
  EXPECT_EQ(mensagemDe([&] { dm.getEmpresasDoGrupo("XX", "G1", 10004); }),
            "Erro getIndiceFromSigla: sigla inv\u00e1lida.:XX");
}

// The rows are written as 9, then 2, and come out as 2, then 9. This table names its fields Estado
// and InscFed, but the JSON keys are the common uf and inscricaoFederal, so a reader need not know
// the system.
TEST_F(TDMCadastroEmpresasDb, JsonCarriesTheCompaniesInCodeOrder) {
  grupo(4, "SCQW\\G1", 13, {{{"Codigo", 9}, {"Estado", "RS"}}, {{"Codigo", 2}, {"InscFed", "11222333000181"}}});
  TDMCadastroEmpresas dm(programa());
  const auto json = nlohmann::ordered_json::parse(mjson::texto(*dm.retornarEmpresasDoGrupo("scqw", "G1", 10004)));
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["codigo"], 2);
  EXPECT_EQ(json[0]["inscricaoFederal"], "11222333000181");
  EXPECT_EQ(json[1]["codigo"], 9);
  EXPECT_EQ(json[1]["uf"], "RS");
}

// ---- the server's groups

TEST_F(TDMCadastroEmpresasDb, OnlyGroupsWhoseTableOpensAndIsCurrentAreListed) {
  // One folder for each way a group can drop out, next to two that stay. The version must be at
  // least 28: acima with 29 is listed, ANTIGO with 27 is not.
  grupo(2, "DPQW\\BOM", 28, {{{"Codigo", 1}}});
  grupo(2, "DPQW\\acima", 29, {{{"Codigo", 1}}});
  grupo(2, "DPQW\\.oculto", 28, {{{"Codigo", 1}}});
  std::filesystem::create_directories(local("S\\DPQW\\SEMTABELA"));
  versao("S\\DPQW\\SEMTABELA", 28);
  grupo(2, "DPQW\\ANTIGO", 27, {{{"Codigo", 1}}});
  grupo(2, "DPQW\\SEMVERSAO", 28, {{{"Codigo", 1}}});
  std::filesystem::remove(local("S\\DPQW\\SEMVERSAO") / "VERSOES.QD");
  std::filesystem::create_directories(local("S\\DPQW\\OUTROTAMANHO"));
  versao("S\\DPQW\\OUTROTAMANHO", 28);
  escrever(local("S\\DPQW\\OUTROTAMANHO") / "EMPRESAS.QD", std::string(1938, '*'));
  TDMCadastroEmpresasDireruzi dm(programa());
  // The order ignores case: by byte values BOM would come before acima, because capitals sort
  // first.
  EXPECT_EQ(dm.getGruposDoSistema("DPQW"), (std::vector<std::string>{"acima", "BOM"}));
  EXPECT_EQ(dm.getGruposDoSistema("dpqw"), (std::vector<std::string>{"acima", "BOM"}));
  const auto l = logs();
  const auto tem = [&](const std::string& linha) { return std::find(l.begin(), l.end(), linha) != l.end(); };
  EXPECT_TRUE(tem("Grupo oculto: C:\\S\\DPQW\\.oculto"));
  EXPECT_TRUE(tem("Arquivo n\u00e3o foi encontrado. C:\\S\\DPQW\\SEMTABELA\\EMPRESAS.QD"));
  EXPECT_TRUE(tem("Cadastro inv\u00e1lido. C:\\S\\DPQW\\OUTROTAMANHO\\EMPRESAS.QD")) << ::testing::PrintToString(l);
  EXPECT_TRUE(tem("verificarVersaoConversao: C:\\S\\DPQW\\ANTIGO\\VERSOES.QD - Vers\u00e3o: 27"));
  EXPECT_TRUE(tem("Vers\u00e3o inv\u00e1lida. C:\\S\\DPQW\\ANTIGO"));
  EXPECT_TRUE(tem("verificarVersaoConversao: C:\\S\\DPQW\\SEMVERSAO\\VERSOES.QD n\u00e3o existe."));
  EXPECT_TRUE(tem("Grupo:C:\\S\\DPQW\\BOM"));
  EXPECT_TRUE(tem("Encontrado: C:\\S\\DPQW\\BOM\\EMPRESAS.QD"));
  EXPECT_TRUE(dm.getGruposDoSistema("GEQW").empty());
  const auto depois = logs();
  EXPECT_NE(std::find(depois.begin(), depois.end(), "Diret\u00f3rio n\u00e3o encontrado:C:\\S\\GEQW\\"), depois.end());
}

// Three things would betray a second rebuild: company 2 turning up as closed, another loading line
// in the log, and LIMESP.QD back in the folder. The test prepares all three and expects none.
TEST_F(TDMCadastroEmpresasDb, DuringASendCycleTheDailyRebuildChangesNothing) {
  grupo(2, "DPQW\\G1", 28, {{{"Codigo", 1}, {"DataBaixa", "01012020"}}});
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15));
  TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
  dm.bufferizarCadastros();
  ASSERT_TRUE(dm.getEmpresaBaixada("DPQW", "G1", 1));
  ASSERT_TRUE(std::filesystem::exists(programa() / "LIMESP.QD"));
  std::filesystem::remove(programa() / "LIMESP.QD");
  empresa(2, "S\\DPQW\\G1", {{"Codigo", 2}, {"DataBaixa", "01012020"}});
  const auto carregamentos = [&] {
    const auto l = logs();
    return std::count(l.begin(), l.end(), "Carregando empresas baixadas do DPQW ");
  };
  const auto antes = carregamentos();
  {
    // deveIniciarEnviosWS opens the cycle, and the block keeps this object alive during the
    // rebuild. dm is not handed the object, yet its rebuild must notice the open cycle.
    TDMAgendamento agendamento(relogio);
    ASSERT_TRUE(agendamento.deveIniciarEnviosWS());
    dm.bufferizarCadastros();
  }
  EXPECT_TRUE(dm.getEmpresaBaixada("DPQW", "G1", 1));
  EXPECT_FALSE(dm.getEmpresaBaixada("DPQW", "G1", 2));
  EXPECT_EQ(carregamentos(), antes);
  EXPECT_FALSE(std::filesystem::exists(programa() / "LIMESP.QD"));
}

TEST_F(TDMCadastroEmpresasDb, ARebuildThatFailsIsPostedAndLeavesTheFoldersAsTheyWere) {
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15));
  TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
  VARIAVEISGLOBAIS::ContextoPastas guarda;
  VARIAVEISGLOBAIS::DiretorioPrincipal = "/antes/";
  sql("DROP TABLE tb_configuracao_tarefas CASCADE");
  dm.bufferizarCadastros();
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, "/antes/");
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].rfind("10002|Cadastro de Empresas|TDMCadastroEmpresas::bufferizarCadastros:Erro:", 0), 0u) << m[0];
}

// ---- the conversion report

TEST_F(TDMCadastroEmpresasDb, TheReportListsMissingAndOutdatedVersionFiles) {
  std::filesystem::create_directories(local("S\\DPQW\\SISTEMA"));
  versao("S\\DPQW\\SISTEMA", 1);  // never looked at
  std::filesystem::create_directories(local("S\\DPQW\\GRUPOLONGO"));
  versao("S\\DPQW\\GRUPOLONGO", 28);  // current: no line
  versao("S\\DPQW\\GRUPOLONGO\\7", 27);
  // The version is two bytes, low byte first: 0x1b 0x00 is 27. The length is given because the
  // text would otherwise end at the zero byte.
  escrever(local("S\\DPQW\\GRUPOLONGO\\12") / "versoes.qd", std::string("\x1b\x00", 2));
  std::filesystem::create_directories(local("S\\DPQW\\GRUPOLONGO\\3"));  // no version file
  std::filesystem::create_directories(local("S\\DPQW\\ab"));
  versao("S\\DPQW\\ab", 3);
  for (const char* s : {"ATQW", "EFQW", "SCQW"}) std::filesystem::create_directories(local(std::string("S\\") + s));
  TDMCadastroEmpresasDireruzi dm(programa());
  const auto arquivo = dm.gerarRelatorioDeConversoes();
  EXPECT_EQ(arquivo, programa() / "conversoes.txt");

  const std::string igual(43, '=');
  // N: "C:\S\DPQW\GRUPOLONGO" (20 characters) + 14.
  const auto linha = [](const std::string& p, const std::string& resto) {
    // Pads the path to 34, then adds three spaces. The 14 in N is the length of \12\versoes.qd, so
    // the path of company folder 12 fills the column exactly and gets no padding; the one for ab,
    // with 23 characters, gets 11.
    return p + std::string(34 - p.size(), ' ') + "   " + resto;
  };
  // The report is in single-byte Latin-1 text, hence \xe3 for ã. Groups are ordered without regard
  // to case, ab before GRUPOLONGO, and company folders by number, 3, 7, 12, where text order would
  // put 12 first. GRUPOLONGO itself is current and has no line.
  const std::vector<std::string> esperado = {
      "Aten\xe7\xe3o:",
      "Est\xe3o listados abaixo apenas os arquivos que est\xe3o com a vers\xe3o menor que a atual.",
      "",
      igual,
      "Sistema: ATQW - Vers\xe3o atual:4",
      igual,
      "",
      "",
      igual,
      "Sistema: DPQW - Vers\xe3o atual:28",
      igual,
      linha("C:\\S\\DPQW\\ab\\versoes.qd", "Vers\xe3o:3"),
      linha("C:\\S\\DPQW\\GRUPOLONGO\\3\\versoes.qd", "N\xe3o encontrado."),
      linha("C:\\S\\DPQW\\GRUPOLONGO\\7\\versoes.qd", "Vers\xe3o:27"),
      linha("C:\\S\\DPQW\\GRUPOLONGO\\12\\versoes.qd", "Vers\xe3o:27"),
      "",
      "",
      igual,
      "Sistema: EFQW - Vers\xe3o atual:60",
      igual,
      "",
      "",
      igual,
      "Sistema: SCQW - Vers\xe3o atual:13",
      igual,
      "",
      "",
      igual,
      "Sistema: GEQW - Vers\xe3o atual:19",
      "GEQW n\xe3o est\xe1 instalado em C:\\S\\",
      igual,
  };
  std::string bytes;
  for (const auto& l : esperado) bytes += l + "\r\n";
  EXPECT_EQ(ler(arquivo), bytes);
}

TEST_F(TDMCadastroEmpresasDb, ALongPathIsCutToTheColumn) {
  const std::string nome(40, 'G');
  std::filesystem::create_directories(local("S\\ATQW\\" + nome + "\\100"));
  std::filesystem::create_directories(local("S\\ATQW\\B"));
  TDMCadastroEmpresas dm(programa());
  dm.gerarRelatorioDeConversoes();
  const std::string texto = ler(programa() / "conversoes.txt");
  // N = 10 + 40 + 14 = 64: a company folder of three digits gives a path one
  // character longer.
  const std::string p = "C:\\S\\ATQW\\" + nome + "\\100\\versoes.qd";
  ASSERT_EQ(p.size(), 65u);
  // The cut drops the final d of the file name, and the three spaces still follow. The line breaks
  // in the search string pin the line's start and end.
  EXPECT_NE(texto.find("\r\n" + p.substr(0, 64) + "   N\xe3o encontrado.\r\n"), std::string::npos) << texto;
  // The path for B has 22 characters and is padded with 42 spaces: the longest group sets the
  // column for the short one too.
  EXPECT_NE(texto.find("\r\nC:\\S\\ATQW\\B\\versoes.qd" + std::string(64 - 22, ' ') + "   N\xe3o encontrado.\r\n"),
            std::string::npos);
}
