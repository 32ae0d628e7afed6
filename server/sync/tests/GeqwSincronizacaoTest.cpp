// GEQW's client registry in the synchronisation task, over real record files
// and a real database: as a target (the client of the CNPJ and its three
// client histories) and as a source (the change list's group*code|inscription).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "qwvcl/util/Datas.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/tests/SincronizacaoTeste.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Textos = std::vector<std::string>;

// Gives a yyyymmdd number as text, which is how the history rows show their dates.
std::string hoje() { return std::to_string(DataNum(plat::formatDateTime("ddmmyyyy", plat::today()))); }

// Unlike the company records of the other systems, the clients are kept in the company folder's
// table alone, and the histories there are shared by all clients of that folder. The client number
// links them: Identificador 12 in the client table is CodigoLink 12 in the three histories.
class GeqwSincronizacaoDb : public SincronizacaoTeste {
 protected:
  static constexpr const char* kGrupoGE = "S\\GEQW\\ESCRIT01";
  static constexpr const char* kEmpresaGE = "S\\GEQW\\ESCRIT01\\3";
  static constexpr const char* kOutroCnpj = "44.555.666/0001-99";

  GeqwSincronizacaoDb() {
    tarefa_->setId(9);
    tarefa_->setDescricao("Sincronizar");
  }
  // A client of the company folder as GEQW holds it: number 12 unless given.
  Campos antigoCliente(const std::string& cnpj = kCnpj, const std::string& numero = "12") const {
    // FAX is not carried by the synchronisation and must survive a write. Sincronizar 1 makes the
    // client take part, and there is no opening date, so the seeds of its name and address fall
    // back to 20000101.
    return {{"Identificador", numero},
            {"InscFederal", cnpj},
            {"Nome", "VELHA LTDA"},
            {"NomeExtenso", "VELHA LIMITADA"},
            {"NomeFantasia", "VELHA"},
            {"Endereco", "RUA VELHA"},
            {"Municipio", "RIO"},
            {"Estado", "RJ"},
            {"DataEncerramento", "01022022"},
            {"MotivoEncerramento", "FECHOU"},
            {"DataJunta", "03042015"},
            {"InsJunta", "3520000"},
            {"TipoOrgaoRegistro", 0},
            {"Sincronizar", 1},
            {"FAX", "2122223333"}};
  }
  void cliente(const Campos& extras = {}, const std::string& cnpj = kCnpj, const std::string& numero = "12",
               const std::string& pasta = kEmpresaGE) {
    Campos c = antigoCliente(cnpj, numero);
    // The extras come after the standard fields, so a field named in both ends with the value of
    // the extra one. The tests use this to switch Sincronizar off or change the name.
    for (auto& e : extras) c.push_back(e);
    gravar(m().TBClientesGEQW, pasta, c);
  }
  // The registry row of the CNPJ: GEQW, DPQW and EFQW as given, markers in
  // SCQW and ATQW.
  void registroGE(const std::string& base = "ESCRIT01", int codigo = 3, const std::string& cnpj = kCnpj,
                  const std::string& baseDP = "NENHUM*RESULTADO", int codigoDP = 0,
                  const std::string& baseEF = "NENHUM*RESULTADO", int codigoEF = 0) {
    // GEQW is the last of the five pairs. With the defaults the others are markers, which leaves
    // GEQW as the only system with a real company.
    registroEmpresa(cnpj, {{{baseEF, codigoEF}, {baseDP, codigoDP}, {kNenhum, 0}, {kNenhum, 0}, {base, codigo}}});
  }
  // The record the stored client 12 holds, as a source would carry it.
  TDados dadosCliente(const std::string& cnpj = kCnpj) const {
    // Equal to antigoCliente field by field, with the dates as numbers, so that an unchanged copy
    // causes no history row. The dates of a name or address change are not set; such a change is
    // then dated today.
    TDados d;
    d.SistemaOrigem = SistemaCadastro::EFQW;
    d.InscricaoFederal = cnpj;
    d.Nome = "VELHA LTDA";
    d.NomeExtenso = "VELHA LIMITADA";
    d.NomeFantasia = "VELHA";
    d.Endereco = "RUA VELHA";
    d.Cidade = "RIO";
    d.Estado = "RJ";
    d.DataBaixa = 20220201;
    d.MotivoBaixa = "FECHOU";
    d.DataAlteracaoOrgaoRegistro = 20150403;
    d.InscricaoOrgaoRegistro = "3520000";
    d.TipoOrgaoRegistro = "0";
    return d;
  }
  // The whole file as bytes. Comparing it before and after shows a change in any client or field,
  // more than a check of chosen columns would.
  std::string arquivo(const std::string& nome) const { return ler(local(std::string(kEmpresaGE) + "\\" + nome)); }
  bool existe(const std::string& nome) const {
    return std::filesystem::exists(local(std::string(kEmpresaGE) + "\\" + nome));
  }
  Textos clientes(const std::vector<std::string>& campos) { return linhas(m().TBClientesGEQW, kEmpresaGE, campos); }
  // The link is among the columns because rows of several clients share the file, and the tests
  // must see whose row was written as well as where it stands.
  Textos nomes() { return linhas(m().TBAltrContrSocNome, kEmpresaGE, {"Data", "CodigoLink", "Nome", "Observacoes"}); }
  Textos enderecos() { return linhas(m().TBEnderecosCtrSoc, kEmpresaGE, {"Data", "CodigoLink", "Endereco", "UF"}); }
  Textos orgaos() {
    return linhas(m().TBAltOrgRegGEQW, kEmpresaGE, {"Data", "CodigoLink", "Inscricao", "Tipo", "Chancela"});
  }
  void listaGEQW(const std::string& texto) { escrever(local("S\\GEQW\\SISTEMA") / "CadastroEmpAlterado.txt", texto); }
  // Whether the texts appear in the log in this order.
  void emOrdem(const Textos& esperados) {
    // Each search starts at the last match, so other entries may stand between. A failed ASSERT
    // here leaves this helper only; the calling test goes on with its next line.
    const auto l = logs();
    auto it = l.begin();
    for (const auto& e : esperados) {
      it = std::find(it, l.end(), e);
      ASSERT_NE(it, l.end()) << "missing or out of order: " << e;
    }
  }
  long contar(const std::string& linha) {
    const auto l = logs();
    return std::count(l.begin(), l.end(), linha);
  }
};

