// The ATQW, EFQW and SCQW members of the synchronisation task over real
// record files and a real database: ATQW as source and target, EFQW and SCQW
// as targets with their histories.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/DateTime.h"
#include "platform/base/LittleEndian.h"
#include "qwvcl/util/Datas.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/tests/SincronizacaoTeste.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Textos = std::vector<std::string>;

// Dates sit in a raw record as little-endian 32-bit yyyymmdd numbers. There is no bounds check:
// the record must reach at least four bytes past the position.
uint32_t lerData(const Bytes& r, int posicao) { return plat::readLE<uint32_t>(r.data() + posicao); }
// Today in the form the history rows read back in. The day is formatted as ddmmyyyy text, the form
// the fixtures write, and DataNum turns that into the yyyymmdd number.
std::string hoje() { return std::to_string(DataNum(plat::formatDateTime("ddmmyyyy", plat::today()))); }

// The tests follow one pattern. A registry row ties the CNPJ to a company in each system, the
// empresa... helpers write the old records, and a TDados that differs from them in the fields
// under test goes through sincronizar. The files are then read back. A company has a record in its
// group's table and another in its own folder's table, so most checks look at both.
class DestinosSincronizacaoDb : public SincronizacaoTeste {
 protected:
  // The last part of a company path is the company code. It has to agree with the codes in
  // registroTodos, or the task would look in a different folder from the one the test filled.
  static constexpr const char* kGrupoAT = "S\\ATQW\\A1";
  static constexpr const char* kEmpresaAT = "S\\ATQW\\A1\\4";
  static constexpr const char* kGrupoEF = "S\\EFQW\\E1";
  static constexpr const char* kEmpresaEF = "S\\EFQW\\E1\\9";
  static constexpr const char* kGrupoSC = "S\\SCQW\\C1";
  static constexpr const char* kEmpresaSC = "S\\SCQW\\C1\\6";

