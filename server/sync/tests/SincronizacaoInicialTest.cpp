// The initial synchronisation: the run over tb_sincronizacao (which values
// win, which rows it skips, what it leaves in the change lists), the
// per-company form (getCampos, propagarSincInicialPorEmpresa) and the removal
// of a company's lines from the change lists; then the same through the
// remote methods on loopback.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/ini/TextLines.h"
#include "server/core/tests/ServidorRestTeste.h"
#include "server/sync/MetodosSincronizacao.h"
#include "server/sync/tests/SincronizacaoTeste.h"

namespace {

using Json = nlohmann::ordered_json;
using Textos = std::vector<std::string>;

// The company tree every test here starts from: the one CNPJ in the five
// systems (EFQW G1/15, DPQW D1/7, SCQW C1/4, ATQW A1/2, GEQW E1/3 as client
// 12), each with its own name and no trade name.
template <class Base>
class ArvoreCincoSistemas : public Base {
 protected:
  // GEQW's clients lie in a company's folder, so this path goes down to company 3, where the other
  // systems are read at their group folder.
  static constexpr const char* kEmpresaGE = "S\\GEQW\\E1\\3";
  using Base::gravar;
  using Base::kCnpj;
  using Base::kGrupoDP;
  using Base::m;

  // Blank trade names are part of the set-up: a run has to fill them from the name, which
  // fantasias() then shows. Names differ from system to system so that the winner can be told from
  // the result.
  void cincoSistemas() {
    this->empresaEFQWCompleta({{"Fantasia", ""}});
    auto dp = this->antigaDPQW();
    dp.push_back({"Fantasia", ""});
    gravar(m().TBEmpresasDPQW, kGrupoDP, dp);
    // DPQW and ATQW hold the company twice, in the group's table and in the company folder's copy,
    // and both start with the same values.
    gravar(m().TBEmpresasDPQW, std::string(kGrupoDP) + "\\7", dp);
    this->empresaSCQW({{"NomeFantasia", ""}});
    const typename Base::Campos at = {{"Codigo", 2}, {"Cnpj", kCnpj}, {"Nome", "AT LTDA"}, {"DataBaixa", "05052024"}};
    gravar(m().TBEmpresasATQW, "S\\ATQW\\A1", at);
    gravar(m().TBEmpresasATQW, "S\\ATQW\\A1\\2", at);
    // The client's Identificador 12 appears only in this record; the registry row names GEQW by
    // company folder 3, and the client is tied to the company by its CNPJ.
    gravar(m().TBClientesGEQW, kEmpresaGE,
           {{"Identificador", "12"}, {"InscFederal", kCnpj}, {"Nome", "CLIENTE"}, {"Sincronizar", 1}});
  }
  // The pairs are group and company code in the order EFQW, DPQW, SCQW, ATQW, GEQW. With both
  // marks false, the default here, the row is one that the initial run still has to write.
  void registroCinco(bool sincronizar = false, bool inicial = false, const std::string& cnpj = kCnpj) {
    this->registroEmpresa(cnpj, {{{"G1", 15}, {"D1", 7}, {"C1", 4}, {"A1", 2}, {"E1", 3}}}, sincronizar, inicial);
  }
  // The trade name each system holds after a run, in the order EFQW, DPQW,
  // SCQW, ATQW, GEQW.
  Textos fantasias() {
    // Rows are appended as they are found, with no entry for an empty table, so comparing with
    // five equal texts also fails when a system has lost its record or gained a second one.
    Textos r;
    for (auto [tabela, pasta, campo] : {std::tuple{&m().TBEmpresasEFQW, "S\\EFQW\\G1", "Fantasia"},
                                        std::tuple{&m().TBEmpresasDPQW, kGrupoDP, "Fantasia"},
                                        std::tuple{&m().TBEmpresasSCQW, "S\\SCQW\\C1", "NomeFantasia"},
                                        std::tuple{&m().TBEmpresasATQW, "S\\ATQW\\A1", "NomeFantasia"},
                                        std::tuple{&m().TBClientesGEQW, kEmpresaGE, "NomeFantasia"}})
      for (const auto& f : this->linhas(*tabela, pasta, {campo})) r.push_back(f);
    return r;
  }
  // Takes the first row of the group's table, or an empty text when there is none, so a lost
  // record shows as a wrong name instead of an access past the end.
  std::string nomeEFQW() {
    const auto n = this->linhas(m().TBEmpresasEFQW, "S\\EFQW\\G1", {"Nome"});
    return n.empty() ? "" : n[0];
  }
  // sincronizar|sincronizacaoinicial of the CNPJ's row.
  std::string marcas(const std::string& cnpj = kCnpj) {
    // Both marks come back as one text, such as "true|false", so a single comparison checks the
    // pair. A CNPJ without a row gives an empty text, which differs from any pair of marks.
    const auto r = this->sql("SELECT sincronizar::text || '|' || sincronizacaoinicial::text FROM tb_sincronizacao "
                             "WHERE cnpj = $1",
                             {cnpj});
    return r.empty() ? "" : r[0][0].asString();
  }
  // The path is returned whether or not the file exists; a list whose last line is removed is
  // deleted, so callers also use it to check absence.
  std::filesystem::path lista(const std::string& sigla) {
    return this->local("S\\" + sigla + "\\SISTEMA") / "CadastroEmpAlterado.txt";
  }
  // Counts the start messages, one per system written. One company gives 5 and not 4, because the
  // initial run also writes into the system whose values won.
  int iniciados() {
    const auto l = this->logs();
    return static_cast<int>(std::count_if(
        l.begin(), l.end(), [](const std::string& t) { return t.rfind("Iniciado sincronização do ", 0) == 0; }));
  }
};

class SincronizacaoInicialDb : public ArvoreCincoSistemas<SincronizacaoTeste> {
 protected:
  SincronizacaoInicialDb() {
    tarefa_->setId(9);
    tarefa_->setDescricao("Sincronizar");
  }
  // Needed between the cases of a loop: a finished run leaves its row marked, and a marked row is
  // skipped, so the next case would write nothing. Clearing the log keeps iniciados() and the
  // first and last messages to the present case. The new task lacks the id and description set in
  // the constructor.
  void recomecar() {
    std::filesystem::remove_all(local("S"));
    sql("DELETE FROM tb_log RETURNING 1");
    sql("DELETE FROM tb_sincronizacao RETURNING 1");
    tarefa_ = std::make_unique<TTarefaSincronizacaoController>();
  }
};

// Builds UTF-16 little-endian with its byte order mark: "G1" becomes FF FE 47 00 31 00. The zero
// high byte is right for ASCII only. The braces in std::string{c, '\0'} matter, since with
// parentheses c would be taken as a repeat count.
std::string utf16(const std::string& ascii) {
  std::string r = "\xFF\xFE";
  for (char c : ascii) r += std::string{c, '\0'};
  return r;
}

// Only "DPQW" and "SCQW" in capitals change the winner. With ATQW, GEQW or the lower-case "dpqw"
// as base the name is EFQW's "NOVA LTDA", even though ATQW holds a name of its own.
TEST_F(SincronizacaoInicialDb, TheBaseSystemDecidesWhichValuesWinAndTheNameFillsTheTradeName) {
  const struct {
    const char* base;
    const char* nome;  // the name every system holds afterwards
  } casos[] = {{"EFQW", "NOVA LTDA"}, {"DPQW", "VELHA LTDA"}, {"SCQW", "CONTABIL LTDA"},
               {"ATQW", "NOVA LTDA"}, {"GEQW", "NOVA LTDA"},  {"dpqw", "NOVA LTDA"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.base);
    recomecar();
    cincoSistemas();
    registroCinco();

    EXPECT_TRUE(tarefa_->iniciarSincronizacaoInicial(c.base));

    EXPECT_EQ(nomeEFQW(), c.nome);
    // Parentheses make five copies of the name. The trade names all started blank, so each system
    // must have taken the winning name for its own.
    EXPECT_EQ(fantasias(), Textos(5, c.nome));
    EXPECT_EQ(marcas(), "true|true");
    EXPECT_EQ(textosMensagens(), Textos{});
    EXPECT_EQ(iniciados(), 5);
    const auto l = logs();
    // front() and back() on an empty log would be undefined, so the case stops here if the run
    // logged too little.
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l.front(), "Processo de Sincronização Inicial, iniciado.");
    EXPECT_EQ(l.back(), "Processo de Sincronização Inicial, concluído.");
  }
}