// ---- GEQW as a target

TEST_F(GeqwSincronizacaoDb, TheClientTakesTheMappedFieldsAndItsDatesStraightIntoTheRecord) {
  QWTable& t = m().TBClientesGEQW;
  t.getTamanhoRegistro();
  // The checks further down read the dates at the literal positions 887 and 1214. If the table's
  // layout moves, these two lines fail first and name the field.
  EXPECT_EQ(t.CamposDef[t.CodCampoTabela("DataEncerramento")].Offset, 887);
  EXPECT_EQ(t.CamposDef[t.CodCampoTabela("DataJunta")].Offset, 1214);
  registroGE();
  cliente();
  TDados d = dadosCliente();
  d.Nome = "NOVA LTDA";
  d.Telefone = "1133334444";
  d.Email = "a@b.c";
  d.Cep = "01001000";
  d.CodigoIbge = "3550308";
  d.DataBaixa = 0;
  d.DataAlteracaoOrgaoRegistro = 20200210;
  // An empty kind is stored as 0 and also shows as 0 in the history row.
  d.TipoOrgaoRegistro = "";
  d.ChancelaOrgaoRegistro = "CH1";
  ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
  EXPECT_TRUE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(clientes({"Identificador", "InscFederal", "Nome", "Telefone", "eMail", "CEP", "CodigoIBGE",
                      "TipoOrgaoRegistro", "Sincronizar", "FAX"}),
            Textos{std::string("12|") + kCnpj + "|NOVA LTDA|1133334444|a@b.c|01001000|3550308|0|1|2122223333"});
  const Bytes r = registros(t, kEmpresaGE).front();
  EXPECT_EQ(plat::readLE<uint32_t>(r.data() + 887), 0u);  // DataBaixa 0 clears the closing date
  EXPECT_EQ(plat::readLE<uint32_t>(r.data() + 1214), 20200210u);
  // The register-office row of its date, after the seed of the old values.
  EXPECT_EQ(orgaos(), (Textos{"20150403|12|3520000|0|", "20200210|12|3520000|0|CH1"}));
  EXPECT_EQ(textosMensagens(), Textos{});
}