  DestinosSincronizacaoDb() {
    tarefa_->setId(9);
    tarefa_->setDescricao("Sincronizar");
  }
  // The registry row of the CNPJ: ATQW A1/4, EFQW E1/9, SCQW C1/6, DPQW D1/7,
  // unless a base is given otherwise.
  void registroTodos(const std::string& baseAT = "A1", const std::string& baseEF = "E1",
                     const std::string& baseSC = "C1", const std::string& baseDP = "D1") {
    // The pairs go in the order EFQW, DPQW, SCQW, ATQW, GEQW, which is not the order of the
    // parameters. The codes stay fixed even when a base is replaced by a marker, and GEQW has none
    // here.
    registroEmpresa(kCnpj, {{{baseEF, 9}, {baseDP, 7}, {baseSC, 6}, {baseAT, 4}, {kNenhum, 0}}});
  }
  // EFQW's company 9, second of its group; its folder's table holds another
  // company's record first when asked. MUNICIP knows one municipality.
  Campos antigaEFQW(int codigo = 9) const {
    // Both companies carry the same CNPJ, so the code alone tells them apart. The initial years
    // differ on purpose: a history seeded from company 3 would be dated 20151231 instead of
    // 20101231. Dates are written as ddmmyyyy text, so 10022020 reads back as 20200210.
    return {{"Codigo", codigo},
            {"CNPJ", kCnpj},
            {"Nome", codigo == 9 ? "VELHA LTDA" : "OUTRA"},
            {"AnoInicial", codigo == 9 ? 2010 : 2015},
            {"Logradouro", "RUA"},
            {"DataInscricaoJuntaCartorio", "10022020"},
            {"InscricaoJuntaCartorio", "3520000"},
            {"TipoOrgaoRegistro", 1},
            {"CodigoIBGE", "3304557"},
            {"DataBaixa", "01022022"}};
  }
  void empresaEFQW9(bool outraPrimeiro = false) {
    // The old records point at 3304557, which is not in this table, while a change to 3550308 can
    // be resolved to state code 100 and federal code 7107.
    gravar(m().TBMunic, kGrupoEF, {{"CodIbge", "3550308"}, {"CodigoEstadual", "100"}, {"CodigoFederal", "7107"}});
    // Company 3 goes in before company 9 so that 9 is the second record of the group; the
    // histories must then carry 2 as LinkEmpresa.
    gravar(m().TBEmpresasEFQW, kGrupoEF, antigaEFQW(3));
    gravar(m().TBEmpresasEFQW, kGrupoEF, antigaEFQW());
    // With company 3 in front, code that takes the first record of the folder instead of searching
    // for code 9 gives a visibly wrong result.
    if (outraPrimeiro) gravar(m().TBEmpresasEFQW, kEmpresaEF, antigaEFQW(3));
    gravar(m().TBEmpresasEFQW, kEmpresaEF, antigaEFQW());
  }
  // SCQW's company 6, second of its group; its folder's table holds another
  // company's record first when asked.
  Campos antigaSCQW(int codigo = 6) const {
    // Start date and street differ between the two companies, so a seed row shows which record it
    // was taken from: 20100115 with Rua for company 6, 20150101 with Av for the other.
    const bool propria = codigo == 6;
    return {{"Codigo", codigo},
            {"Nome", "VELHA LTDA"},
            {"DataInicio", propria ? "15012010" : "01012015"},
            {"DataJunta", "03042015"},
            {"DataBaixa", "01022022"},
            {"InsJunta", "3520000"},
            {"TipoOrgaoRegistro", 1},
            {"Logradouro", propria ? "Rua" : "Av"},
            {"CodigoMunicipioIBGE", "3304557"}};
  }
  void empresaSCQW(bool grupo = true, bool outraPrimeiro = false) {
    // Without the group table the company has no place in a group, which is the case where the
    // histories get link 0.
    if (grupo) {
      gravar(m().TBEmpresasSCQW, kGrupoSC, antigaSCQW(3));
      gravar(m().TBEmpresasSCQW, kGrupoSC, antigaSCQW());
    }
    std::filesystem::create_directories(local(kEmpresaSC));
    if (outraPrimeiro) gravar(m().TBEmpresasSCQW, kEmpresaSC, antigaSCQW(3));
    gravar(m().TBEmpresasSCQW, kEmpresaSC, antigaSCQW());
  }
  // The record SCQW's company 6 holds, as a source would carry it.
  TDados dadosSCQW6() const {
    // These values equal what antigaSCQW stores, with 03042015 given as 20150403. Sent unchanged
    // they give no reason for a history row, so each test changes just the field whose history it
    // wants to see.
    TDados d;
    d.SistemaOrigem = SistemaCadastro::EFQW;
    d.InscricaoFederal = kCnpj;
    d.Nome = "VELHA LTDA";
    d.Logradouro = "Rua";
    d.CodigoIbge = "3304557";
    d.DataAlteracaoOrgaoRegistro = 20150403;
    d.InscricaoOrgaoRegistro = "3520000";
    d.TipoOrgaoRegistro = "1";
    return d;
  }
  // The record EFQW's company 9 holds, as a source would carry it.
  TDados dadosEFQW9() const {
    // Starts from the general record and overwrites what the stored company 9 has differently.
    // Fields that antigaEFQW does not set are emptied, so that the differences a test sees are
    // those it made itself.
    TDados d = dados();
    d.SistemaOrigem = SistemaCadastro::ATQW;
    d.Nome = "VELHA LTDA";
    d.NomeExtenso = "";
    d.NomeFantasia = "";
    d.Logradouro = "RUA";
    d.Endereco = "";
    d.Estado = "";
    d.CodigoIbge = "3304557";
    d.DataBaixa = 20220201;
    d.DataAlteracaoOrgaoRegistro = 20200210;
    d.InscricaoOrgaoRegistro = "3520000";
    d.TipoOrgaoRegistro = "1";
    return d;
  }
  // The ATQW company 4, second of its group table, and its own folder's table.
  Campos antigaATQW() const {
    // CRCInterno is not among the fields the synchronisation carries. Its value FICA must still be
    // there afterwards, which shows that the old record is edited and not replaced by a fresh one.
    return {{"Codigo", 4},         {"Cnpj", kCnpj},           {"Nome", "VELHA LTDA"},
            {"Cidade", "RIO"},     {"DataBaixa", "01022022"}, {"DataJunta", "03042015"},
            {"CRCInterno", "FICA"}};
  }
  void empresaATQW(bool pastaEmpresa = true) {
    gravar(m().TBEmpresasATQW, kGrupoAT, {{"Codigo", 2}, {"Nome", "OUTRA"}});
    gravar(m().TBEmpresasATQW, kGrupoAT, antigaATQW());
    // The folder is made even when its table is not wanted, so that the test meets an absent file
    // inside an existing folder.
    std::filesystem::create_directories(local(kEmpresaAT));
    if (pastaEmpresa) gravar(m().TBEmpresasATQW, kEmpresaAT, antigaATQW());
  }
  // The record of the synchronisation coming from DPQW.
  TDados dadosDPQW() const {
    TDados d = dados();
    d.SistemaOrigem = SistemaCadastro::DPQW;
    d.Nome = "NOVA LTDA";
    d.CodigoIbge = "3550308";
    // 9999 is in no MUNICIP table of these tests. A stored 9999 therefore means the code was
    // carried, and 7107 means it was looked up.
    d.CodigoFederal = "9999";
    // A zero here is a value to be written: it must clear the closing date 01022022 of the stored
    // record.
    d.DataBaixa = 0;
    d.DataAlteracaoOrgaoRegistro = 20200210;
    d.InscricaoOrgaoRegistro = "3520000";
    d.TipoOrgaoRegistro = "1";
    return d;
  }
  // The record of the company of the code in the table of the folder.
  Bytes registroDe(QWTable& t, const std::string& pasta, int codigo) {
    // The company code is a 16-bit little-endian number at bytes 2 and 3 of the record, and the
    // first match wins. Without a match the result is empty, so a caller that reads at fixed
    // positions has to be sure of a match first.
    for (const auto& r : registros(t, pasta))
      if (plat::readLE<uint16_t>(r.data() + 2) == codigo) return r;
    return {};
  }
};