// A row is written when both marks are false and at least one system other than GEQW names a real
// group. ATQW alone is enough: it gives 5 starts although the other three are markers.
TEST_F(SincronizacaoInicialDb, RowsAlreadyMarkedOrWithoutAnOriginAreNotWritten) {
  const struct {
    const char* nome;
    bool sincronizar, inicial;
    std::array<const char*, 4> bases;  // EFQW, DPQW, SCQW, ATQW; GEQW is always E1
    int iniciados;
    const char* marcas;
  } casos[] = {
      {"to synchronise", false, false, {"G1", "D1", "C1", "A1"}, 5, "true|true"},
      {"sincronizar set", true, false, {"G1", "D1", "C1", "A1"}, 0, "true|false"},
      {"initial run done", false, true, {"G1", "D1", "C1", "A1"}, 0, "false|true"},
      {"only GEQW", false, false, {kNenhum, kNenhum, "MAIS*DE*1*RESULTADO", kNenhum}, 0, "false|false"},
      {"only ATQW besides GEQW", false, false, {kNenhum, kNenhum, kNenhum, "A1"}, 5, "true|true"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    recomecar();
    cincoSistemas();
    // The codes stay 15, 7, 4 and 2 even beside a marker, so it is the group text, not a zero
    // code, that rules a system out as origin.
    registroEmpresa(kCnpj, {{{c.bases[0], 15}, {c.bases[1], 7}, {c.bases[2], 4}, {c.bases[3], 2}, {"E1", 3}}},
                    c.sincronizar, c.inicial);
    const auto antes = ler(local("S\\EFQW\\G1") / "EMPRESAS.QD");

    EXPECT_TRUE(tarefa_->iniciarSincronizacaoInicial("EFQW"));

    EXPECT_EQ(iniciados(), c.iniciados);
    EXPECT_EQ(marcas(), c.marcas);
    // A skipped row must leave the EFQW file the same byte for byte, which also catches a rewrite
    // with equal field values.
    if (c.iniciados == 0) {
      EXPECT_EQ(ler(local("S\\EFQW\\G1") / "EMPRESAS.QD"), antes);
    }
    const auto l = logs();
    // This message is logged for skipped rows too, so it says that the row was visited and not
    // that anything was written.
    EXPECT_NE(std::find(l.begin(), l.end(), std::string("Processando empresa ") + kCnpj), l.end());
  }
}

TEST_F(SincronizacaoInicialDb, TheRunRemovesOnlyTheLinesOfTheCompaniesItWrote) {
  cincoSistemas();
  registroCinco();
  // A second company, already under the scheduled task: its lines stay.
  registroEmpresa("99", {{{"G1", 16}, {"D1", 9}, {"C1", 9}, {kNenhum, 0}, {"E1", 3}}}, true);
  // Company 16's line stays because its row is skipped, and "g1*15" stays because the match is by
  // case. The list is rewritten in the encoding it was read in, here UTF-16.
  escrever(lista("EFQW"), utf16("G1*16\r\nG1*15\r\ng1*15\r\n"));
  escrever(lista("DPQW"), "D1*7\r\n");
  // The byte C1 is not valid UTF-8 before "GUA" and has to survive the rewrite unchanged, while
  // the bare line feeds come back as CR LF.
  escrever(lista("SCQW"), "C1*9\nC1*4\n\xC1GUA*1\n");
  escrever(lista("ATQW"), "A1*2");
  // Both lines name the same GEQW company, so the CNPJ after the bar decides: the line of 99 stays
  // and the written company's goes.
  escrever(lista("GEQW"), "E1*3|99\r\nE1*3|" + std::string(kCnpj) + "\r\n");

  EXPECT_TRUE(tarefa_->iniciarSincronizacaoInicial("EFQW"));

  EXPECT_EQ(marcas(), "true|true");
  EXPECT_EQ(ler(lista("EFQW")), utf16("G1*16\r\ng1*15\r\n"));
  EXPECT_FALSE(std::filesystem::exists(lista("DPQW")));
  EXPECT_EQ(ler(lista("SCQW")), "C1*9\r\n\xC1GUA*1\r\n");
  EXPECT_FALSE(std::filesystem::exists(lista("ATQW")));
  EXPECT_EQ(ler(lista("GEQW")), "E1*3|99\r\n");
}

TEST_F(SincronizacaoInicialDb, AnErrorEndsTheRunWhichStillAnswersTrue) {
  cincoSistemas();
  registroCinco();
  // Unmarked and with an EFQW origin, this company would be processed if the run went on after the
  // first one's failure.
  registroEmpresa("99", {{{"G1", 16}, {kNenhum, 0}, {kNenhum, 0}, {kNenhum, 0}, {kNenhum, 0}}}, false);
  escrever(lista("DPQW"), "D1*7\r\n");
  // The database refuses the marks: the first company is written, then the
  // run ends there.
  sql("CREATE FUNCTION recusar() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'marca recusada'; END $$ "
      "LANGUAGE plpgsql");
  // The trigger fires on UPDATE, so the rows inserted above are unaffected and the failure comes
  // when the marks are set. By then the five systems have been started, but the change lists have
  // not been trimmed, so DPQW's line is still there afterwards.
  sql("CREATE TRIGGER recusar BEFORE UPDATE ON tb_sincronizacao FOR EACH ROW EXECUTE FUNCTION recusar()");

  EXPECT_TRUE(tarefa_->iniciarSincronizacaoInicial("EFQW"));

  EXPECT_EQ(iniciados(), 5);
  // The exception ends in the log, once, and not with the caller. As the answer is true either
  // way, the missing "concluído" message is what tells a broken run from a finished one.
  const auto erros = logsDoTipo(10001);
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_NE(erros[0].find("marca recusada"), std::string::npos) << erros[0];
  const auto l = logs();
  EXPECT_EQ(std::count(l.begin(), l.end(), "Processando empresa 99"), 0);
  EXPECT_EQ(std::count(l.begin(), l.end(), "Processo de Sincronização Inicial, concluído."), 0);
  EXPECT_EQ(ler(lista("DPQW")), "D1*7\r\n");
}

// ---- the per-company form

TEST_F(SincronizacaoInicialDb, GetCamposAnswersTheCompanyAsOneSystemHoldsIt) {
  cincoSistemas();
  // The first company has a marker for SCQW and the second is known to SCQW alone. Asking for
  // "ATQW" or "efqw" then gives what SCQW holds: nothing for the first, C1/4 for "77".
  registroEmpresa(kCnpj, {{{"G1", 15}, {"D1", 7}, {"MAIS*DE*1*RESULTADO", 0}, {"A1", 2}, {"E1", 3}}});
  registroEmpresa("77", {{{kNenhum, 0}, {kNenhum, 0}, {"C1", 4}, {kNenhum, 0}, {kNenhum, 0}}});
  const struct {
    const char* sigla;
    const char* cnpj;
    const char* esperado;  // sistema|grupo|codigoEmpresa|nome|codigoIbge|dataBaixa, or "" for []
  } casos[] = {
      {"EFQW", kCnpj, "EFQW|G1|15|NOVA LTDA|3550308|20231231"},
      {"DPQW", kCnpj, "DPQW|D1|7|VELHA LTDA|3304557|0"},
      {"SCQW", kCnpj, ""},
      {"ATQW", kCnpj, ""},
      {"ATQW", "77", "SCQW|C1|4|CONTABIL LTDA|3304557|0"},
      {"efqw", "77", "SCQW|C1|4|CONTABIL LTDA|3304557|0"},
      {"EFQW", "77", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.sigla) + " " + c.cnpj);
    const auto r = tarefa_->getCampos(c.sigla, c.cnpj);
    ASSERT_TRUE(r->is_array());
    // An empty expected text stands for an empty array; the loop must go on here, as there is no
    // first record to read.
    if (!*c.esperado) {
      EXPECT_TRUE(r->empty()) << r->dump();
      continue;
    }
    ASSERT_EQ(r->size(), 1u);
    const Json& o = (*r)[0];
    // The typed get calls check the JSON types as well: codigoEmpresa has to be a text and
    // dataBaixa a number, or the library throws.
    EXPECT_EQ(o["sistema"].get<std::string>() + "|" + o["grupo"].get<std::string>() + "|" +
                  o["codigoEmpresa"].get<std::string>() + "|" + o["nome"].get<std::string>() + "|" +
                  o["codigoIbge"].get<std::string>() + "|" + std::to_string(o["dataBaixa"].get<int>()),
              c.esperado);
  }
}

