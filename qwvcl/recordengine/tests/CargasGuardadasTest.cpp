// A load kept across opens, extended by the records another program appended:
// the view in every index's order, the counts and the files must be what a
// first open (nothing kept, every index checked whole) finds, whether the
// other program only appended or changed what was there.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/HelperProcess.h"
#include "qwvcl/recordengine/CargasGuardadas.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"
#include "qwvcl/recordengine/tests/SondaDataSource.h"

using cursorteste::lerBytes;

namespace {

struct Caso {
  const char* nome;
  std::vector<std::string> comandos;  // of the other program, after "pasta"
  // What is done to the files afterwards, as another program could leave them.
  std::function<void(const cursorteste::CursorTeste&)> depois;
  bool estendida;  // the open extends what it held
};

// Entries of an index file, read and written whole.
std::vector<int32_t> entradas(const std::string& arquivo) {
  const auto b = lerBytes(arquivo);
  std::vector<int32_t> e(b.size() / 4);
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = plat::readLE<int32_t>(b.data() + 4 * i);
  return e;
}
void gravarEntradas(const std::string& arquivo, const std::vector<int32_t>& e) {
  std::vector<uint8_t> b(e.size() * 4);
  for (std::size_t i = 0; i < e.size(); ++i) plat::writeLE(b.data() + 4 * i, e[i]);
  cursorteste::gravarBytes(arquivo, b);
}

const std::vector<Caso>& casos() {
  static const std::vector<Caso> c = {
      {"records appended", {"incluir 3 500"}, nullptr, true},
      {"records appended, one of them deleted", {"incluir 3 500", "excluir 4"}, nullptr, true},
      {"an old record deleted", {"incluir 2 500", "excluir 1"}, nullptr, false},
      {"records appended, the index listing one twice",
       {"incluir 2 500"},
       [](const cursorteste::CursorTeste& t) {
         auto e = entradas(t.arquivo("CLIENTE.Q01"));
         for (int32_t& r : e)
           if (r == 4) r = 3;
         gravarEntradas(t.arquivo("CLIENTE.Q01"), e);
       },
       false},
      {"two old entries of an index swapped in place",
       {"incluir 1 500"},
       [](const cursorteste::CursorTeste& t) {
         auto e = entradas(t.arquivo("CLIENTE.Q01"));
         std::swap(e[0], e[1]);
         gravarEntradas(t.arquivo("CLIENTE.Q01"), e);
       },
       false},
      // Nothing appended: each index file is compared with the array held,
      // which stays when they agree byte for byte.
      {"nothing written", {}, nullptr, true},
      {"the first two entries of an index swapped, nothing appended",
       {},
       [](const cursorteste::CursorTeste& t) {
         auto e = entradas(t.arquivo("CLIENTE.Q01"));
         std::swap(e[0], e[1]);
         gravarEntradas(t.arquivo("CLIENTE.Q01"), e);
       },
       false},
      {"the last two entries of an index swapped, nothing appended",
       {},
       [](const cursorteste::CursorTeste& t) {
         auto e = entradas(t.arquivo("CLIENTE.Q02"));
         std::swap(e[e.size() - 2], e[e.size() - 1]);
         gravarEntradas(t.arquivo("CLIENTE.Q02"), e);
       },
       false},
      {"the data file replaced by a copy",
       {"incluir 1 500"},
       [](const cursorteste::CursorTeste& t) {
         const std::string copia = t.arquivo("CLIENTE.copia");
         cursorteste::gravarBytes(copia, lerBytes(t.arquivo("CLIENTE.QD")));
         ASSERT_EQ(std::rename(copia.c_str(), t.arquivo("CLIENTE.QD").c_str()), 0);
       },
       false},
  };
  return c;
}

// The view in each index's order (the automatic key index Codigo too) and
// the counts.
std::vector<std::vector<int32_t>> ordens(QWDataSource& ds) {
  std::vector<std::vector<int32_t>> o;
  for (const char* indice : {"Nome", "Numero", "Codigo"}) {
    ds.SetIndiceNome(indice);
    o.emplace_back();
    for (ds.First(); !ds.Eof(); ds.Next()) o.back().push_back(ds.RegistroAtual());
  }
  o.push_back({static_cast<int32_t>(ds.CountReg()), static_cast<int32_t>(ds.CountRegTotal()),
               static_cast<int32_t>(ds.CountRegExcluidos())});
  // What a key search finds for each name in view, through the probe keys
  // the last data source kept and handed over with its load, if any.
  ds.SetIndiceNome("Nome");
  std::vector<std::string> nomes;
  for (ds.First(); !ds.Eof(); ds.Next()) nomes.push_back(ds.GV("Nome").texto());
  o.emplace_back();
  for (const std::string& nome : nomes)
    o.back().push_back(ds.BuscaKeyBD("Nome", nome, true, false) ? ds.RegistroAtual() : -1);
  return o;
}

// Parameter: the case, and whether the data source stays in use in controls
// mode (its own arrays extended) or is closed and opened again (the load
// handed over through the store).
class CargasGuardadasProc : public cursorteste::CursorTeste,
                            public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    CargasGuardadas::esquecerTodas();
    edicaoteste::montarCliente(tabela, false);
  }
  void TearDown() override {
    CargasGuardadas::esquecerTodas();
    CursorTeste::TearDown();
  }
  QWTable tabela{"TBCliente"};
};