// ---- ATQW as a target

TEST_F(DestinosSincronizacaoDb, AtqwStoresTheCarriedFederalCodeOrTheOneOfItsMunicipalityForADpqwRecord) {
  registroTodos();
  gravar(m().TBMunic, kGrupoAT, {{"CodIbge", "3550308"}, {"CodigoEstadual", "100"}, {"CodigoFederal", "7107"}});
  struct Caso {
    int origem;
    const char* ibge;
    const char* carregado;
    const char* esperado;
  };
  // The carried code differs from the table's in the cases that could confuse the two. With origin
  // 2 the carried 9999 is dropped even when the lookup finds nothing; with the other origins 1234
  // is kept although the table would give 7107.
  const Caso casos[] = {
      {2, "3550308", "9999", "7107"},  // looked up in ATQW's own MUNICIP
      {2, "3304557", "9999", ""},      // not there: empty
      {3, "3550308", "", ""},          // carried, empty included
      {4, "3550308", "1234", "1234"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.origem);
    // Only the group's EMPRESAS.QD is deleted, not the whole group folder, because the MUNICIP
    // table written before the loop has to survive into the next case.
    std::filesystem::remove(local(std::string(kGrupoAT) + "\\EMPRESAS.QD"));
    std::filesystem::remove_all(local(kEmpresaAT));
    empresaATQW();
    TDados d = dadosDPQW();
    d.SistemaOrigem = static_cast<SistemaCadastro>(c.origem);
    d.CodigoIbge = c.ibge;
    d.CodigoFederal = c.carregado;
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::ATQW, d));
    EXPECT_TRUE(tarefa_->getApresentarMensagem());
    EXPECT_EQ(d.CodigoFederal, c.esperado);  // the writers after see it
    // The same row is expected from both tables. In the group, company 4 is last because company 2
    // was written first; in its own folder it is the only record.
    for (const char* pasta : {kGrupoAT, kEmpresaAT}) {
      SCOPED_TRACE(pasta);
      EXPECT_EQ(linhas(m().TBEmpresasATQW, pasta,
                       {"Codigo", "Nome", "CodigoIBGE", "CodigoFederal", "InsJunta", "TipoOrgaoRegistro", "CRCInterno"})
                    .back(),
                std::string("4|NOVA LTDA|") + c.ibge + "|" + c.esperado + "|3520000|1|FICA");
      const Bytes r = registroDe(m().TBEmpresasATQW, pasta, 4);
      ASSERT_FALSE(r.empty());
      // Position 386 holds the closing date, stored as 20220201 before the call, and 953 the
      // register-office date, which moves from 20150403 to 20200210.
      EXPECT_EQ(lerData(r, 386), 0u);  // the closing date cleared
      EXPECT_EQ(lerData(r, 953), 20200210u);
    }
  }
  // The group's other company is untouched.
  EXPECT_EQ(linhas(m().TBEmpresasATQW, kGrupoAT, {"Codigo", "Nome"}).front(), "2|OUTRA");
}

// An absent company table is no failure: the answer is true and the group's record is still
// updated. getApresentarMensagem stays false all the same, so it does not tell whether the group
// was written.
TEST_F(DestinosSincronizacaoDb, AtqwWithoutTheCompanyFoldersTableWritesTheGroupAndReportsThePath) {
  registroTodos();
  empresaATQW(false);
  TDados d = dadosDPQW();
  d.SistemaOrigem = SistemaCadastro::EFQW;
  EXPECT_TRUE(tarefa_->sincronizar(SistemaCadastro::ATQW, d));
  EXPECT_FALSE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(textosMensagens(), Textos{"Arquivo não encontrado: C:\\S\\ATQW\\A1\\4\\EMPRESAS.QD"});
  EXPECT_EQ(linhas(m().TBEmpresasATQW, kGrupoAT, {"Nome"}).back(), "NOVA LTDA");
  // Looking for the table must not leave an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaAT) + "\\EMPRESAS.QD")));
}