// The closing date is a Json so that callers can pass the number 0, a text of digits or a text
// that is no number.
Json escolha(const std::string& cnpj, const Json& dataBaixa = 0) {
  Json e = {{"inscricaoFederal", cnpj},
            {"inscricaoEstadual", "IE"},
            {"inscricaoMunicipal", "IM"},
            {"nome", "ESCOLHIDA LTDA"},
            {"nomeExtenso", ""},
            {"nomeFantasia", ""},
            {"logradouro", "RUA"},
            {"endereco", "NOVA"},
            {"numero", "1"},
            {"complemento", ""},
            {"bairro", "B"},
            {"cep", "01001000"},
            {"codigoIbge", "3550308"},
            {"codigoFederal", "7107"},
            {"cidade", "SAO PAULO"},
            {"estado", "SP"},
            {"telefone", ""},
            {"email", ""},
            {"web", ""},
            {"dataBaixa", dataBaixa},
            {"motivoBaixa", ""},
            {"dataAlteracaoOrgaoRegistro", "20200210"},
            {"tipoOrgaoRegistro", "1"},
            {"inscricaoOrgaoRegistro", "35"},
            {"chancelaOrgaoRegistro", ""},
            {"protocoloOrgaoRegistro", ""}};
  // The per-company form takes an array, so the one record is wrapped explicitly.
  return Json::array({e});
}