TEST_F(GeqwSincronizacaoDb, AnEmptyRegisterOfficeKindIsOptionZeroAndNoChangeAgainstIt) {
  registroGE();
  struct Caso {
    const char* tipo;
    Textos linhas;
  };
  // With kind 2 the seed and the change fall on the same date, since the change carries the stored
  // 20150403. The second write therefore goes into the seed's row, and one row with the new kind
  // is left instead of two.
  const Caso casos[] = {
      {"", {}},
      {"0", {}},
      {"nada", {}},  // no number: 0
      // The seed is dated at the registration date, which is the change's.
      {"2", {"20150403|12|3520000|2|"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    std::filesystem::remove_all(local(kEmpresaGE));
    cliente();
    TDados d = dadosCliente();
    d.TipoOrgaoRegistro = c.tipo;
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
    EXPECT_EQ(orgaos(), c.linhas);
    // Name and address are equal to the stored ones, so their history files are not created at
    // all.
    EXPECT_FALSE(existe("ALTCSNOM.QD"));
    EXPECT_FALSE(existe("ENDCSC.QD"));
  }
}

TEST_F(GeqwSincronizacaoDb, AMarkerBaseTouchesNoFileAndLeavesTheMainFolderAtTheMarker) {
  cliente();
  registroGE("MAIS*DE*1*RESULTADO", 0);
  const auto antes = arquivo("CLI.QD");
  // The guard is held for the whole test because the call below leaves the main folder changed.
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  TDados d = dadosCliente();
  d.Nome = "OUTRO NOME";
  EXPECT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
  EXPECT_FALSE(tarefa_->getApresentarMensagem());
  // The main folder is set from the base before the marker stops the work, so it ends up naming a
  // folder that does not exist and is not created.
  EXPECT_EQ(tarefa_->getPastaPrincipal(), "C:\\S\\GEQW\\MAIS*DE*1*RESULTADO\\");
  EXPECT_EQ(arquivo("CLI.QD"), antes);
  EXPECT_FALSE(std::filesystem::exists(local("S\\GEQW\\MAIS*DE*1*RESULTADO")));
  EXPECT_EQ(textosMensagens(), Textos{});
}

// The folder exists but CLI.QD does not. This gives one message and the answer true with the flag
// down, and the attempt to open the table leaves no file behind.
TEST_F(GeqwSincronizacaoDb, ACompanyFolderWithoutTheClientTableIsReportedOnce) {
  registroGE();
  std::filesystem::create_directories(local(kEmpresaGE));
  TDados d = dadosCliente();
  d.Nome = "OUTRO NOME";
  EXPECT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
  EXPECT_FALSE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(textosMensagens(), Textos{"Arquivo não encontrado: C:\\S\\GEQW\\ESCRIT01\\3\\CLI.QD"});
  EXPECT_TRUE(std::filesystem::is_empty(local(kEmpresaGE)));
}

TEST_F(GeqwSincronizacaoDb, NoSuchClientOrOneThatTakesNoPartAnswersTrueQuietly) {
  // Two clients: one that takes no part, one of letters in another case.
  cliente({{"Sincronizar", 0}}, kOutroCnpj, "5");
  cliente({}, "cei-ab1", "6");
  struct Caso {
    const char* cnpj;
    bool escreve;
  };
  // The inscription is compared as whole text. Without its punctuation the CNPJ finds nobody, and
  // quotes, operators or an asterisk have no special meaning. The last case differs from the
  // stored cei-ab1 in letter case only and is the one that writes.
  const Caso casos[] = {
      {"00.000.000/0000-00", false}, {kOutroCnpj, false},                                  // Sincronizar off
      {"44555666000199", false},                                                           // texts compared as stored
      {"x' OU Nome>'", false},       {"*", false},        {"", false}, {"CEI-AB1", true},  // letter case does not count
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cnpj);
    // The cases share one database, so the row of the case before is cleared first and the
    // registry holds just the CNPJ being tried.
    sql("DELETE FROM tb_sincronizacao RETURNING 1");
    registroGE("ESCRIT01", 3, c.cnpj);
    const auto antes = arquivo("CLI.QD");
    TDados d = dadosCliente(c.cnpj);
    d.Nome = "OUTRO NOME";
    EXPECT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
    EXPECT_EQ(tarefa_->getApresentarMensagem(), c.escreve);
    // Works in both directions: the file must change for the writing case and stay identical byte
    // by byte for the others.
    EXPECT_EQ(arquivo("CLI.QD") != antes, c.escreve);
    if (!c.escreve) {
      EXPECT_FALSE(existe("ALTCSNOM.QD"));
    }
  }
  // After all the cases client 5, which takes no part, has its old name, and client 6 has the new
  // one.
  EXPECT_EQ(clientes({"Identificador", "Nome"}), (Textos{"5|VELHA LTDA", "6|OUTRO NOME"}));
  EXPECT_EQ(textosMensagens(), Textos{});
}

TEST_F(GeqwSincronizacaoDb, AFirstNameChangeSeedsAtTheTurnOfTheCenturyAndTodaysRowIsTheClientsOwn) {
  registroGE();
  cliente();
  // Another client of the company already has a row of today.
  cliente({}, kOutroCnpj, "5");
  // A row of today already exists, but for client 5. A search by date alone would overwrite it; it
  // must keep its name and its note.
  gravar(m().TBAltrContrSocNome, kEmpresaGE,
         {{"CodigoLink", 5}, {"Data", DataStr(std::stoi(hoje()))}, {"Nome", "DO CINCO"}, {"Observacoes", "NOTA"}});
  for (const char* nome : {"NOVA LTDA", "NOVISSIMA LTDA"}) {
    SCOPED_TRACE(nome);
    TDados d = dadosCliente();
    d.Nome = nome;
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
    // The seed is dated 20000101 although the client has a registration date, 20150403: that date
    // serves the register-office history, not the names. The second pass rewrites today's row of
    // client 12, so there are still three rows.
    EXPECT_EQ(nomes(), (Textos{hoje() + "|5|DO CINCO|NOTA", "20000101|12|VELHA LTDA|", hoje() + "|12|" + nome + "|"}));
    EXPECT_EQ(clientes({"Identificador", "Nome"}), (Textos{std::string("12|") + nome, "5|VELHA LTDA"}));
  }
  EXPECT_FALSE(existe("ENDCSC.QD"));
  EXPECT_FALSE(existe("ALTORGR.QD"));
}

TEST_F(GeqwSincronizacaoDb, SeedsTakeTheOpeningDateAndTheRegisterOfficeItsOwnDateFirst) {
  registroGE();
  struct Caso {
    const char* abertura;
    const char* junta;
    const char* nome;
    const char* endereco;
    const char* orgao;
  };
  // Name and address seeds take the opening date or else 20000101. The register-office seed tries
  // its own date first, then the opening date, then 20000101, so the second case gives 20100115 in
  // all three.
  const Caso casos[] = {
      {"15012010", "03042015", "20100115", "20100115", "20150403"},
      {"15012010", "", "20100115", "20100115", "20100115"},
      {"", "", "20000101", "20000101", "20000101"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.abertura + std::string("/") + c.junta);
    std::filesystem::remove_all(local(kEmpresaGE));
    Campos extras;
    if (*c.abertura) extras.push_back({"DataAbertura", std::string(c.abertura)});
    // DataJunta is passed in each case because the standard client already has 03042015; leaving
    // it out would not make it empty, so 0 is written over it.
    extras.push_back({"DataJunta", *c.junta ? QWVariant(std::string(c.junta)) : QWVariant(0)});
    cliente(extras);
    TDados d = dadosCliente();
    d.Nome = "NOVA LTDA";
    d.Endereco = "RUA NOVA";
    // Three different dates, so that each history shows it took the one meant for it.
    d.DataAlteracaoNome = 20240301;
    d.DataAlteracaoEndereco = 20240302;
    d.DataAlteracaoOrgaoRegistro = 20240303;
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
    EXPECT_EQ(nomes(), (Textos{std::string(c.nome) + "|12|VELHA LTDA|", "20240301|12|NOVA LTDA|"}));
    EXPECT_EQ(enderecos(), (Textos{std::string(c.endereco) + "|12|RUA VELHA|RJ", "20240302|12|RUA NOVA|RJ"}));
    EXPECT_EQ(orgaos(), (Textos{std::string(c.orgao) + "|12|3520000|0|", "20240303|12|3520000|0|"}));
  }
}

TEST_F(GeqwSincronizacaoDb, TwoClientsChangedOnOneDayEachGetTheirOwnRowAndARewrittenRowLosesItsNote) {
  registroGE();
  registroGE("ESCRIT01", 3, kOutroCnpj);
  cliente();
  cliente({}, kOutroCnpj, "5");
  // Client 12 already has a name row at the date of the change. It is rewritten in place and its
  // note is emptied. With a history in existence no seed is added, whereas client 5, without one,
  // gets its 20000101 row first.
  gravar(m().TBAltrContrSocNome, kEmpresaGE,
         {{"CodigoLink", 12}, {"Data", "01032024"}, {"Nome", "ANTIGA"}, {"Observacoes", "NOTA"}});
  for (const std::string cnpj : {kCnpj, kOutroCnpj}) {
    TDados d = dadosCliente(cnpj);
    d.Nome = "NOVA " + cnpj;
    d.Endereco = "RUA " + cnpj;
    d.DataAlteracaoNome = 20240301;
    d.DataAlteracaoEndereco = 20240301;
    ASSERT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
  }
  EXPECT_EQ(nomes(), (Textos{"20240301|12|NOVA " + std::string(kCnpj) + "|", "20000101|5|VELHA LTDA|",
                             "20240301|5|NOVA " + std::string(kOutroCnpj) + "|"}));
  // Neither client had an address history, so both are seeded. The equal dates do not mix the
  // clients up, because a row is found by link and date together.
  EXPECT_EQ(enderecos(), (Textos{"20000101|12|RUA VELHA|RJ", "20240301|12|RUA " + std::string(kCnpj) + "|RJ",
                                 "20000101|5|RUA VELHA|RJ", "20240301|5|RUA " + std::string(kOutroCnpj) + "|RJ"}));
}

TEST_F(GeqwSincronizacaoDb, ARegisterOfficeRowThatCannotBePostedFailsAndKeepsTheRowsBeforeIt) {
  registroGE();
  cliente();
  gravar(m().TBAltOrgRegGEQW, kEmpresaGE, {{"CodigoLink", 12}, {"Data", "03042015"}, {"Inscricao", "3520000"}});
  // Makes the post of a register-office row fail the way a record held by another user would.
  tarefa_->getModulo().TBAltOrgRegGEQW.BeforePost = [](QWDataSource*) {
    throw plat::Exception("QWErroFinal: registro em uso");
  };
  const auto antes = arquivo("CLI.QD");
  TDados d = dadosCliente();
  d.Nome = "NOVA LTDA";
  d.Endereco = "RUA NOVA";
  // The different number is what makes a register-office row necessary. The date is still
  // 20150403, so it is the existing row that would be rewritten.
  d.InscricaoOrgaoRegistro = "9990000";
  d.DataAlteracaoNome = 20240301;
  d.DataAlteracaoEndereco = 20240301;
  // The steps run in the order name, address, register office, client record. An error in the
  // third gives false and leaves the first two written, with nothing undone, and the client record
  // is not reached.
  EXPECT_FALSE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
  EXPECT_FALSE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(nomes(), (Textos{"20000101|12|VELHA LTDA|", "20240301|12|NOVA LTDA|"}));
  EXPECT_EQ(enderecos(), (Textos{"20000101|12|RUA VELHA|RJ", "20240301|12|RUA NOVA|RJ"}));
  EXPECT_EQ(orgaos(), Textos{"20150403|12|3520000|0|"});
  EXPECT_EQ(arquivo("CLI.QD"), antes);
}

TEST_F(GeqwSincronizacaoDb, AClientGoneBeforeItsRecordIsWrittenKeepsTheHistoriesAndAnswersTrue) {
  registroGE();
  cliente();
  // Once the address row of the change is posted (after the seed's), a
  // desktop user gives the client another inscription.
  int posts = 0;
  // The first post is the seed and the second the row of the change. Acting on the second puts the
  // outside edit after the address history and before the client record is written.
  tarefa_->getModulo().TBEnderecosCtrSoc.AfterPost = [this, &posts](QWDataSource*) {
    if (++posts != 2) return;
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    // The folder is pointed at the company for the edit, under a guard of its own, since the
    // synchronisation is still running around this callback.
    VARIAVEISGLOBAIS::DiretorioPrincipal = local(kEmpresaGE).string() + "/";
    QWDataSource ds("DSDesktop");
    ds.SetTabela(&m().TBClientesGEQW);
    ds.SetDiretorioTipo(tdsPrincipal);
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.First();
    ds.Edit();
    ds.SV("InscFederal", std::string(kOutroCnpj));
    ds.Post();
    ds.Close();
  };
  TDados d = dadosCliente();
  d.Nome = "NOVA LTDA";
  d.Endereco = "RUA NOVA";
  d.DataAlteracaoNome = 20240301;
  d.DataAlteracaoEndereco = 20240301;
  EXPECT_TRUE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
  // Confirms that the edit took place, and once: fewer posts would make the checks below
  // meaningless.
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(nomes(), (Textos{"20000101|12|VELHA LTDA|", "20240301|12|NOVA LTDA|"}));
  EXPECT_EQ(enderecos(), (Textos{"20000101|12|RUA VELHA|RJ", "20240301|12|RUA NOVA|RJ"}));
  // The old name beside the new inscription shows that the client is looked up again by CNPJ
  // before the write. It is no longer found, so the record is left alone and the answer is still
  // true.
  EXPECT_EQ(clientes({"InscFederal", "Nome"}), Textos{std::string(kOutroCnpj) + "|VELHA LTDA"});
  EXPECT_EQ(textosMensagens(), Textos{});
}

TEST_F(GeqwSincronizacaoDb, AClientNumberNoHistoryRowCanHoldFailsBeforeAnyRow) {
  registroGE();
  // History links are 16-bit numbers: 70000 is above 65535, -1 below zero and 12A no number at
  // all. The number is checked before any history is opened, as a cut-off value could point at
  // another client's rows.
  for (const char* numero : {"70000", "-1", "12A"}) {
    SCOPED_TRACE(numero);
    std::filesystem::remove_all(local(kEmpresaGE));
    cliente({}, kCnpj, numero);
    const auto antes = arquivo("CLI.QD");
    TDados d = dadosCliente();
    d.Nome = "NOVA LTDA";
    d.InscricaoOrgaoRegistro = "9990000";
    EXPECT_FALSE(tarefa_->sincronizar(SistemaCadastro::GEQW, d));
    EXPECT_FALSE(existe("ALTCSNOM.QD"));
    EXPECT_FALSE(existe("ALTORGR.QD"));
    EXPECT_EQ(arquivo("CLI.QD"), antes);
  }
}

TEST_F(GeqwSincronizacaoDb, AnEfqwChangeReachesTheClientAndQuietAnswersLogOnlyTheEnd) {
  empresaEFQW();
  registroGE("ESCRIT01", 3, kCnpj, "NENHUM*RESULTADO", 0, "G1", 15);
  // First with a client that takes no part, then with one that does. Both passes log start and
  // end; "Sincronizado" appears only in the second, which is why its count can be compared with
  // the loop value itself.
  for (const int sincronizar : {0, 1}) {
    SCOPED_TRACE(sincronizar);
    sql("DELETE FROM tb_log RETURNING 1");
    std::filesystem::remove_all(local(kEmpresaGE));
    cliente({{"Sincronizar", sincronizar}});
    // The list is written anew for each pass because a run uses it up.
    listaEFQW("G1*15");
    tarefa_->Executar();
    EXPECT_EQ(contar("Iniciado sincronização do GEQW."), 1);
    EXPECT_EQ(contar("Finalizado sincronização do GEQW."), 1);
    EXPECT_EQ(contar("Sincronizado Cadastro de Clientes do GEQW."), sincronizar);
    EXPECT_EQ(clientes({"Nome"}), Textos{sincronizar ? "NOVA LTDA" : "VELHA LTDA"});
    EXPECT_EQ(textosMensagens(), Textos{});
  }
}

// ---- GEQW as a source

TEST_F(GeqwSincronizacaoDb, AClientLineIsReadOnceAndWrittenIntoTheOtherSystemsInOrder) {
  empresaDPQW();
  cliente({{"Nome", "CLIENTE NOVO"}});
  gravar(m().TBAltOrgRegGEQW, kEmpresaGE,
         {{"CodigoLink", 12}, {"Data", "03042015"}, {"Inscricao", "3520000"}, {"Chancela", "CH9"}});
  // A newer row, but of client 13. If the history were read without regard to the link, its seal
  // would reach DPQW instead of CH9.
  gravar(m().TBAltOrgRegGEQW, kEmpresaGE, {{"CodigoLink", 13}, {"Data", "01012020"}, {"Chancela", "DO 13"}});
  registroGE("ESCRIT01", 3, kCnpj, "D1", 7);
  // The second line differs from the first only in the letter case of the group and must count as
  // the same client.
  listaGEQW(std::string("ESCRIT01*3|") + kCnpj + "\r\nescrit01*3|" + kCnpj + "\r\n");
  tarefa_->Executar();

  emOrdem({"Verificando alterações no Cadastro de Clientes do GEQW.",
           "Processando alterações do Cadastro de Clientes do GEQW.",
           std::string("Processando, Inscrição Federal: ") + kCnpj, "Iniciado sincronização do SCQW.",
           "Finalizado sincronização do SCQW.", "Iniciado sincronização do DPQW.",
           "Sincronizado Cadastro de Empresas do DPQW.", "Finalizado sincronização do DPQW.",
           "Iniciado sincronização do EFQW.", "Finalizado sincronização do EFQW.", "Iniciado sincronização do ATQW.",
           "Finalizado sincronização do ATQW."});
  // The two lines are one; the client is never written back into GEQW.
  EXPECT_EQ(contar(std::string("Processando, Inscrição Federal: ") + kCnpj), 1);
  EXPECT_EQ(contar("Iniciado sincronização do DPQW."), 1);
  EXPECT_EQ(contar("Iniciado sincronização do GEQW."), 0);
  EXPECT_EQ(textosMensagens(), Textos{});
  // The client's fields and its own register-office history reached DPQW.
  EXPECT_EQ(linhas(m().TBEmpresasDPQW, kEmpresaDP, {"Nome", "Cidade", "MotivoBaixa"}),
            Textos{"CLIENTE NOVO|RIO|FECHOU"});
  // The date comes from the client record, the seal from the client's own history row.
  EXPECT_EQ(linhas(m().TBEmpRAOrgDPQW, kEmpresaDP, {"Data", "Chancela"}).back(), "20150403|CH9");
  // The list is gone after the run, and no renamed copy of it is left.
  EXPECT_TRUE(std::filesystem::is_empty(local("S\\GEQW\\SISTEMA")));
}

TEST_F(GeqwSincronizacaoDb, LinesNamingNoClientAreReportedAndOnesThatTakeNoPartSkippedSilently) {
  cliente();
  // A company folder whose name is no number, with a client that takes no
  // part and one that does.
  const std::string pastaABC = std::string(kGrupoGE) + "\\ABC";
  // Two clients in a folder that is no company number: client 5 with Sincronizar off is passed
  // over in silence, while client 6, which would take part, is reported as not found.
  cliente({{"Sincronizar", 0}}, kOutroCnpj, "5", pastaABC);
  cliente({}, "77.888.999/0001-00", "6", pastaABC);
  // The first line has no bar, so the whole of it is reported as the client. The others try text
  // with quotes, an asterisk, an unknown CNPJ, the non-numeric folder and a group made of dots.
  listaGEQW(std::string("ESCRIT01*3\r\n") + "ESCRIT01*3|x' OU Nome>'\r\n" + "ESCRIT01*3|*\r\n" +
            "ESCRIT01*3|00.000.000/0000-00\r\n" + "ESCRIT01*ABC|" + kOutroCnpj + "\r\n" +
            "ESCRIT01*ABC|77.888.999/0001-00\r\n" + "..*3|" + kCnpj + "\r\n");
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  // A value the task would not set by itself, so the check after the run shows that Executar puts
  // the main folder back.
  VARIAVEISGLOBAIS::DiretorioPrincipal = "/antes/";
  tarefa_->Executar();
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, "/antes/");
  // The messages come in the sorted order of the lines, not in that of the list: the group of dots
  // was last and is reported first. The folder named is the group's, without the company part.
  const Textos erros = {
      std::string("Cliente não foi encontrada. Cliente ") + kCnpj + " Diretório: C:\\S\\GEQW\\..\\",
      "Cliente não foi encontrada. Cliente ESCRIT01*3 Diretório: C:\\S\\GEQW\\ESCRIT01\\",
      "Cliente não foi encontrada. Cliente * Diretório: C:\\S\\GEQW\\ESCRIT01\\",
      "Cliente não foi encontrada. Cliente 00.000.000/0000-00 Diretório: C:\\S\\GEQW\\ESCRIT01\\",
      "Cliente não foi encontrada. Cliente x' OU Nome>' Diretório: C:\\S\\GEQW\\ESCRIT01\\",
      "Cliente não foi encontrada. Cliente 77.888.999/0001-00 Diretório: C:\\S\\GEQW\\ESCRIT01\\",
  };
  EXPECT_EQ(logsDoTipo(10001), erros);
  EXPECT_EQ(textosMensagens(), erros);
  // Nothing was read far enough to be logged, the silent line included.
  EXPECT_EQ(contar(std::string("Processando, Inscrição Federal: ") + kOutroCnpj), 0);
  const auto l = logs();
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("Processando, "); }), 0);
  EXPECT_FALSE(std::filesystem::exists(local("S\\GEQW\\SISTEMA\\CadastroEmpAlterado_VORN.txt")));
}