// The group's table exists but lacks code 4, which is an error for ATQW: false and a log entry of
// type 10001. The company folder does hold the record, and its unchanged bytes show that the group
// is dealt with first and stops the rest.
TEST_F(DestinosSincronizacaoDb, AtqwLogsACodeMissingFromItsGroupAndStops) {
  registroTodos();
  gravar(m().TBEmpresasATQW, kGrupoAT, {{"Codigo", 2}, {"Nome", "OUTRA"}});
  gravar(m().TBEmpresasATQW, kEmpresaAT, antigaATQW());
  const auto antes = ler(local(std::string(kEmpresaAT) + "\\EMPRESAS.QD"));
  TDados d = dadosDPQW();
  EXPECT_FALSE(tarefa_->sincronizar(SistemaCadastro::ATQW, d));
  EXPECT_EQ(logsDoTipo(10001), Textos{"Empresa não foi encontrada no ATQW. Empresa: 4"});
  EXPECT_EQ(ler(local(std::string(kEmpresaAT) + "\\EMPRESAS.QD")), antes);
}

// ---- ATQW as a source

TEST_F(DestinosSincronizacaoDb, AnAtqwChangeReachesTheOtherSystemsAndAnEmptyCnpjNone) {
  empresaATQW();
  // A second company without a registration number.
  gravar(m().TBEmpresasATQW, kGrupoAT, {{"Codigo", 5}, {"Nome", "SEM CNPJ"}});
  // SCQW and EFQW get marker bases and GEQW has none, which leaves DPQW company 7 as the one real
  // target.
  registroTodos("A1", "NENHUM*RESULTADO", "NENHUM*RESULTADO");
  empresaDPQW();
  // Each line is group*code. The company without a CNPJ comes first, so the test also shows that
  // it does not keep the next line from being processed.
  escrever(local("S\\ATQW\\SISTEMA") / "CadastroEmpAlterado.txt", "A1*5\r\nA1*4\r\n");
  tarefa_->Executar();

  // The raw record comes from the group's table and the city from the company folder's, so one
  // check is made on each of DPQW's two copies.
  const auto r = registroDe(m().TBEmpresasDPQW, kGrupoDP, 7);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(linhas(m().TBEmpresasDPQW, kEmpresaDP, {"Cidade"}), Textos{"RIO"});
  EXPECT_EQ(lerData(r, 594), 20150403u);   // the register-office date
  EXPECT_EQ(lerData(r, 1216), 20220201u);  // the closing date
  // The ATQW record brings a register-office date but no seal text, hence 20150403 with an empty
  // second column.
  EXPECT_EQ(linhas(m().TBEmpRAOrgDPQW, kEmpresaDP, {"Data", "Chancela"}).back(), "20150403|");
  const auto l = logs();
  // Systems with a marker base still log a start and an end, but no "Sincronizado" line between
  // them. ATQW is absent from the list as it is the source of the change.
  const Textos esperados = {"Processando alterações do Cadastro de Empresas do ATQW.",
                            std::string("Processando, Inscrição Federal: ") + kCnpj,
                            "Iniciado sincronização do SCQW.",
                            "Finalizado sincronização do SCQW.",
                            "Iniciado sincronização do DPQW.",
                            "Sincronizado Cadastro de Empresas do DPQW.",
                            "Finalizado sincronização do DPQW.",
                            "Iniciado sincronização do EFQW.",
                            "Finalizado sincronização do EFQW.",
                            "Finalizado sincronização do GEQW."};
  auto it = l.begin();
  for (const auto& e : esperados) {
    // The search goes on from the last match, not from the beginning, so the order is checked
    // while other log lines may stand between. The expected texts all differ, so no entry can
    // satisfy two of them.
    it = std::find(it, l.end(), e);
    ASSERT_NE(it, l.end()) << "missing or out of order: " << e;
  }
  // The company without a CNPJ was read and reached no writer.
  EXPECT_EQ(std::count(l.begin(), l.end(), "Processando, Inscrição Federal: "), 1);
  // Two listed companies but one start of DPQW: the one without a CNPJ got no further than being
  // read.
  EXPECT_EQ(std::count(l.begin(), l.end(), "Iniciado sincronização do DPQW."), 1);
  EXPECT_EQ(textosMensagens(), Textos{});
}

// ---- EFQW as a target