TEST_F(SincronizacaoInicialDb, PropagarWritesTheChosenValuesIntoTheFiveSystems) {
  cincoSistemas();
  registroCinco();
  escrever(lista("DPQW"), "D1*8\r\nD1*7\r\n");
  // The date is given as text and still arrives in ATQW as 20240101. The blank nomeFantasia is
  // filled from nome, as in the full run.
  tarefa_->propagarSincInicialPorEmpresa(escolha(kCnpj, "20240101"));
  EXPECT_EQ(nomeEFQW(), "ESCOLHIDA LTDA");
  EXPECT_EQ(fantasias(), Textos(5, "ESCOLHIDA LTDA"));
  EXPECT_EQ(linhas(m().TBEmpresasATQW, "S\\ATQW\\A1", {"DataBaixa"}), Textos{"20240101"});
  EXPECT_EQ(marcas(), "true|true");
  EXPECT_EQ(ler(lista("DPQW")), "D1*8\r\n");
  EXPECT_EQ(logs().back(), "Processo de Sincronização Inicial, concluído.");
}

TEST_F(SincronizacaoInicialDb, PropagarWithoutAnOriginOrWithABadValueWritesNothing) {
  cincoSistemas();
  // With GEQW as the only system named there is no origin, so even well-formed values are dropped
  // without an error.
  registroEmpresa(kCnpj, {{{kNenhum, 0}, {kNenhum, 0}, {kNenhum, 0}, {kNenhum, 0}, {"E1", 3}}});
  escrever(lista("GEQW"), "E1*3|" + std::string(kCnpj) + "\r\n");
  const auto antes = ler(local(kEmpresaGE) / "CLI.QD");
  const struct {
    const char* nome;
    Json dados;
    bool falha;
  } casos[] = {
      {"no origin", escolha(kCnpj), false},
      {"date no integer", escolha(kCnpj, "x"), true},
      {"key missing", Json::array({Json::object({{"inscricaoFederal", kCnpj}})}), true},
      {"empty array", Json::array(), true},
  };
  // The cases share one tree without a reset, which works because none of them may write. The
  // three faulty inputs throw although the company has no origin either, so a missing origin does
  // not hide a bad value.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Unlike the full run, which logs its error and answers true, this form lets the exception
    // reach the caller.
    if (c.falha)
      EXPECT_ANY_THROW(tarefa_->propagarSincInicialPorEmpresa(c.dados));
    else
      tarefa_->propagarSincInicialPorEmpresa(c.dados);
    EXPECT_EQ(iniciados(), 0);
    // A completed propagation would leave "true|true".
    EXPECT_EQ(marcas(), "true|false");
    EXPECT_EQ(ler(local(kEmpresaGE) / "CLI.QD"), antes);
    EXPECT_TRUE(std::filesystem::exists(lista("GEQW")));
  }
  const auto l = logs();
  EXPECT_EQ(std::count(l.begin(), l.end(), "Processo de Sincronização Inicial, concluído."), 0);
}