// The client is read and logged, but no system logs a start, not even one with a marker base. The
// DPQW table stays identical although company 7 exists there.
TEST_F(GeqwSincronizacaoDb, AClientThatTheRegistryLeavesOutIsReadAndWrittenNowhere) {
  empresaDPQW();
  cliente({{"Nome", "CLIENTE NOVO"}});
  registro("D1", 7, false);
  const auto antes = ler(local(std::string(kGrupoDP) + "\\EMPRESAS.QD"));
  listaGEQW(std::string("ESCRIT01*3|") + kCnpj);
  tarefa_->Executar();
  EXPECT_EQ(contar(std::string("Processando, Inscrição Federal: ") + kCnpj), 1);
  const auto l = logs();
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("Iniciado "); }), 0);
  EXPECT_EQ(ler(local(std::string(kGrupoDP) + "\\EMPRESAS.QD")), antes);
}

TEST_F(GeqwSincronizacaoDb, TheClientHistoryReadersAnswerTheClientsOwnNewestEntries) {
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  std::filesystem::create_directories(local(kEmpresaGE));
  // The history readers are called directly here, so the test sets the folder they read from, with
  // the closing slash.
  VARIAVEISGLOBAIS::DiretorioSecundario = local(kEmpresaGE).string() + "/";
  // Without history files: nothing, and no file is made.
  EXPECT_EQ(tarefa_->lerDataAlteracaoNome(SistemaCadastro::GEQW, "12"), 0u);
  EXPECT_EQ(tarefa_->lerDataAlteracaoEndereco(SistemaCadastro::GEQW, "12"), 0u);
  EXPECT_EQ(tarefa_->lerChancelaOrgaoRegistro(SistemaCadastro::GEQW, "12"), "");
  EXPECT_EQ(tarefa_->lerProtocoloOrgaoRegistro(SistemaCadastro::GEQW, "12"), "");
  EXPECT_TRUE(std::filesystem::is_empty(local(kEmpresaGE)));
  // 70000 would wrap to 4464 in a 16-bit link.
  for (const int link : {13, 4464}) {
    gravar(m().TBAltrContrSocNome, kEmpresaGE, {{"CodigoLink", link}, {"Data", "01012020"}});
    gravar(m().TBEnderecosCtrSoc, kEmpresaGE, {{"CodigoLink", link}, {"Data", "01012020"}});
    gravar(m().TBAltOrgRegGEQW, kEmpresaGE,
           {{"CodigoLink", link}, {"Data", "01012020"}, {"Chancela", "CH"}, {"Protocolo", "PR"}});
  }
  for (const char* cliente : {"12", "70000", "abc"}) {
    SCOPED_TRACE(cliente);
    EXPECT_EQ(tarefa_->lerDataAlteracaoNome(SistemaCadastro::GEQW, cliente), 0u);
    EXPECT_EQ(tarefa_->lerDataAlteracaoEndereco(SistemaCadastro::GEQW, cliente), 0u);
    EXPECT_EQ(tarefa_->lerChancelaOrgaoRegistro(SistemaCadastro::GEQW, cliente), "");
    EXPECT_EQ(tarefa_->lerProtocoloOrgaoRegistro(SistemaCadastro::GEQW, cliente), "");
  }
  // The counter-check: client 13's rows can be read, so the empty answers above come from the link
  // and not from unreadable files.
  EXPECT_EQ(tarefa_->lerDataAlteracaoNome(SistemaCadastro::GEQW, "13"), 20200101u);
  EXPECT_EQ(tarefa_->lerProtocoloOrgaoRegistro(SistemaCadastro::GEQW, "13"), "PR");
}

}  // namespace