TEST(TipoLogradouro, TheKeyTheTextBeginsWithDecidesThenTheFirstKeyAnywhere) {
  // Pairs with a common beginning check that the longer key wins: LAGOA gives 20 and not LAGO's
  // 19, VIADUTO gives 42 and not VIA's 41. NOVA RUA begins with no key, so RUA is found inside it.
  // Letter case does not count but accents do: área gives 3 and AREA falls to 0.
  const std::pair<const char*, const char*> casos[] = {
      {"RUA", "33"},      {"AV.", "0"},          {"LAGOA", "20"},      {"LAGO", "19"},
      {"VIADUTO", "42"},  {"VIA", "41"},         {"OUTROS", "99"},     {"", "0"},
      {"TRAVESSA", "36"}, {"FAVELA", "14"},      {"AVENIDA", "4"},     {"rua", "33"},
      {"NOVA RUA", "33"}, {"\u00e1rea", "3"},    {"AREA", "0"},        {"ch\u00e1cara", "6"},
      {"CHACARA", "0"},   {"n\u00facleo", "24"}, {"p\u00e1tio", "27"}, {"s\u00edtio", "35"},
      {"SITIO", "0"},
  };
  for (const auto& [texto, codigo] : casos)
    EXPECT_EQ(TTarefaSincronizacaoController::getCodigoTipoLogradouro(texto), codigo) << texto;
}

TEST_F(DestinosSincronizacaoDb, EfqwWritesTheCompanysOwnRecordAndSeedsItsNameHistoryFromTheInitialYear) {
  registroTodos();
  empresaEFQW9(true);
  // Kept as raw bytes so that the last line of the test can show that neither pass touched the
  // neighbouring record.
  const auto outraAntes = registroDe(m().TBEmpresasEFQW, kEmpresaEF, 3);
  // Two changes on the same day. The second pass must rewrite today's row, not add a third one,
  // and the seed must keep VELHA LTDA even though the stored name is NOVA LTDA by then.
  for (const char* nome : {"NOVA LTDA", "NOVISSIMA LTDA"}) {
    TDados d = dadosEFQW9();
    // The origin matters here: a DPQW record has its federal code looked up, which turns the
    // carried 9999 into 7107, in d as well as in the files.
    d.SistemaOrigem = SistemaCadastro::DPQW;
    d.Nome = nome;
    d.Logradouro = "TRAVESSA";
    d.CodigoIbge = "3550308";
    d.CodigoFederal = "9999";
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::EFQW, d));
    EXPECT_TRUE(tarefa_->getApresentarMensagem());
    EXPECT_EQ(d.CodigoFederal, "7107");
    // The link is the company's place in the group: second.
    EXPECT_EQ(linhas(m().TBEmpRANomEFQW, kEmpresaEF, {"Data", "CodigoEmpresa", "LinkEmpresa", "Nome"}),
              (Textos{"20101231|9|2|VELHA LTDA", hoje() + "|9|2|" + nome}));
  }
  // The seed is dated 31 December of the initial year 2010. Its date is at bytes 6 to 9: 6F B8 32
  // 01 read little-endian is 0x0132B86F, which is 20101231.
  const Bytes semente = registros(m().TBEmpRANomEFQW, kEmpresaEF).at(0);
  EXPECT_EQ(Bytes(semente.begin() + 6, semente.begin() + 10), (Bytes{0x6F, 0xB8, 0x32, 0x01}));
  // The address changed too: its seed and today's row.
  EXPECT_EQ(linhas(m().TBEmpRAEndEFQW, kEmpresaEF,
                   {"Data", "TipoLogradouro", "Logradouro", "CodigoIBGE", "CodigoFederal", "CodigoMunicipio"}),
            (Textos{"20101231|0|RUA|3304557||", hoje() + "|36|TRAVESSA|3550308|7107|100"}));
  // Register-office date, number and kind equal the stored ones, so that history is not even
  // created.
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaEF) + "\\EMPRAINS.QD")));
  for (const char* pasta : {kGrupoEF, kEmpresaEF}) {
    SCOPED_TRACE(pasta);
    EXPECT_EQ(
        linhas(m().TBEmpresasEFQW, pasta, {"Codigo", "Nome", "TipoLogradouro", "CodigoMunicipio", "CodigoFederal"})
            .back(),
        "9|NOVISSIMA LTDA|36|100|7107");
    const Bytes r = registroDe(m().TBEmpresasEFQW, pasta, 9);
    // The closing date is at 1301 and the register-office date at 746. Both were sent with their
    // old values and must come through the two writes intact.
    EXPECT_EQ(lerData(r, 1301), 20220201u);
    EXPECT_EQ(lerData(r, 746), 20200210u);
  }
  EXPECT_EQ(registroDe(m().TBEmpresasEFQW, kEmpresaEF, 3), outraAntes);
}