// ---- the change lists

TEST_F(SincronizacaoInicialDb, RemoverLinhasRewritesEachListWithoutTheCompanysLine) {
  // No company files are made: the registry row alone supplies the group and code from which a
  // line such as "G1*15" is formed.
  registroCinco();
  const std::string ge = "E1*3|" + std::string(kCnpj);
  // Matching is on the whole line: "d1*7" and "D1*7 " with its trailing space stay, and both
  // copies of the GEQW line go, but not "E1*3" without a CNPJ. A bare CR ends a line as well, and
  // a byte order mark is kept. The SCQW literals are split after the mark because the "C" that
  // follows would otherwise be read as part of the hex escape.
  const struct {
    const char* sigla;
    std::string antes;
    std::string depois;  // empty: the list is deleted
  } casos[] = {
      {"EFQW", "G1*15\r\n", ""},
      {"DPQW", utf16("D1*1\r\nD1*7\r\nd1*7\r\nD1*7 \r\nD1*3\r\n"), utf16("D1*1\r\nd1*7\r\nD1*7 \r\nD1*3\r\n")},
      {"SCQW",
       "\xEF\xBB\xBF"
       "C1*4\nC\xC3\x81*4\n",
       "\xEF\xBB\xBF"
       "C\xC3\x81*4\r\n"},
      {"ATQW", "A\xC7*2\rA1*2\r", "A\xC7*2\r\n"},
      {"GEQW", "E1*3\r\n" + ge + "\r\n" + ge + "\r\n", "E1*3\r\n"},
  };
  for (const auto& c : casos) escrever(lista(c.sigla), c.antes);
  tarefa_->removerLinhasAlteracoes(kCnpj);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sigla);
    if (c.depois.empty())
      EXPECT_FALSE(std::filesystem::exists(lista(c.sigla)));
    else
      EXPECT_EQ(ler(lista(c.sigla)), c.depois);
  }

  // The lists are written afresh because the removal above deleted one and shortened the others;
  // this call deletes all five whatever lines they hold.
  for (const auto& c : casos) escrever(lista(c.sigla), c.antes);
  tarefa_->excluirArquivosAlteracoes();
  for (const auto& c : casos) EXPECT_FALSE(std::filesystem::exists(lista(c.sigla))) << c.sigla;
}

