/*
 * Checks tasks, their form fields and the schedules that hold them, mostly by writing to JSON and
 * reading back. A schedule contains tasks, a task contains fields and company codes, and a field
 * contains a definition and values, so one reading passes down through these levels. Reading into
 * an object that already has content is the delicate part: values, companies and tasks are
 * appended, options are replaced, and fields are matched by name or created. Paths get special
 * care because their backslashes are doubled when written and halved when read.
 */
#include "server/model/TTarefa.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/model/TAgenda.h"
#include "server/model/TCampoFormulario.h"
#include "server/model/TConfiguracaoTarefa.h"
#include "server/model/tests/TesteJson.h"

namespace {

const char* const sistemaVorn = R"({"id":10007,"sigla":"VORN","nome":"VORN-Robô","visivel":true})";

// Builds a field with just a name and a kind, enough for the tests that match fields by name. The
// caller owns it until it is moved into a task's list.
std::unique_ptr<TCampoFormulario> novoCampo(const std::string& nome, tipoCampo tipo = tcEdit) {
  auto campo = std::make_unique<TCampoFormulario>();
  campo->getDefinicao().setNome(nome);
  campo->getDefinicao().setTipo(tipo);
  return campo;
}

TEST(TCampoFormulario, GoldenJson) {
  TCampoFormulario c;
  TCampoDef& d = c.getDefinicao();
  d.setNome("PASTA");
  d.setTitulo("Pasta de destino");
  d.setTipo(tcCombo);
  d.setRequerido(true);
  d.setTamanho(200);
  d.setTamanhoEntrada(60);
  d.setMaxVal(9);
  d.setMinVal(-1);
  d.setTabela("TAB");
  d.setEstrutura("EST");
  d.getOpcoes().add(std::make_unique<TOpcoesCampo>("Sim", 1));
  d.getOpcoes().add(std::make_unique<TOpcoesCampo>("Não", 2));
  // In memory these paths have single separators. Writing doubles the backslashes and JSON
  // escaping doubles them again, so the one after C: appears as four in the expected text.
  c.getValores() = {"C:\\QWSFTW\\", "\\\\servidor\\dados"};
  const std::string esperado =
      R"({"definicao":{"nome":"PASTA","titulo":"Pasta de destino","tamanho":200,"tamanhoEntrada":60,)"
      R"("MaxVal":9,"minVal":-1,"tabela":"TAB","estrutura":"EST","tipo":1,"requerido":true,)"
      R"("opcoes":[{"texto":"Sim","indiceOpcao":1},{"texto":"Não","indiceOpcao":2}]},)"
      R"("valores":["C:\\\\QWSFTW\\\\","\\\\\\\\servidor\\\\dados"]})";
  EXPECT_EQ(jsonDe(c), esperado);
  // This form skips the extra doubling and applies JSON escaping alone, so the same backslash
  // appears as two.
  EXPECT_EQ(c.getValoresComoJSON(), R"(["C:\\QWSFTW\\","\\\\servidor\\dados"])");

  TCampoFormulario lido;
  c.clonar(lido);
  // Reading halves what writing doubled, so the copy holds the same paths and writes the same
  // text.
  EXPECT_EQ(jsonDe(lido), esperado);
  EXPECT_EQ(lido.getValores(), c.getValores());
}

TEST(TCampoFormulario, ValuesAppendAndHalveBackslashPairs) {
  TCampoFormulario c;
  c.getValores().push_back("antigo");
  // After JSON decoding the three texts hold pairs, single backslashes and a run of three. A pair
  // becomes one and a lone backslash stays, so the first two end up equal and the run of three
  // becomes two.
  c.fromJSON(*lerJson(R"({"valores":["C:\\\\DADOS\\\\","C:\\DADOS\\","a\\\\\\b"]})"));
  EXPECT_EQ(c.getValores(), (std::vector<std::string>{"antigo", "C:\\DADOS\\", "C:\\DADOS\\", "a\\\\b"}));
  // The text has no "definicao", which is accepted and leaves the definition untouched.
  EXPECT_EQ(c.getDefinicao().getNome(), "");
  TCampoFormulario vazio;
  EXPECT_EQ(vazio.getValoresComoJSON(), "[]");
}

TEST(TCampoDef, ReadsKindFlagAndReplacesOptions) {
  struct Caso {
    const char* tipo;
    const char* requerido;
    tipoCampo esperadoTipo;
    bool esperadoRequerido;
  };
  // The kind may be a whole number or its text; "x" and 2.0 fall back to tcEdit. The required flag
  // accepts true and the exact text "true", so "TRUE" and 1 give false.
  const Caso casos[] = {
      {"3", "true", tcRadio, true}, {R"("3")", R"("true")", tcRadio, true}, {R"("x")", R"("TRUE")", tcEdit, false},
      {"2.0", "1", tcEdit, false},  {"4", "false", tcList, false},
  };
  for (const Caso& c : casos) {
    TCampoDef d;
    // An old option is put in first so that the empty array has something to remove. This list is
    // replaced, unlike a field's values.
    d.getOpcoes().add(std::make_unique<TOpcoesCampo>("velha", 9));
    d.fromJSON(*lerJson(std::string(R"({"nome":"N","titulo":"T","tamanho":1,"tamanhoEntrada":2,"MaxVal":"3",)") +
                        R"("minVal":4,"tabela":"","estrutura":"","tipo":)" + c.tipo + R"(,"requerido":)" + c.requerido +
                        R"(,"opcoes":[]})"));
    EXPECT_EQ(d.getTipo(), c.esperadoTipo) << c.tipo;
    EXPECT_EQ(d.getRequerido(), c.esperadoRequerido) << c.requerido;
    EXPECT_EQ(d.getOpcoes().count(), 0);
    EXPECT_EQ(d.getMaxVal(), 3);
  }
}

TEST(TConfiguracaoTarefa, DefaultsAndJson) {
  TConfiguracaoTarefa c;
  EXPECT_EQ(jsonDe(c), R"({"caminhoSistemas":"C:\\QWSFTW\\"})");
  c.fromJSON(*lerJson(R"({"caminhoSistemas":"D:\\SIS\\"})"));
  EXPECT_EQ(c.getCaminhoSistemas(), "D:\\SIS\\");
  // The default path does not fill in for an absent key: reading an empty object throws.
  EXPECT_THROW(c.fromJSON(*lerJson("{}")), plat::Exception);
}

TEST(TTarefa, NewTaskGoldenJson) {
  TTarefa t;
  EXPECT_EQ(jsonDe(t), std::string(R"({"id":0,"descricao":"","sistema":)") + sistemaVorn +
                           R"(,"tipoTarefa":0,"base":"","campos":[],"listaCodigosEmpresas":[]})");
}

TEST(TTarefa, RoundTripsThroughJsonAndClonar) {
  TTarefa t;
  t.setId(12);
  t.setDescricao("Backup diário");
  t.setBase("GRUPO1");
  t.setTipoTarefa(10004);
  t.getSistema().setSigla("BKP");
  t.getCampos().add(novoCampo("PASTA"));
  // A path ending in a backslash goes through the doubling and halving inside the copy and must
  // come out unchanged.
  t.getCampos().get(0)->getValores().push_back("C:\\BKP\\");
  t.getListaCodigosEmpresas() = {"1", "20"};
  TTarefa clone;
  t.clonar(clone);
  EXPECT_EQ(jsonDe(clone), jsonDe(t));
  EXPECT_EQ(clone.getCampos().get(0)->getValores().at(0), "C:\\BKP\\");
  EXPECT_EQ(clone.getSistema().getId(), 10008);
  // A second copy into the same task appends the companies; the field of the
  // same name reads its values again.
  t.clonar(clone);
  EXPECT_EQ(clone.getListaCodigosEmpresas(), (std::vector<std::string>{"1", "20", "1", "20"}));
  // One field meets one element, so the counts agree and PASTA is matched instead of created
  // again; its single value becomes two.
  EXPECT_EQ(clone.getCampos().count(), 1);
  EXPECT_EQ(clone.getCampos().get(0)->getValores().size(), 2u);
}

TEST(TTarefa, FieldsAreMatchedByNameOnlyWhenTheCountsAgree) {
  // The elements come in the order B, A, and their definitions leave out the kind, the required
  // flag and the options, so those keys are optional.
  const std::string base = R"({"id":1,"descricao":"d","base":"b","tipoTarefa":"10013","campos":[)"
                           R"({"definicao":{"nome":"B","titulo":"","tamanho":0,"tamanhoEntrada":0,"MaxVal":0,)"
                           R"("minVal":0,"tabela":"","estrutura":""},"valores":["vb"]},)"
                           R"({"definicao":{"nome":"A","titulo":"","tamanho":0,"tamanhoEntrada":0,"MaxVal":0,)"
                           R"("minVal":0,"tabela":"","estrutura":""},"valores":["va"]}]})";
  {  // Same count: matched by name.
    TTarefa t;
    // The fields are added in the opposite order to the elements. Matching by position would give
    // A the value "vb".
    t.getCampos().add(novoCampo("A", tcCheck));
    t.getCampos().add(novoCampo("B", tcCheck));
    t.fromJSON(*lerJson(base));
    EXPECT_EQ(t.getTipoTarefa(), 10013);
    EXPECT_EQ(t.getCampos().get(0)->getValores(), std::vector<std::string>{"va"});
    EXPECT_EQ(t.getCampos().get(1)->getValores(), std::vector<std::string>{"vb"});
  }
  {  // Three fields, two elements: ignored.
    TTarefa t;
    t.getCampos().add(novoCampo("A"));
    t.getCampos().add(novoCampo("B"));
    t.getCampos().add(novoCampo("C"));
    t.getCampos().get(0)->getValores().push_back("velho");
    // Differing counts are not an error. The rest of the task is read, but no value reaches a
    // field, not even those whose names match.
    t.fromJSON(*lerJson(base));
    EXPECT_EQ(t.getCampos().count(), 3);
    EXPECT_EQ(t.getCampos().get(0)->getValores(), std::vector<std::string>{"velho"});
    EXPECT_TRUE(t.getCampos().get(1)->getValores().empty());
  }
  {  // No fields: created in array order.
    TTarefa t;
    t.fromJSON(*lerJson(base));
    // A fatal check, because the lines below use the first two fields and must not run without
    // them.
    ASSERT_EQ(t.getCampos().count(), 2);
    EXPECT_EQ(t.getCampos().get(0)->getDefinicao().getNome(), "B");
    EXPECT_EQ(t.getCampos().get(1)->getDefinicao().getNome(), "A");
  }
  {  // Two elements of one name both go to the first field of that name.
    TTarefa t;
    t.getCampos().add(novoCampo("B"));
    t.getCampos().add(novoCampo("X"));
    const std::string def = R"("definicao":{"nome":"B","titulo":"","tamanho":0,"tamanhoEntrada":0,"MaxVal":0,)"
                            R"("minVal":0,"tabela":"","estrutura":""})";
    // Two elements meet two fields, so matching by name applies. Both values collect in B, and X,
    // which no element names, stays empty.
    t.fromJSON(*lerJson(R"({"id":1,"descricao":"d","base":"b","tipoTarefa":1,"campos":[{)" + def +
                        R"(,"valores":["1"]},{)" + def + R"(,"valores":["2"]}]})"));
    EXPECT_EQ(t.getCampos().get(0)->getValores(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(t.getCampos().get(1)->getValores().empty());
  }
}

TEST(TTarefa, OptionalKeysAndRequiredOnes) {
  TTarefa t;
  t.getListaCodigosEmpresas().push_back("1");
  // Numbers are accepted where texts belong: 7 becomes "7" and the company 2 becomes "2". The new
  // codes follow the one already there, and the repeated "1" is not filtered out. Without
  // "sistema" the task keeps VORN.
  t.fromJSON(*lerJson(R"({"id":"5","descricao":7,"base":"b","tipoTarefa":10001,"listaCodigosEmpresas":["1",2]})"));
  EXPECT_EQ(t.getId(), 5);
  EXPECT_EQ(t.getDescricao(), "7");
  EXPECT_EQ(t.getListaCodigosEmpresas(), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(t.getSistema().getSigla(), "VORN");
  // The first text lacks "base", which is required. The second has it, but gives "campos" as an
  // object where an array is needed.
  EXPECT_THROW(t.fromJSON(*lerJson(R"({"id":1,"descricao":"","tipoTarefa":1})")), plat::Exception);
  EXPECT_THROW(t.fromJSON(*lerJson(R"({"id":1,"descricao":"","base":"","tipoTarefa":1,"campos":{}})")),
               plat::Exception);
}

TEST(TTarefa, TitlesOfTheKinds) {
  const std::pair<int, const char*> casos[] = {
      {10001, "Geração de SPED ICMS/IPI"},
      {10003, "Download de notas SAT-SC"},
      {10013, "Sincronização dos Cadastros - Sistemas QW"},
      {10031, "Download Distribuição Nacional"},
  };
  TTarefa t;
  for (auto [tipo, titulo] : casos) {
    t.setTipoTarefa(tipo);
    EXPECT_EQ(t.getOperacaoTextual(), titulo);
  }
  // Gaps inside the numbered range, such as 10011 and 10016, are refused just like 0 and 99999.
  // The message carries the number.
  for (int tipo : {10016, 10019, 10030, 0, 10011, 99999}) {
    t.setTipoTarefa(tipo);
    try {
      t.getOperacaoTextual();
      FAIL() << tipo;
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "TipoTarefa inválido '" + std::to_string(tipo) + "'.");
    }
  }
}

TEST(TTarefa, FieldByName) {
  TTarefa t;
  try {
    t.getCampoFormularioPorNome("PASTA");
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Campo 'PASTA' não encontrado na lista de Campos da Tarefa.");
  }
  t.getCampos().add(novoCampo("PASTA"));
  t.getCampos().add(novoCampo("PASTA"));
  // Comparing addresses proves that the method returns the task's own field and not a copy, and
  // that the first of two equal names wins. The next line shows that case matters.
  EXPECT_EQ(&t.getCampoFormularioPorNome("PASTA"), t.getCampos().get(0));
  EXPECT_THROW(t.getCampoFormularioPorNome("pasta"), plat::Exception);
}

TEST(TAgenda, NewScheduleGoldenJson) {
  TAgenda a;
  EXPECT_EQ(jsonDe(a), R"({"id":0,"descricao":"","dataAtual":"","horaAtual":"","tentadas":0,"numeroTentativas":0,)"
                       R"("idAgendamentoTemporario":0,"tarefas":[],"tipoPeriodicidade":0,"hora":"00:00:00",)"
                       R"("data":"30/12/1899","tipoAgendamento":10001})");
}

TEST(TAgenda, RoundTripAndAppendingTasks) {
  TAgenda a;
  a.setId(3);
  a.setDescricao("Noturno");
  a.setTipoPeriodicidade(tpSemanalmente);
  a.setHora(plat::encodeTime(21, 30, 15, 0));
  a.setData(plat::encodeDate(2026, 2, 28));
  a.setNumeroTentativas(2);
  a.setTipoAgendamento(taInterno);
  a.getTarefas().add(std::make_unique<TTarefa>());
  a.getTarefas().get(0)->setDescricao("t1");
  const std::string texto = jsonDe(a);
  EXPECT_NE(texto.find(R"("hora":"21:30:15","data":"28/02/2026","tipoAgendamento":10002)"), std::string::npos);

  TAgenda lida;
  // The target starts empty, so one reading reproduces the text exactly. The second reading adds
  // its task to the one already there, giving 2; tasks are not matched as fields are.
  lida.fromJSON(*lerJson(texto));
  EXPECT_EQ(jsonDe(lida), texto);
  lida.fromJSON(*lerJson(texto));
  EXPECT_EQ(lida.getTarefas().count(), 2);
}

TEST(TAgenda, ReadingRules) {
  // An unfinished object: the cases below append the last four keys and the closing brace.
  const std::string base = R"({"id":1,"descricao":"d","dataAtual":"","horaAtual":"","tentadas":0,)"
                           R"("numeroTentativas":0,"idAgendamentoTemporario":0,"tarefas":[],)";
  TAgenda a;
  // The time may omit the seconds, and the date is day first with a short year, so "1/2/26" is 1
  // February 2026. A schedule kind without an enumerator, 77, is stored as given.
  a.fromJSON(*lerJson(base + R"("tipoPeriodicidade":"10002","hora":"10:30","data":"1/2/26","tipoAgendamento":77})"));
  EXPECT_EQ(a.getTipoPeriodicidade(), tpSemanalmente);
  EXPECT_EQ(plat::toMillis(a.getHora()), plat::toMillis(plat::encodeTime(10, 30, 0, 0)));
  EXPECT_EQ(a.getData(), plat::encodeDate(2026, 2, 1));
  EXPECT_EQ(a.getTipoAgendamento(), 77);

  struct Falha {
    const char* resto;
    const char* mensagem;
  };
  // A case spoils one key and leaves the others valid, so the message is tied to that key. A bad
  // time or date is quoted in the message as it was received.
  const Falha falhas[] = {
      {R"("tipoPeriodicidade":1,"hora":"25:00:00","data":"01/01/2026","tipoAgendamento":1})",
       "'25:00:00' não é um horário válido"},
      {R"("tipoPeriodicidade":1,"hora":"10:00:00","data":"31/02/2026","tipoAgendamento":1})",
       "'31/02/2026' não é uma data válida"},
      {R"("tipoPeriodicidade":1,"hora":"10:00:00","data":"01/01/2026"})",
       "O objeto JSON não contém a chave \"tipoAgendamento\"."},
  };
  for (const Falha& f : falhas) {
    try {
      // The same schedule is reused after failed readings. That does no harm, since just the
      // message is compared.
      a.fromJSON(*lerJson(base + f.resto));
      FAIL() << f.resto;
    } catch (const plat::Exception& e) {
      EXPECT_STREQ(e.what(), f.mensagem);
    }
  }
  // Here "tarefas" is an object instead of an array, which a schedule refuses.
  EXPECT_THROW(a.fromJSON(*lerJson(R"({"id":1,"descricao":"d","dataAtual":"","horaAtual":"","tentadas":0,)"
                                   R"("numeroTentativas":0,"idAgendamentoTemporario":0,"tarefas":{},)"
                                   R"("tipoPeriodicidade":1,"hora":"1:00","data":"1/1/2026","tipoAgendamento":1})")),
               plat::Exception);
}

}  // namespace