TEST_F(DestinosSincronizacaoDb, EfqwStoresTheIbgeCodeAsCarriedAndAnUnknownOnesFederalCodeEmpty) {
  registroTodos();
  struct Caso {
    int origem;
    const char* ibge;
    const char* federal;  // in the record afterwards
    const char* gravado;  // CodigoIBGE|CodigoMunicipio|CodigoFederal
  };
  // In the second case the hyphen is ignored for the lookup, which finds municipality 100, but
  // stays in the stored code. The federal code stays the carried 9999, since this origin is not
  // looked up, although the table has 7107.
  const Caso casos[] = {
      {2, "1111111", "", "1111111||"},
      {3, "355030-8", "9999", "355030-8|100|9999"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ibge);
    // The whole EFQW tree goes, histories included; otherwise the last address row could be one
    // from the case before. empresaEFQW9 writes MUNICIP again.
    std::filesystem::remove_all(local("S\\EFQW"));
    empresaEFQW9();
    TDados d = dadosEFQW9();
    d.SistemaOrigem = static_cast<SistemaCadastro>(c.origem);
    d.CodigoIbge = c.ibge;
    d.CodigoFederal = "9999";
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::EFQW, d));
    EXPECT_EQ(d.CodigoFederal, c.federal);
    for (const char* pasta : {kGrupoEF, kEmpresaEF})
      EXPECT_EQ(linhas(m().TBEmpresasEFQW, pasta, {"CodigoIBGE", "CodigoMunicipio", "CodigoFederal"}).back(), c.gravado)
          << pasta;
    EXPECT_EQ(linhas(m().TBEmpRAEndEFQW, kEmpresaEF, {"CodigoIBGE", "CodigoMunicipio", "CodigoFederal"}).back(),
              c.gravado);
  }
}

TEST_F(DestinosSincronizacaoDb, EfqwWritesTheRegisterOfficeRowOfItsDateAndNoneForTheProtocolAlone) {
  registroTodos();
  struct Caso {
    const char* nome;
    uint32_t data;
    const char* registro;
    Textos linhas;
  };
  // In the first case the date 20190101 already has a row, which is overwritten in place, so there
  // are still two rows. In the second, date, number and kind equal the stored ones; a different
  // seal and protocol are not enough to write, and CH1 and PR1 stay.
  const Caso casos[] = {
      {"a held date", 20190101, "3529999", {"20190101|3529999|1|CHN|PRN", "20200210|3520000|1|CH1|PR1"}},
      {"the protocol alone", 20200210, "3520000", {"20190101|3500000|0|CHV|PRV", "20200210|3520000|1|CH1|PR1"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(local("S\\EFQW"));
    empresaEFQW9();
    for (const auto& [data, registro, tipo, chancela, protocolo] :
         {std::tuple{"01012019", "3500000", 0, "CHV", "PRV"}, std::tuple{"10022020", "3520000", 1, "CH1", "PR1"}})
      gravar(m().TBEmpRAInscEFQW, kEmpresaEF,
             {{"CodigoEmpresa", 9},
              {"Data", data},
              {"RegistroJunta", registro},
              {"Tipo", tipo},
              {"Chancela", chancela},
              {"Protocolo", protocolo}});
    TDados d = dadosEFQW9();
    d.DataAlteracaoOrgaoRegistro = c.data;
    d.InscricaoOrgaoRegistro = c.registro;
    d.ChancelaOrgaoRegistro = "CHN";
    d.ProtocoloOrgaoRegistro = "PRN";
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::EFQW, d));
    EXPECT_EQ(linhas(m().TBEmpRAInscEFQW, kEmpresaEF, {"Data", "RegistroJunta", "Tipo", "Chancela", "Protocolo"}),
              c.linhas);
    // The company record takes the number sent even when the change is dated 20190101, earlier
    // than the newest history row.
    EXPECT_EQ(linhas(m().TBEmpresasEFQW, kEmpresaEF, {"InscricaoJuntaCartorio"}).back(), c.registro);
  }
}

// The same situation gives a log entry of type 10001 for ATQW. EFQW answers false as well, but the
// start line is all that it logs, and neither table nor the name history is touched.
TEST_F(DestinosSincronizacaoDb, EfqwSaysNothingOfACodeMissingFromItsGroup) {
  registroTodos();
  gravar(m().TBEmpresasEFQW, kGrupoEF, antigaEFQW(3));
  gravar(m().TBEmpresasEFQW, kEmpresaEF, antigaEFQW());
  const auto grupo = ler(local(std::string(kGrupoEF) + "\\EMPRESAS.QD"));
  const auto empresa = ler(local(std::string(kEmpresaEF) + "\\EMPRESAS.QD"));
  TDados d = dadosEFQW9();
  d.Nome = "NOVA LTDA";
  EXPECT_FALSE(tarefa_->sincronizar(SistemaCadastro::EFQW, d));
  EXPECT_EQ(logsDoTipo(10001), Textos{});
  EXPECT_EQ(logs(), Textos{"Iniciado sincronização do EFQW."});
  EXPECT_EQ(ler(local(std::string(kGrupoEF) + "\\EMPRESAS.QD")), grupo);
  EXPECT_EQ(ler(local(std::string(kEmpresaEF) + "\\EMPRESAS.QD")), empresa);
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaEF) + "\\EMPRANOM.QD")));
}