// ---- the remote methods

class MetodosSincronizacaoInicialDb : public ArvoreCincoSistemas<rest_teste::ServidorRestSobre<SincronizacaoTeste>> {
 protected:
  void registrarMetodosAdicionais(plat::datasnap::Registry& registro) override {
    registrarMetodosSincronizacao(registro);
  }
  // The base's SetUp has to come first, as the tree and the client build on what it prepares. A
  // failed login is fatal here, and googletest then skips the test body. The row starts with both
  // marks false, which the refusal tests expect to find again.
  void SetUp() override {
    ArvoreCincoSistemas::SetUp();
    cincoSistemas();
    registroCinco();
    c_ = std::make_unique<rest_teste::ClienteSessao>(porta_);
    ASSERT_TRUE(c_->entrar("admin2", "s3nha"));
  }
  // A status other than 200 fails the expectation and gives a null Json, so the caller's own
  // checks fail without the error body being read as a result.
  Json chamar(const char* metodo, const Json& argumento) {
    const auto r = c_->post("TTarefaMetodos", metodo, argumento.dump());
    EXPECT_EQ(r.status, 200) << metodo << ": " << r.body;
    return r.status == 200 ? rest_teste::ClienteSessao::resultado(r) : Json();
  }
  std::unique_ptr<rest_teste::ClienteSessao> c_;
};

TEST_F(MetodosSincronizacaoInicialDb, GetCamposAnswersOneRecordOfTwentyNineKeys) {
  const Json r = chamar("getCampos", {{"sigla", "EFQW"}, {"cnpj", kCnpj}});
  ASSERT_TRUE(r.is_array());
  ASSERT_EQ(r.size(), 1u);
  // Json is the ordered kind, so items() follows the order of the answer and the comparison fixes
  // the order of the keys as well as their names; "numero" comes before "endereco", for example.
  Textos chaves;
  for (const auto& [chave, valor] : r[0].items()) chaves.push_back(chave);
  EXPECT_EQ(chaves, (Textos{"sistema",
                            "grupo",
                            "codigoEmpresa",
                            "inscricaoFederal",
                            "inscricaoEstadual",
                            "inscricaoMunicipal",
                            "nome",
                            "nomeExtenso",
                            "nomeFantasia",
                            "logradouro",
                            "numero",
                            "endereco",
                            "complemento",
                            "bairro",
                            "cep",
                            "codigoIbge",
                            "codigoFederal",
                            "cidade",
                            "estado",
                            "telefone",
                            "email",
                            "web",
                            "dataBaixa",
                            "motivoBaixa",
                            "dataAlteracaoOrgaoRegistro",
                            "inscricaoOrgaoRegistro",
                            "tipoOrgaoRegistro",
                            "chancelaOrgaoRegistro",
                            "protocoloOrgaoRegistro"}));
  EXPECT_EQ(r[0]["nome"], "NOVA LTDA");
  EXPECT_EQ(r[0]["chancelaOrgaoRegistro"], "CH1");
  EXPECT_EQ(r[0]["dataBaixa"], 20231231);
}

