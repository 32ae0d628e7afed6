// Index files under writes: what a long mix of posts leaves on disk, and what
// a program killed in the middle of a post leaves for the next open.
#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "platform/testing/HelperProcess.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"
#include "qwvcl/recordengine/tests/ReconstrucaoTeste.h"

using cursorteste::lerBytes;

namespace {

// ---- A long mix of posts -----------------------------------------------------------

// TBCliente with a Nome index that allows equal keys, so that the order of
// equal keys an insert chooses is part of what is compared.
void montarComRepetidos(QWTable& t) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.CamposDef.Add().setNome("Numero").setTipo(qwCodigoLong).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.setArquivo("CLIENTE");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Clientes";
  t.Exclusao = true;
  t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1).setChave(false);
  t.IndicesDef.Add().setNome("Numero").setCampos("Numero").setIDIndice(2);
  t.Loaded();
}

struct Passo {
  char tipo;      // 'i' insert, 'e' edit, 'x' delete
  unsigned alvo;  // which live record, modulo their count
  int numero;     // the new Numero (unique), for 'i' and 'e'
  bool mudaNome;  // an edit that changes Nome, else only Numero
};

std::vector<Passo> roteiro(int passos, unsigned semente) {
  std::minstd_rand g(semente);
  std::vector<Passo> r;
  int vivos = 0, proximo = 0;
  for (int k = 0; k < passos; ++k) {
    Passo p{"iiex"[g() % 4], static_cast<unsigned>(g()), ++proximo, g() % 2 == 0};
    if (vivos < 10) p.tipo = 'i';
    vivos += p.tipo == 'i' ? 1 : p.tipo == 'x' ? -1 : 0;
    r.push_back(p);
  }
  return r;
}

std::string nomeDe(int numero) { return "D" + std::to_string(numero % 37); }

// The view of a data source in Nome order, record numbers.
std::vector<int32_t> vista(QWDataSource& ds) {
  std::vector<int32_t> v;
  ds.First();
  for (int64_t i = 0, n = ds.CountReg(); i < n; ++i, ds.Next()) v.push_back(ds.RegistroAtual());
  return v;
}

