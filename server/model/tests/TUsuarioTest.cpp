/*
 * Checks users with their groups, permissions and settings, then company lists, synchronisation
 * records, task history and the internal schedules. The user tests share one fully filled object,
 * compare its exact JSON and copy it to see which parts survive and which lists grow. Other tests
 * deal with ownership: a company list and a task history hold pointers to objects that belong to
 * someone else. The schedule tests check times taken from the clock at construction and show that
 * internal schedules take nothing but their tasks from JSON.
 */
#include "server/model/TUsuario.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/model/TAgendamentoFgtsDigital.h"
#include "server/model/TCadastroEmpresas.h"
#include "server/model/THistoricoTarefa.h"
#include "server/model/TSincCampos.h"
#include "server/model/TSincronizacao.h"
#include "server/model/tests/TesteJson.h"

namespace {

// Pairs a system with an attribute. Setting the acronym also fills the id, name and visibility.
// The description is the same for any attribute, so the copy test can strip one known text.
std::unique_ptr<TAtributoSistema> novoPar(const char* sigla, TipoAtributo atributo) {
  auto par = std::make_unique<TAtributoSistema>();
  par->setSigla(sigla);
  par->setAtributo(atributo);
  par->setDescricaoAtributo("Receber Mensagens.");
  return par;
}

// Builds a user with one permission over two systems and one notification entry, so that no list
// is empty. The caller owns the result, and the expected text in the first test depends on these
// exact values.
std::unique_ptr<TUsuario> usuarioCompleto() {
  auto u = std::make_unique<TUsuario>();
  u->setNome("Maria");
  u->setUsuario("maria");
  u->setSenha("segredo");
  u->setId(15);
  u->getGrupo().setId(10001);
  u->getGrupo().setDescricao("Administradores.");
  auto permissao = std::make_unique<TPermissao>();
  permissao->setId(10002);
  permissao->setDescricao("Ver");
  permissao->getSistemas().add(novoPar("DPQW", taReceberMensagens));
  permissao->getSistemas().add(novoPar("BKP", taPermitirTudo));
  // Ownership passes to the group here, so the permission has to be filled beforehand; the local
  // pointer is null afterwards.
  u->getGrupo().getPermissoes().add(std::move(permissao));
  // A reference into the user, so the settings below change the user itself.
  TConfiguracao& c = u->getConfiguracao();
  c.setId(10001);
  c.setNotificar(true);
  c.setArquivoSom("C:\\som.wav");
  c.setTempoVerificacaoNotificacao(30);
  auto entrada = std::make_unique<TAtributoConfiguracao>();
  entrada->setSigla("DPQW");
  entrada->setTipo(10002);
  c.getSistemasNotificacao().add(std::move(entrada));
  return u;
}

TEST(TUsuario, GoldenJson) {
  auto u = usuarioCompleto();
  // The system's keys sit between the pair's own: description first, attribute last. In the DPQW
  // entry 10002 appears as both id and attribute; the BKP entry, with 10008 and 10001, shows that
  // they are independent.
  EXPECT_EQ(jsonDe(*u),
            R"({"nome":"Maria","usuario":"maria","senha":"segredo","id":15,"grupo":{"id":10001,)"
            R"("descricao":"Administradores.","permissoes":[{"descricao":"Ver","id":10002,"sistemas":[)"
            R"({"descricaoAtributo":"Receber Mensagens.","id":10002,"sigla":"DPQW","nome":"DPQW-Folha de Pagamento",)"
            R"("visivel":true,"atributo":10002},{"descricaoAtributo":"Receber Mensagens.","id":10008,"sigla":"BKP",)"
            R"("nome":"Backup","visivel":false,"atributo":10001}]}]},"configuracao":{"id":10001,)"
            R"("arquivoSom":"C:\\som.wav","tempoVerificacaoNotificacao":30,"notificar":true,"utilizarSom":false,)"
            R"("atualizarSistemasQw":false,"sistemasNotificacao":[{"tipo":10002,"id":10002,"sigla":"DPQW",)"
            R"("nome":"DPQW-Folha de Pagamento","visivel":true}]}})");
}

TEST(TUsuario, RoundTripAndAppendingLists) {
  auto u = usuarioCompleto();
  TUsuario clone;
  u->clonar(clone);
  // descricaoAtributo is written but never read.
  auto esperado = jsonDe(*u);
  // Cuts the text out wherever it occurs, leaving the key with an empty value. The loop ends when
  // the search finds nothing more.
  for (std::string::size_type p; (p = esperado.find("Receber Mensagens.")) != std::string::npos;) {
    esperado.erase(p, std::string("Receber Mensagens.").size());
  }
  EXPECT_EQ(jsonDe(clone), esperado);
  // A second copy into the same user appends: one permission and one notification entry become two
  // of each.
  u->clonar(clone);
  EXPECT_EQ(clone.getGrupo().getPermissoes().count(), 2);
  EXPECT_EQ(clone.getConfiguracao().getSistemasNotificacao().count(), 2);
}

TEST(TUsuario, MissingPartsStayAsTheyWere) {
  TUsuario u;
  u.fromJSON(*lerJson(R"({"nome":"a","usuario":"b","senha":"c","id":"3"})"));
  EXPECT_EQ(u.getId(), 3);
  EXPECT_EQ(u.getGrupo().getId(), 0);
  EXPECT_EQ(u.getConfiguracao().getSistemasNotificacao().count(), 0);
  EXPECT_THROW(u.fromJSON(*lerJson(R"({"nome":"a","usuario":"b","id":3})")), plat::Exception);
  // The password is present here, though empty, and the group is an array where an object is
  // needed.
  EXPECT_THROW(u.fromJSON(*lerJson(R"({"nome":"a","usuario":"b","senha":"","id":3,"grupo":[]})")), plat::Exception);
}

TEST(TAtributoSistema, AttributeReading) {
  // The attribute may be a number or its text, and other text gives 0. The id 1 in the JSON is
  // replaced by SCQW's 10004, and the description in the text is ignored.
  const std::pair<const char*, int> casos[] = {{R"("10003")", 10003}, {R"("x")", 0}, {"10002", 10002}};
  for (auto [valor, esperado] : casos) {
    TAtributoSistema a;
    a.fromJSON(*lerJson(std::string(R"({"id":1,"sigla":"SCQW","nome":"n","visivel":true,"atributo":)") + valor +
                        R"(,"descricaoAtributo":"lido?"})"));
    EXPECT_EQ(a.getAtributo(), esperado);
    EXPECT_EQ(a.getId(), 10004);
    EXPECT_EQ(a.getDescricaoAtributo(), "");
  }
}

TEST(TConfiguracao, FlagsAndEntries) {
  TConfiguracao c;
  EXPECT_EQ(jsonDe(c), R"({"id":0,"arquivoSom":"","tempoVerificacaoNotificacao":0,"notificar":false,)"
                       R"("utilizarSom":false,"atualizarSistemasQw":false,"sistemasNotificacao":[]})");
  // The text "true" switches a flag on but "TRUE" does not. The entry list may be absent.
  c.fromJSON(*lerJson(R"({"id":4,"arquivoSom":"x","tempoVerificacaoNotificacao":9,"notificar":"TRUE",)"
                      R"("utilizarSom":true,"atualizarSistemasQw":"true"})"));
  EXPECT_FALSE(c.getNotificar());
  EXPECT_TRUE(c.getUtilizarSom());
  EXPECT_TRUE(c.getAtualizarSistemasQw());
  EXPECT_EQ(c.getSistemasNotificacao().count(), 0);
}

TEST(TAtributoConfiguracao, EnumeratorTexts) {
  TAtributoConfiguracao a;
  // The lookup takes the enumerator's name with exact case, and an unknown name gives 0.
  EXPECT_EQ(a.StrToEnum("tmvnSucesso"), 10003);
  EXPECT_EQ(a.StrToEnum("tmvnVNErro"), 10002);
  EXPECT_EQ(a.StrToEnum("tmvnsucesso"), 0);
  a.setTipo(10004);
  EXPECT_EQ(a.getTipoTextual(), "Informação");
  // A kind without a text gives an empty string here; nothing is thrown.
  a.setTipo(10006);
  EXPECT_EQ(a.getTipoTextual(), "");
}

TEST(TEmpresa, GoldenJsonAndFlag) {
  TEmpresa e;
  e.setCodigo(12);
  e.setNome("Padaria");
  e.setInscricaoEstatual("123");
  e.setGeraSPED(true);
  e.setDataBaixa(20260101);
  const std::string texto = jsonDe(e);
  EXPECT_EQ(texto, R"({"codigo":12,"nome":"Padaria","inscricaoFederal":"","inscricaoEstatual":"123",)"
                   R"("inicioAtividades":0,"cidade":"","uf":"","inicioESocial":0,"ambienteESocial":0,)"
                   R"("inicioReinf":0,"ambienteReinf":0,"dataBaixa":20260101,"geraSPED":true})");
  TEmpresa lida;
  e.clonar(lida);
  EXPECT_EQ(jsonDe(lida), texto);
  auto json = lerJson(texto);
  (*json)["geraSPED"] = "True";
  // The flag was true after the copy. The capitalised text therefore turns it off rather than
  // leaving the old value.
  lida.fromJSON(*json);
  EXPECT_FALSE(lida.getGeraSPED());
}

TEST(TCadastroEmpresas, SystemIsAReferenceAndCompaniesAppend) {
  // Declared outside the inner block so that it outlives the company list, which keeps just a
  // pointer to it.
  TSistema sistema;
  sistema.setSigla("EFQW");
  TEmpresa empresa;
  const std::string e = jsonDe(empresa);
  {
    TCadastroEmpresas c;
    c.setBase("GRUPO");
    // Without a system the key is left out altogether, not written as null.
    EXPECT_EQ(jsonDe(c), R"({"base":"GRUPO","empresas":[]})");
    c.setSistema(&sistema);
    c.getEmpresas().add(std::make_unique<TEmpresa>());
    const std::string texto = jsonDe(c);
    EXPECT_EQ(texto, R"({"sistema":{"id":10003,"sigla":"EFQW","nome":"EFQW-Escrita Fiscal","visivel":true},)"
                     R"("base":"GRUPO","empresas":[)" +
                         e + "]}");
    TCadastroEmpresas lida;
    lida.fromJSON(*lerJson(texto));
    // Two readings give two companies, so the list grows. The system in the text is skipped, and
    // the pointer stays null.
    lida.fromJSON(*lerJson(texto));
    EXPECT_EQ(lida.getEmpresas().count(), 2);
    EXPECT_EQ(lida.getSistema(), nullptr);
  }
  EXPECT_EQ(sistema.getSigla(), "EFQW");  // outlives the list, untouched
}

TEST(TSincCampos, AllPairsInOrderAndRoundTrip) {
  TSincCampos s;
  s.setSistema("DPQW");
  s.setNumero("12");
  s.setEndereco("Rua A");
  s.setDataBaixa(45000);
  const std::string texto = jsonDe(s);
  // Counts the written pairs, so adding or dropping a key shows up here even though the whole text
  // is not compared.
  EXPECT_EQ(lerJson(texto)->size(), 29u);
  EXPECT_LT(texto.find("\"numero\""), texto.find("\"endereco\""));
  // The first 60 characters fix the opening keys and their order; the cut falls in the middle of a
  // key name.
  EXPECT_EQ(texto.substr(0, 60), R"({"sistema":"DPQW","grupo":"","codigoEmpresa":"","inscricaoFe)");
  EXPECT_NE(texto.find(R"("dataBaixa":45000,"motivoBaixa":"","dataAlteracaoOrgaoRegistro":0,)"), std::string::npos);
  TSincCampos lido;
  s.clonar(lido);
  EXPECT_EQ(jsonDe(lido), texto);
}

TEST(TSincronizacao, MarksAreTextsAndCodesIntegers) {
  TSincronizacao s;
  s.setSistema("EFQW");
  s.setBase("G1");
  // This mark is text, not a flag, so its capitals are kept. A JSON true, as set further down, is
  // stored as the text "true".
  s.setSincronizar("TRUE");
  EXPECT_EQ(jsonDe(s), R"({"sistema":"EFQW","base":"G1","sincronizar":"TRUE","cnpj":"","baseEF":"",)"
                       R"("codEmpresaEF":0,"baseDP":"","codEmpresaDP":0,"baseSC":"","codEmpresaSC":0,"baseAT":"",)"
                       R"("codEmpresaAT":0,"baseGE":"","codEmpresaGE":0,"codEmpresa":0,"sincronizacaoInicial":""})");
  // A code given as the text "12" is accepted as a number, but removing "cnpj" afterwards makes
  // the reading fail.
  auto json = lerJson(jsonDe(s));
  (*json)["codEmpresaDP"] = "12";
  (*json)["sincronizar"] = true;
  s.fromJSON(*json);
  EXPECT_EQ(s.getCodEmpresaDP(), 12);
  EXPECT_EQ(s.getSincronizar(), "true");
  json->erase("cnpj");
  EXPECT_THROW(s.fromJSON(*json), plat::Exception);
}

TEST(THistoricoTarefa, StartsEmptyAndLendsTheTaskFields) {
  THistoricoTarefa h;
  EXPECT_EQ(jsonDe(h), R"({"id":0,"idTarefa":0,"idHistoricoAgendamento":0,"descricao":"","base":"",)"
                       R"("codigoEmpresa":0,"tipoTarefa":0})");
  auto tarefa = std::make_unique<TTarefa>();
  tarefa->getCampos().add(std::make_unique<TCampoFormulario>());
  // The history borrows the task's own list, so the task must live as long as the list is used.
  // Here the task is destroyed before the history, whose destructor must therefore leave the list
  // alone.
  h.setCampos(&tarefa->getCampos());
  h.setStatus(tseFinalizadaErro);
  EXPECT_EQ(h.getStatus(), 10005);
  EXPECT_EQ(h.getCampos()->count(), 1);
}

TEST(TAgendaController, InternalScheduleDefaults) {
  // The constructor takes its date from the clock, so the clock is read before and after to give
  // the limits for the check.
  const plat::TDateTime antes = plat::now();
  TAgendamentoContinuo continuo;
  TAgendamentoFgtsDigital fgts;
  const plat::TDateTime depois = plat::now();

  EXPECT_EQ(continuo.getTipoPeriodicidade(), 10005);
  EXPECT_EQ(continuo.getTipoAgendamento(), 10004);
  EXPECT_EQ(continuo.getDescricao(), "Agendamento Interno - Contínuo");
  EXPECT_GE(continuo.getData(), antes);
  EXPECT_LE(continuo.getData(), depois);
  // A value below 1.0 is less than a day: the time carries no date part. The other schedule
  // differs, as its time includes the day.
  EXPECT_LT(continuo.getHora(), 1.0);

  EXPECT_EQ(fgts.getTipoPeriodicidade(), 10001);
  EXPECT_EQ(fgts.getTipoAgendamento(), 10003);
  EXPECT_EQ(fgts.getDescricao(), "Agendamento Interno - Download FGTS-Digital");
  // The expected times are built on the object's own date and not on another reading of the clock.
  const plat::TDateTime hoje = plat::dateOf(fgts.getData());
  EXPECT_EQ(plat::toMillis(fgts.getHora()), plat::toMillis(hoje + plat::encodeTime(21, 0, 0, 0)));
  // The limit falls on the next day: from 21:00 to 06:00 the window lasts nine hours and crosses
  // midnight.
  EXPECT_EQ(plat::toMillis(fgts.getHoraLimite()), plat::toMillis(hoje + 1 + plat::encodeTime(6, 0, 0, 0)));
  // horaLimite leads the schedule's pairs; the schedule's hora is its time.
  const std::string texto = jsonDe(fgts);
  // Searching backwards from position 0 can match at the start alone, so this tests that the text
  // begins with the key.
  EXPECT_EQ(texto.rfind(R"({"horaLimite":)", 0), 0u) << texto;
  EXPECT_NE(texto.find(R"("hora":"21:00:00")"), std::string::npos);

  TAgendaController c;
  c.setIdHistorico(44);
  c.setIdAgendamento(3);
  // The history id is kept as the temporary schedule id, so the value set through one name is read
  // through the other.
  EXPECT_EQ(c.getIdAgendamentoTemporario(), 44);
  EXPECT_EQ(c.getIdAgendamento(), 3);
  EXPECT_EQ(c.getTipoAgendamento(), taNormal);
}

TEST(TAgendaController, InternalSchedulesReadOnlyTheirTasks) {
  TTarefa tarefa;
  tarefa.setTipoTarefa(static_cast<TipoTarefa>(10007));
  tarefa.setDescricao("Envio eSocial");
  // Offers a description and a period that must be ignored. It also lacks keys that a plain
  // schedule requires, such as "tipoAgendamento", so the ordinary reading would throw.
  auto json = mjson::novoObjeto();
  mjson::addTexto(*json, "descricao", "outra");
  mjson::addInteiro(*json, "tipoPeriodicidade", 10001);
  auto tarefas = mjson::novoArray();
  mjson::arrayAdd(*tarefas, tarefa.toJSON());
  // The array moves into the object here, so the task has to be added to it first.
  mjson::addValor(*json, "tarefas", std::move(tarefas));

  TAgendamentoContinuo continuo;
  continuo.fromJSON(*json);
  ASSERT_EQ(continuo.getTarefas().count(), 1);
  EXPECT_EQ(continuo.getTarefas().get(0)->getTipoTarefa(), 10007);
  EXPECT_EQ(continuo.getDescricao(), "Agendamento Interno - Contínuo");
  EXPECT_EQ(continuo.getTipoPeriodicidade(), 10005);

  TAgendamentoFgtsDigital fgts;
  fgts.fromJSON(*json);
  EXPECT_EQ(fgts.getTarefas().count(), 1);
  EXPECT_EQ(fgts.getDescricao(), "Agendamento Interno - Download FGTS-Digital");

  // Without a "tarefas" array nothing is read, and nothing fails.
  auto semTarefas = mjson::novoObjeto();
  mjson::addTexto(*semTarefas, "tarefas", "x");
  TAgendamentoContinuo vazio;
  // A text in place of the array is skipped, and so is an object without the key; a plain schedule
  // throws when its tasks are not an array.
  vazio.fromJSON(*semTarefas);
  vazio.fromJSON(*mjson::novoObjeto());
  EXPECT_EQ(vazio.getTarefas().count(), 0);
}

}  // namespace