TEST_F(MetodosSincronizacaoInicialDb, PropagarWithADateThatIsNoNumberAnswersTheErrorAndWritesNothing) {
  const auto antes = ler(local("S\\EFQW\\G1") / "EMPRESAS.QD");
  // The failure travels as a normal answer with status 200 and an "erro" text that quotes the bad
  // value, since chamar() would already have failed on another status.
  const Json r = chamar("propagarSincInicialPorEmpresa", escolha(kCnpj, "x"));
  ASSERT_TRUE(r.contains("erro")) << r.dump();
  EXPECT_NE(r["erro"].get<std::string>().find("'x'"), std::string::npos) << r.dump();
  EXPECT_EQ(ler(local("S\\EFQW\\G1") / "EMPRESAS.QD"), antes);
  EXPECT_EQ(marcas(), "false|false");
  // The same row then accepts a valid record, so the failed call has left nothing behind that
  // blocks it. Success answers an empty object.
  EXPECT_EQ(chamar("propagarSincInicialPorEmpresa", escolha(kCnpj)), Json::object());
  EXPECT_EQ(nomeEFQW(), "ESCOLHIDA LTDA");
}

TEST_F(MetodosSincronizacaoInicialDb, ProcessarSincronizacaoInicialAnswersTrueOnceTheRunHasWritten) {
  // The call returns after the run has ended, so the marks and files can be checked at once
  // without waiting.
  EXPECT_EQ(chamar("processarSincronizacaoInicial", {{"sigla", "DPQW"}}), true);
  EXPECT_EQ(marcas(), "true|true");
  EXPECT_EQ(nomeEFQW(), "VELHA LTDA");
  EXPECT_EQ(fantasias(), Textos(5, "VELHA LTDA"));
}

TEST_F(MetodosSincronizacaoInicialDb, AUserWithoutTheGrantWritesNoCompanyFile) {
  rest_teste::ClienteSessao geral(porta_);
  ASSERT_TRUE(geral.entrar("geral", "vinco"));
  // Taken before the calls, because the refusals must leave both the field values and the raw EFQW
  // file as they were.
  const auto fantasiasAntes = fantasias();
  const auto efqwAntes = ler(local("S\\EFQW\\G1") / "EMPRESAS.QD");
  auto r = geral.post("TTarefaMetodos", "propagarSincInicialPorEmpresa", escolha(kCnpj).dump());
  EXPECT_EQ(r.body, R"({"result":[{"erro":"Usu\u00e1rio sem permiss\u00e3o para esta opera\u00e7\u00e3o."}]})");
  r = geral.post("TTarefaMetodos", "processarSincronizacaoInicial", Json{{"sigla", "DPQW"}}.dump());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Usu\u00e1rio sem permiss\u00e3o para esta opera\u00e7\u00e3o."})");
  EXPECT_EQ(ler(local("S\\EFQW\\G1") / "EMPRESAS.QD"), efqwAntes);
  EXPECT_EQ(fantasias(), fantasiasAntes);
  EXPECT_EQ(nomeEFQW(), "NOVA LTDA");
  EXPECT_EQ(marcas(), "false|false");
}

TEST_F(MetodosSincronizacaoInicialDb, NothingWithoutALogin) {
  rest_teste::ClienteSessao anonimo(porta_);
  // No entrar() is called on this client, so all three methods must answer 500, including
  // getCampos, which only reads.
  for (const auto& [metodo, corpo] : {std::pair{"processarSincronizacaoInicial", Json{{"sigla", "DPQW"}}},
                                      std::pair{"getCampos", Json{{"sigla", "EFQW"}, {"cnpj", kCnpj}}},
                                      std::pair{"propagarSincInicialPorEmpresa", escolha(kCnpj)}})
    EXPECT_EQ(anonimo.post("TTarefaMetodos", metodo, corpo.dump()).status, 500) << metodo;
  EXPECT_EQ(marcas(), "false|false");
  EXPECT_EQ(nomeEFQW(), "NOVA LTDA");
}

}  // namespace