TEST_F(DestinosSincronizacaoDb, EfqwWithoutItsGroupTableStillWritesTheCompanyFolder) {
  empresaATQW();
  registroTodos("A1", "E1", "NENHUM*RESULTADO", "NENHUM*RESULTADO");
  empresaEFQW9();
  // Deleted after the helper has run, so that the MUNICIP table stays in the group folder and
  // EMPRESAS.QD alone is gone.
  std::filesystem::remove(local(std::string(kGrupoEF) + "\\EMPRESAS.QD"));
  escrever(local("S\\ATQW\\SISTEMA") / "CadastroEmpAlterado.txt", "A1*4");
  tarefa_->Executar();
  EXPECT_EQ(textosMensagens(), Textos{"Arquivo não encontrado: C:\\S\\EFQW\\E1\\EMPRESAS.QD"});
  const auto l = logs();
  // The absent group table is reported as a message, yet the run counts as a success, since the
  // company folder's record was written.
  EXPECT_EQ(std::count(l.begin(), l.end(), "Sincronizado Cadastro de Empresas do EFQW."), 1);
  EXPECT_EQ(linhas(m().TBEmpresasEFQW, kEmpresaEF, {"Municipio"}), Textos{"RIO"});
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kGrupoEF) + "\\EMPRESAS.QD")));
}

// ---- SCQW as a target

TEST_F(DestinosSincronizacaoDb, ScqwWithAMarkerBaseWritesNothing) {
  registroTodos("A1", "E1", "NENHUM*RESULTADO");
  TDados d = dadosSCQW6();
  // A marker instead of a base means there is no company to write to, and that is a normal
  // outcome: true, with no folder created. The end line is not expected because sincronizar itself
  // logs just the start.
  EXPECT_TRUE(tarefa_->sincronizar(SistemaCadastro::SCQW, d));
  EXPECT_EQ(logs(), Textos{"Iniciado sincronização do SCQW."});
  EXPECT_FALSE(std::filesystem::exists(local("S\\SCQW")));
}

TEST_F(DestinosSincronizacaoDb, ScqwClearsTheRegisterDateInBothRecordsAndDatesItsRowToday) {
  registroTodos();
  empresaSCQW();
  const Bytes outra = registroDe(m().TBEmpresasSCQW, kGrupoSC, 3);
  TDados d = dadosSCQW6();
  // A zero date has two effects: the stored date 20150403 is cleared in both records, and the
  // history row, which needs a date of its own, gets today's.
  d.DataAlteracaoOrgaoRegistro = 0;
  d.DataBaixa = 20231231;
  ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::SCQW, d));
  EXPECT_TRUE(tarefa_->getApresentarMensagem());
  for (const char* pasta : {kGrupoSC, kEmpresaSC}) {
    SCOPED_TRACE(pasta);
    const Bytes r = registroDe(m().TBEmpresasSCQW, pasta, 6);
    ASSERT_FALSE(r.empty());
    // Position 399 is the register-office date and 2226 the closing date.
    EXPECT_EQ(lerData(r, 399), 0u);
    EXPECT_EQ(lerData(r, 2226), 20231231u);
  }
  EXPECT_EQ(registroDe(m().TBEmpresasSCQW, kGrupoSC, 3), outra);
  // The stored date 20150403 dates the seed with the old values. It is read before the record is
  // cleared, or it would be lost. Both rows link to 2, the company's place in the group.
  EXPECT_EQ(linhas(m().TBEmpRAOrgSCQW, kEmpresaSC, {"Data", "CodigoEmpresa", "LinkEmpresa", "Inscricao", "Tipo"}),
            (Textos{"20150403|6|2|3520000|1", hoje() + "|6|2|3520000|1"}));
  // Names and address unchanged: their histories are not even opened.
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaSC) + "\\EMPRANOM.QD")));
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaSC) + "\\EMPRAEND.QD")));
}