TEST_P(CargasGuardadasProc, AnOpenAfterAnotherProgramWroteSeesWhatAFirstOpenSees) {
  const Caso& caso = casos()[std::get<0>(GetParam())];
  const bool controles = std::get<1>(GetParam());
  SCOPED_TRACE(caso.nome);
  QWDataSource ds("DSCliente");
  ds.SetTabela(&tabela);
  ds.SetControles(controles);
  ds.Open(false);
  for (const auto& [nome, numero] :
       std::vector<std::pair<const char*, int>>{{"ANA", 100}, {"MARIA", 200}, {"ZECA", 900}}) {
    ds.Insert();
    ds.SV("Nome", nome);
    ds.SV("Numero", numero);
    ds.Post();
  }
  for (const char* nome : {"ANA", "MARIA", "ZECA"}) EXPECT_TRUE(ds.BuscaKeyBD("Nome", nome, false, false)) << nome;
  ds.First();
  if (!controles) ds.Close();

  vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
  for (const std::string& comando : caso.comandos) ASSERT_EQ(outro.send(comando), "ok") << comando;
  if (caso.depois) caso.depois(*this);

  if (controles)
    ds.Refresh(true);
  else
    ds.Open(true);
  EXPECT_EQ(SondaDataSource::UltimaCargaEstendida(ds), caso.estendida);
  const auto vistas = ordens(ds);
  ds.Close();
  const auto q01 = lerBytes(arquivo("CLIENTE.Q01"));
  const auto q02 = lerBytes(arquivo("CLIENTE.Q02"));
  const auto qe = lerBytes(arquivo("CLIENTE.QE"));

  // A first open: nothing kept, another table object.
  CargasGuardadas::esquecerTodas();
  QWTable outra("TBCliente");
  edicaoteste::montarCliente(outra, false);
  QWDataSource primeira("DSPrimeira");
  primeira.SetTabela(&outra);
  primeira.Open(true);
  EXPECT_FALSE(SondaDataSource::UltimaCargaEstendida(primeira));
  EXPECT_EQ(vistas, ordens(primeira));
  primeira.Close();
  EXPECT_EQ(q01, lerBytes(arquivo("CLIENTE.Q01")));
  EXPECT_EQ(q02, lerBytes(arquivo("CLIENTE.Q02")));
  EXPECT_EQ(qe, lerBytes(arquivo("CLIENTE.QE")));
}

INSTANTIATE_TEST_SUITE_P(Casos, CargasGuardadasProc,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 9), ::testing::Bool()));

}  // namespace
