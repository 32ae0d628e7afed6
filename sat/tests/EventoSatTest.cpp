/*
 * Sends a cancellation event (110111) through processarEvento and checks the import folder, the
 * closing table, the list of cancelled keys and the counters afterwards. The fixture fixes the
 * clock on 2 March 2024, registers the import task of company 5, and wraps the event in a batch
 * the way the service does. The first test varies where the cancelled document lies; the second
 * holds the document still and varies the date, the task, the kind and the key. Cases share one
 * database and one company folder, so a case clears what an earlier one left before it sets up its
 * own state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/DateTime.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "sat/tests/DistribuicaoTeste.h"

namespace fs = std::filesystem;

namespace {

const std::string kChave = "42240311222333000181550010000001231000001234";

// Cancellations filed on 2 March 2024 for a company whose documents lie in
// its import folder, the shared cache or only in the closing table.
class EventoSatDb : public DistribuicaoDb {
 protected:
  // The paths are taken in the body because naEmpresa reads the global DiretorioSecundario, which
  // is ready only after the base constructor has called apontarPastasEmpresa. The clock set here
  // replaces the one the base gave the task.
  EventoSatDb() {
    tarefa_.setRelogio(marco_);
    importar_ = naEmpresa("Nfe/Arquivos_Importar");
    cache_ = local("DADOSGERAIS\\EFQW\\NFE\\CACHE");
  }

  // Two rows make the task: the task itself for base 'G' and its link to company 5. The
  // description 'importar' is the handle by which the second test deletes both again.
  void tarefaImportacao(int tipo) {
    const int id = inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES"
                           " ('importar', $1, 'G', false) RETURNING id_tarefa",
                           {tipo});
    sql("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) VALUES ($1, 5)", {id});
  }
  static void escrever(const fs::path& arquivo, const std::string& texto) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
  }
  // Files the event item (in a batch with an unused namespace on its root).
  void arquivar(TDistribuicaoSat& d, const std::string& chave, int tpEvento, const std::string& dhEvento) {
    // No white space stands between the root and the item, so the first child is the event itself.
    // Its NSU, 321, comes back in the file name Evento_321.xml.txt and in ultimoNSU.
    const auto lote =
        plat::xml::Document::parse("<loteDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                                   evento(321, chave, tpEvento, dhEvento, "JOS\xc3\x89") + "</loteDistDFeInt>");
    d.processarEvento(lote.root().children()[0], "chNFe");
  }
  // The names in the import folder, "name=contents" for the documents.
  std::vector<std::string> importados() {
    // Events are listed by name alone, since their text is checked separately. The listing is
    // sorted because directory order is unspecified, so expected lists must be in byte order:
    // ".xml" before "_cancelada", and digits before "Evento". A missing folder throws, so
    // processing must have created it when the case did not.
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(importar_)) {
      const std::string nome = e.path().filename().string();
      r.push_back(nome.rfind("Evento_", 0) == 0 ? nome : nome + "=" + vorn_test::readText(e.path()));
    }
    std::sort(r.begin(), r.end());
    return r;
  }

  // With this clock an event of 1 March falls in the period and one of 20 February outside it.
  RelogioTeste marco_{plat::encodeDate(2024, 3, 2) + plat::encodeTime(10, 0, 0, 0)};

 public:  // the cases' set-up steps reach them
  fs::path importar_;
  fs::path cache_;
};

TEST_F(EventoSatDb, ACancellationInThePeriodFilesTheEventAndTheCancelledDocument) {
  const std::string evento = "Evento_321.xml.txt";
  const std::string cancelada = kChave + "_CANCELADA.XML";
  const struct {
    const char* nome;
    std::function<void(EventoSatDb&, TDistribuicaoSat&)> preparar;
    std::vector<std::string> esperados;
    // Expected contents of SAT/controleCanceladas.txt. In the closing-only case it is the NSU of
    // the document's row, 77, and not the event's 321.
    std::string fila;
  } casos[] = {
      {"na importação",
       [](EventoSatDb& t, TDistribuicaoSat&) { escrever(t.importar_ / (kChave + ".xml"), "doc"); },
       {cancelada + "=doc", evento},
       ""},
      {"já cancelada",
       [](EventoSatDb& t, TDistribuicaoSat&) {
         // The earlier cancelled copy has a lower-case suffix, while the program writes
         // "_CANCELADA.XML". It must still be recognised: "antes" is kept, the plain document is
         // not renamed and the cache copy is not brought in.
         escrever(t.importar_ / (kChave + ".xml"), "doc");
         escrever(t.importar_ / (kChave + "_cancelada.xml"), "antes");
         escrever(t.cache_ / (kChave + ".xml"), "cache");
       },
       {kChave + ".xml=doc", kChave + "_cancelada.xml=antes", evento},
       ""},
      {"só no cache",
       [](EventoSatDb& t, TDistribuicaoSat&) { escrever(t.cache_ / (kChave + ".xml"), "cache"); },
       {cancelada + "=cache", evento},
       ""},
      {"só no fechamento",
       [](EventoSatDb&, TDistribuicaoSat& d) {
         // The row goes into the table of March 2024 and the table is closed again before the
         // event is processed. No file holds the document, so its NSU is queued instead.
         d.abrirFechamento(20240301);
         d.DSDistribuicao->Insert();
         d.DSDistribuicao->SV("Chave", kChave);
         d.DSDistribuicao->SV("NSU", 77);
         d.DSDistribuicao->Post();
         d.DSDistribuicao->Close();
       },
       {evento},
       "77\r\n"},
  };
  tarefaImportacao(10015);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Files of the previous case would otherwise count as found documents or appear in the
    // listing.
    fs::remove_all(importar_);
    fs::remove_all(cache_);
    fs::remove_all(naEmpresa("SAT"));
    auto d = distribuicao();
    c.preparar(*this, *d);
    arquivar(*d, kChave, 110111, "2024-03-01T09:00:00-03:00");
    EXPECT_EQ(importados(), c.esperados);
    EXPECT_EQ(d->ListaCancelados, std::set<std::string>{kChave});
    EXPECT_EQ(d->ultimoNSU, 321);
    EXPECT_EQ(d->contadorDFEs, 1);
    const auto fila = vorn_test::readText(naEmpresa("SAT/controleCanceladas.txt"));
    EXPECT_EQ(fila, c.fila);
    if (fs::exists(cache_ / (kChave + ".xml"))) {
      EXPECT_EQ(vorn_test::readText(cache_ / (kChave + ".xml")), "cache");
    }
  }
  // The event stands alone in UTF-8 with only the namespace it uses.
  const fs::path arquivo = importar_ / evento;
  // This reads the event left by the last case, since the import folder is emptied before each
  // one. The default namespace was declared on the batch root, so it has to be carried over to the
  // item for the file to stand alone.
  const std::string texto = vorn_test::readText(arquivo);
  const std::string inicio =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" NSU=";
  EXPECT_EQ(texto.substr(0, inicio.size()), inicio);
  EXPECT_NE(texto.find("\x4a\x4f\x53\xc3\x89"), std::string::npos);
  EXPECT_EQ(texto.find("xmlns:xsi"), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + arquivo.string() + "'").c_str()), 0);
}

TEST_F(EventoSatDb, OutsideThePeriodWithoutTheKindsTaskOrWithABadKeyNoFileIsTouched) {
  const struct {
    const char* nome;
    int tarefa;
    Plataforma plataforma;
    // The key with a path in it is 12 + 32 = 44 characters, as long as a real one, so a check of
    // the length alone would let it through. The short key has 43.
    std::string chave;
    std::string dhEvento;
    // True when the event is still registered although no file changes: the closing row becomes
    // "Cancelada" and the key enters ListaCancelados. A malformed key leaves both untouched.
    bool marca;
  } casos[] = {
      {"fora do período", 10015, pNfe, kChave, "2024-02-20T09:00:00-03:00", true},
      {"sem tarefa", 0, pNfe, kChave, "2024-03-01T09:00:00-03:00", true},
      {"CT-e com a tarefa de NF-e", 10015, pCte, kChave, "2024-03-01T09:00:00-03:00", true},
      {"chave com pasta", 10015, pNfe, "../../../../" + kChave.substr(12), "2024-03-01T09:00:00-03:00", false},
      {"chave curta", 10015, pNfe, kChave.substr(1), "2024-03-01T09:00:00-03:00", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The links go first, because the subquery finds them through the task rows deleted next.
    sql("DELETE FROM tb_cod_empresas WHERE id_tarefa IN (SELECT id_tarefa FROM tb_tarefas WHERE descricao = "
        "'importar')");
    sql("DELETE FROM tb_tarefas WHERE descricao = 'importar'");
    if (c.tarefa != 0) tarefaImportacao(c.tarefa);
    // Both months' tables are dropped so that the search by key below finds this case's row, and
    // not one already marked by an earlier case.
    fs::remove_all(naEmpresa("DIST0324.QD"));
    fs::remove_all(naEmpresa("DIST0224.QD"));
    auto d = distribuicao(c.plataforma);
    const fs::path pasta = c.plataforma == pCte ? naEmpresa("Cte/Arquivos_Importar") : importar_;
    escrever(pasta / (kChave + ".xml"), "doc");
    // The row is put in the month of the event itself, for example 20240220 in DIST0224.QD. It
    // carries the good key even when the event's key is bad, which shows that a rejected event
    // does not reach it.
    const int32_t data = TDistribuicaoSat::dataNumero(c.dhEvento);
    d->abrirFechamento(data);
    d->DSDistribuicao->Insert();
    d->DSDistribuicao->SV("Chave", kChave);
    d->DSDistribuicao->SV("Status", "Autorizada");
    d->DSDistribuicao->Post();
    d->DSDistribuicao->Close();

    arquivar(*d, c.chave, 110111, c.dhEvento);
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
    // One name left means that the document was not renamed and no event file was added beside it.
    EXPECT_EQ(nomes, std::vector<std::string>{kChave + ".xml"});
    // Only an event that is filed counts as received.
    EXPECT_EQ(d->contadorDFEs, c.marca ? 1 : 0);
    d->abrirFechamento(data);
    EXPECT_TRUE(d->DSDistribuicao->BuscaKeyBD("Chave", kChave, true, false));
    EXPECT_EQ(d->DSDistribuicao->GV("Status").texto(), c.marca ? "Cancelada" : "Autorizada");
    d->DSDistribuicao->Close();
    EXPECT_EQ(d->ListaCancelados.size(), c.marca ? 1u : 0u);
  }
}

}  // namespace