// Runs the steps in the current company folder: with one data source open
// throughout, or with a fresh table and data source around every post. Now
// and then the view of the data source that stays open must be the one it
// builds again from the files.
void executar(const std::vector<Passo>& passos, bool fecharEntrePassos) {
  auto tabela = std::make_unique<QWTable>("TBCliente");
  montarComRepetidos(*tabela);
  auto ds = std::make_unique<QWDataSource>("DSMistura");
  ds->SetTabela(tabela.get());
  ds->SetIndiceNome("Nome");
  ds->Open(false);
  std::vector<int> codigos;  // live records by their key field: record + 1
  int feitos = 0;
  for (const Passo& p : passos) {
    if (!fecharEntrePassos && ++feitos % 100 == 0) {
      const auto seguida = vista(*ds);
      ds->Refresh(true);
      ASSERT_EQ(seguida, vista(*ds)) << "after step " << feitos;
      EXPECT_EQ(ds->Reindexacoes(), 0);
    }
    if (fecharEntrePassos) {
      ds->Close();
      ds.reset();
      tabela = std::make_unique<QWTable>("TBCliente");
      montarComRepetidos(*tabela);
      ds = std::make_unique<QWDataSource>("DSMistura");
      ds->SetTabela(tabela.get());
      ds->SetIndiceNome("Nome");
      ds->Open(false);
    }
    if (p.tipo == 'i') {
      ds->Insert();
      ds->SV("Nome", nomeDe(p.numero));
      ds->SV("Numero", p.numero);
      ds->Post();
      codigos.push_back(static_cast<int>(ds->GV("Codigo").inteiro()));
      continue;
    }
    const std::size_t k = p.alvo % codigos.size();
    ASSERT_TRUE(ds->BuscaKeyBD("", std::to_string(codigos[k]), true, false));
    if (p.tipo == 'e') {
      ds->Edit();
      if (p.mudaNome) ds->SV("Nome", nomeDe(p.numero));
      ds->SV("Numero", p.numero);
      ds->Post();
    } else {
      ASSERT_TRUE(ds->Delete(false));
      codigos.erase(codigos.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  ds->Close();
}

class IndicesGravacao : public cursorteste::CursorTeste {};

TEST_F(IndicesGravacao, LongMixLeavesTheFilesOfOneOpenPerPostAndOfARebuild) {
  const auto passos = roteiro(2000, 27);
  vorn_test::TempDir outra;
  executar(passos, false);
  vg.DiretorioSecundario = outra.pathWithSlash();
  executar(passos, true);
  for (const char* nome : {"CLIENTE.QD", "CLIENTE.QE", "CLIENTE.Q01", "CLIENTE.Q02"})
    EXPECT_EQ(lerBytes(arquivo(nome)), lerBytes(outra / nome)) << nome;
  const auto numeros = lerBytes(arquivo("CLIENTE.Q02"));
  ASSERT_GT(numeros.size(), 40u);
  // Numero keys are unique, so a rebuild writes that index the same; Nome
  // keys repeat, and a rebuild orders equal ones by record number instead.
  QWTable tabela("TBCliente");
  montarComRepetidos(tabela);
  QWDataSource r("DSReindexa");
  r.SetTabela(&tabela);
  r.Open(false);
  r.ReindexaBD(false, false);
  r.Close();
  EXPECT_EQ(lerBytes(outra / "CLIENTE.Q02"), numeros);
}

// ---- Programs killed in the middle of their posts -------------------------------------

// The table as the killed program left it, read by a fresh open: the
// Numero values in index order (which must ascend); each record is found by
// both its keys.
std::vector<int> lerNumeros() {
  QWTable tabela("TBCliente");
  edicaoteste::montarCliente(tabela, false);
  QWDataSource ds("DSVerifica");
  ds.SetTabela(&tabela);
  ds.SetIndiceNome("Numero");
  ds.Open(true);
  std::vector<int> numeros;
  std::vector<std::string> nomes;
  ds.First();
  for (int64_t i = 0, n = ds.CountReg(); i < n; ++i, ds.Next()) {
    numeros.push_back(static_cast<int>(ds.GV("Numero").inteiro()));
    nomes.push_back(ds.GV("Nome").texto());
  }
  for (std::size_t i = 0; i < numeros.size(); ++i) {
    // Both keys lead to the one record.
    EXPECT_TRUE(ds.BuscaKeyBD("Numero", std::to_string(numeros[i]), false, true)) << numeros[i];
    const int32_t porNumero = ds.RegistroEncontrado();
    EXPECT_TRUE(ds.BuscaKeyBD("Nome", nomes[i], false, true)) << nomes[i];
    EXPECT_EQ(ds.RegistroEncontrado(), porNumero) << nomes[i];
  }
  ds.Close();
  return numeros;
}

class IndicesGravacaoProc : public cursorteste::CursorTeste {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    edicaoteste::montarCliente(tabela, false);
    QWDataSource ds("DSInicio");
    ds.SetTabela(&tabela);
    ds.Open(false);
    for (int x = 1; x <= 40; ++x) {
      ds.Insert();
      ds.SV("Nome", "N" + std::to_string(x));
      ds.SV("Numero", x);
      ds.Post();
      modelo.insert(x);
    }
    ds.Close();
  }

  // Kills `vezes` programs doing `tipo` at random moments; after each, the
  // open must repair the indexes (equal to a full rebuild) and keep every
  // post the killed program saw finish.
  void matarDuranteGravacoes(const std::string& tipo, int vezes) {
    std::minstd_rand g(static_cast<unsigned>(tipo[0]));
    int interrompidos = 0;
    for (int vez = 1; vez <= vezes; ++vez) {
      const std::string log = dir / ("ciclo" + std::to_string(vez) + ".log");
      {
        vorn_test::HelperProcess ajudante(VORN_EDICAO_AJUDANTE);
        ASSERT_EQ(ajudante.send("pasta " + dir.pathWithSlash()), "ok");
        const int ms = 30 + static_cast<int>(g() % 120);
        EXPECT_EQ(ajudante.send("ciclo " + tipo + " " + std::to_string(vez) + " " + std::to_string(ms) + " " + log),
                  "eof");
      }
      // Replay what the program saw finish; the step it was in may or may not
      // have landed.
      std::ifstream in(log);
      std::string linha;
      std::set<int> antes = modelo, depois = modelo;
      bool pendente = false;
      while (std::getline(in, linha)) {
        if (linha == "+") {
          modelo = depois;
          pendente = false;
          continue;
        }
        std::istringstream l(linha.substr(2));
        char op = linha[2];
        std::string ignorar;
        l >> ignorar;
        int a = 0, b = 0;
        l >> a >> b;
        depois = modelo;
        if (op == 'i') depois.insert(a);
        if (op == 'e') {
          depois.erase(a);
          depois.insert(b);
        }
        if (op == 'x') depois.erase(a);
        pendente = true;
      }
      interrompidos += pendente ? 1 : 0;
      const std::vector<int> lidos = lerNumeros();
      EXPECT_TRUE(std::is_sorted(lidos.begin(), lidos.end()));
      const std::set<int> achados(lidos.begin(), lidos.end());
      EXPECT_EQ(achados.size(), lidos.size()) << "a record listed twice";
      if (achados != modelo) {
        EXPECT_TRUE(pendente && achados == depois) << "kill " << vez;
      }
      modelo = achados;
      indicesComoReconstrucao();
      if (HasFailure()) return;
    }
    EXPECT_GT(interrompidos, vezes / 2) << "most kills should land inside a step";
  }

  void indicesComoReconstrucao() { edicaoteste::esperarIndicesComoReconstrucao(dir.pathWithSlash(), false); }

  QWTable tabela{"TBCliente"};
  std::set<int> modelo;
};

// A data source that keeps its view in memory between its own posts still
// sees what another program wrote while it was closed, and in controls mode
// between any two of its steps.
TEST_F(IndicesGravacaoProc, WritesOfAnotherProgramBetweenPostsAreSeen) {
  for (bool controles : {false, true}) {
    SCOPED_TRACE(controles);
    QWDataSource ds("DSPrimeiro");
    ds.SetTabela(&tabela);
    ds.SetControles(controles);
    ds.Open(false);
    auto incluir = [&](int x) {
      ds.Insert();
      ds.SV("Nome", "N" + std::to_string(x));
      ds.SV("Numero", x);
      ds.Post();
      modelo.insert(x);
    };
    const int base = controles ? 2000 : 1000;
    incluir(base);
    if (!controles) ds.Close();
    vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
    ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
    ASSERT_EQ(outro.send("incluir 3 " + std::to_string(base + 500)), "ok");
    for (int x = base + 500; x < base + 503; ++x) modelo.insert(x);
    if (!controles) ds.Open(false);
    incluir(base + 1);
    EXPECT_EQ(ds.CountReg(), static_cast<int64_t>(modelo.size()));
    EXPECT_TRUE(ds.BuscaKeyBD("Numero", std::to_string(base + 501), false, true));
    ds.Close();
    const std::vector<int> lidos = lerNumeros();
    EXPECT_EQ(std::set<int>(lidos.begin(), lidos.end()), modelo);
    indicesComoReconstrucao();
  }
}

TEST_F(IndicesGravacaoProc, KilledWhileInserting) { matarDuranteGravacoes("incluir", 20); }
TEST_F(IndicesGravacaoProc, KilledWhileEditingKeys) { matarDuranteGravacoes("editar", 20); }
TEST_F(IndicesGravacaoProc, KilledWhileDeleting) { matarDuranteGravacoes("excluir", 20); }
TEST_F(IndicesGravacaoProc, KilledDuringAMix) { matarDuranteGravacoes("misto", 20); }

}  // namespace