TEST_F(DestinosSincronizacaoDb, ScqwWithoutItsGroupTableWritesTheCompanyFolderWithLinkZero) {
  registroTodos();
  empresaSCQW(false);
  TDados d = dadosSCQW6();
  d.Nome = "NOVA LTDA";
  ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::SCQW, d));
  EXPECT_TRUE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(textosMensagens(), Textos{"Arquivo não encontrado: C:\\S\\SCQW\\C1\\EMPRESAS.QD"});
  // Link 0 stands for a company whose place in the group cannot be found. The seed is dated with
  // the start date 15012010 of the company folder's own record.
  EXPECT_EQ(linhas(m().TBEmpRANomSCQW, kEmpresaSC, {"Data", "LinkEmpresa", "Nome"}),
            (Textos{"20100115|0|VELHA LTDA", hoje() + "|0|NOVA LTDA"}));
  EXPECT_EQ(linhas(m().TBEmpresasSCQW, kEmpresaSC, {"Nome"}), Textos{"NOVA LTDA"});
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kGrupoSC) + "\\EMPRESAS.QD")));
}

TEST_F(DestinosSincronizacaoDb, ScqwAddressTestIgnoresOneHyphenButNotLetterCaseAndReadsTheCompanysOwnRecord) {
  registroTodos();
  struct Caso {
    const char* ibge;
    const char* logradouro;
    Textos linhas;
  };
  // 330455-7 equals the stored 3304557 once the hyphen is left out, so there is no history row.
  // RUA against Rua is a change, and gives a seed and a row of today.
  const Caso casos[] = {
      {"330455-7", "Rua", {}},
      {"3304557", "RUA", {"20100115|Rua|3304557", hoje() + "|RUA|3304557"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.logradouro);
    std::filesystem::remove_all(local("S\\SCQW"));
    // Another company's record first: the test and the seed read company 6's.
    empresaSCQW(true, true);
    TDados d = dadosSCQW6();
    d.CodigoIbge = c.ibge;
    d.Logradouro = c.logradouro;
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::SCQW, d));
    EXPECT_EQ(linhas(m().TBEmpRAEndSCQW, kEmpresaSC, {"Data", "Logradouro", "CodigoMunicipioIBGE"}), c.linhas);
    // The record is written in both cases, so the hyphenated code is stored even when no history
    // row was due. Company 3 keeps Av.
    EXPECT_EQ(linhas(m().TBEmpresasSCQW, kEmpresaSC, {"Codigo", "Logradouro", "CodigoMunicipioIBGE"}),
              (Textos{"3|Av|3304557", std::string("6|") + c.logradouro + "|" + c.ibge}));
  }
}

TEST_F(DestinosSincronizacaoDb, ACompanyFolderWithoutTheCompanysRecordFailsBeforeAnyHistory) {
  registroTodos();
  struct Caso {
    const char* sistema;
    const char* pasta;
    SistemaCadastro destino;
  };
  const Caso casos[] = {
      {"EFQW", kEmpresaEF, SistemaCadastro::EFQW},
      {"SCQW", kEmpresaSC, SistemaCadastro::SCQW},
  };
  // The helpers give both groups a valid record, so the failure can come only from the company
  // folders, whose tables are replaced below.
  empresaEFQW9();
  empresaSCQW();
  // Only another company's record in each company folder.
  std::filesystem::remove(local(std::string(kEmpresaEF) + "\\EMPRESAS.QD"));
  gravar(m().TBEmpresasEFQW, kEmpresaEF, antigaEFQW(3));
  std::filesystem::remove(local(std::string(kEmpresaSC) + "\\EMPRESAS.QD"));
  gravar(m().TBEmpresasSCQW, kEmpresaSC, antigaSCQW(3));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sistema);
    const auto antes = ler(local(std::string(c.pasta) + "\\EMPRESAS.QD"));
    TDados d = dadosSCQW6();
    // Name, street and register-office date all differ from the stored ones, so each history would
    // be due a row if the company's record were found.
    d.Nome = "NOVA LTDA";
    d.Logradouro = "AVENIDA";
    d.DataAlteracaoOrgaoRegistro = 0;
    EXPECT_FALSE(tarefa_->sincronizar(c.destino, d));
    EXPECT_FALSE(tarefa_->getApresentarMensagem());
    EXPECT_EQ(ler(local(std::string(c.pasta) + "\\EMPRESAS.QD")), antes);
    // One list serves both systems, whose register-office histories have different names: EMPRAINS
    // for EFQW and EMPRAORG for SCQW.
    for (const char* historico : {"EMPRANOM.QD", "EMPRAEND.QD", "EMPRAINS.QD", "EMPRAORG.QD"})
      EXPECT_FALSE(std::filesystem::exists(local(std::string(c.pasta) + "\\" + historico))) << historico;
  }
}

}  // namespace
