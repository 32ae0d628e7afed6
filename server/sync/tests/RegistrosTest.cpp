// Records of the desktop programs read through the definitions: the two
// modules read the same bytes alike, filters on option fields follow the order
// of the option list, and look-ups reach the module's own tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/tests/ModulosTeste.h"

namespace {

// Each test: its own folder as the work group (main) folder.
class Registros : public ::testing::Test {
 protected:
  void SetUp() override { vg.DiretorioPrincipal = dir.pathWithSlash(); }

  void gravar(const std::string& nome, const std::vector<std::vector<uint8_t>>& registros) {
    std::ofstream f(dir / nome, std::ios::binary | std::ios::trunc);
    for (const auto& r : registros)
      f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  ModulosTeste m;
};

// A live record of the table with every field filled by its definition's
// layout: texts of letters shorter than their width, numbers of any value.
std::vector<uint8_t> registroPreenchido(QWTable& t, std::mt19937& aleatorio) {
  std::vector<uint8_t> r(static_cast<std::size_t>(t.getTamanhoRegistro()), 0);
  r.front() = r.back() = '*';
  for (int i = 0; i < t.CamposDef.Count(); ++i) {
    QWDefineCampos& c = t.CamposDef[i];
    const int largura = c.getTamanhoNoRegistro();
    const int elementos = c.getElementos() != 0 ? c.getElementos() : 1;
    for (int e = 0; e < elementos; ++e) {
      uint8_t* p = r.data() + c.Offset + e * largura;
      switch (c.getTipo()) {
        case qwCaractere:
        case qwCodigoChar: *p = static_cast<uint8_t>(aleatorio() % 251); break;
        case qwCodigo:
        case qwCodigoAutoInc:
        case qwDataAno: plat::writeLE(p, static_cast<int16_t>(aleatorio())); break;
        case qwCodigoLong:
        case qwCodigoAutoIncLong:
        case qwData:
        case qwDataMesAno: plat::writeLE(p, static_cast<int32_t>(aleatorio())); break;
        case qwHiperTexto: plat::writeLE(p, int32_t{-1}); break;
        case qwValor:
        case qwMoeda: plat::writeLE(p, static_cast<double>(static_cast<int32_t>(aleatorio())) / 100); break;
        default: {  // texts, free or of a fixed width
          const int n = static_cast<int>(aleatorio() % static_cast<unsigned>(largura));
          for (int k = 0; k < n; ++k) p[k] = static_cast<uint8_t>('A' + aleatorio() % 26);
        }
      }
    }
  }
  return r;
}

// Every field's stored value through the table, by field name.
std::vector<std::pair<std::string, std::string>> valores(QWTable& t) {
  QWDataSource ds("DSEmp");
  ds.SetTabela(&t);
  ds.Open(true);
  EXPECT_EQ(ds.CountReg(), 1);
  ds.First();
  std::vector<std::pair<std::string, std::string>> v;
  for (int i = 0; i < t.CamposDef.Count(); ++i)
    v.emplace_back(t.CamposDef[i].getNome(), ds.GV(t.CamposDef[i].getNome()).texto());
  ds.Close();
  return v;
}

}  // namespace

TEST_F(Registros, BothModulesReadTheSameValuesFromACompanyRecord) {
  std::mt19937 aleatorio(20240611);
  for (const char* tabela : {"TBEmpresasATQW", "TBEmpresasDPQW", "TBEmpresasEFQW", "TBEmpresasSCQW"}) {
    for (const char* escritor : {"C", "S"}) {
      SCOPED_TRACE(std::string(tabela) + " written by " + escritor);
      const std::string leitor = std::string(escritor) == "C" ? "S" : "C";
      gravar("EMPRESAS.QD", {registroPreenchido(m.tabela(escritor, tabela), aleatorio)});
      auto deUm = valores(m.tabela(escritor, tabela));
      auto doOutro = valores(m.tabela(leitor, tabela));
      int comuns = 0;
      for (const auto& [nome, valor] : deUm)
        for (const auto& [outroNome, outroValor] : doOutro)
          // A spare field shortened by named bytes begins later: same name,
          // other bytes, by design.
          if (nome == outroNome && nome.rfind("Espaco", 0) != 0) {
            ++comuns;
            EXPECT_EQ(valor, outroValor) << nome;
          }
      EXPECT_GT(comuns, 30);
    }
  }
}

TEST_F(Registros, AnOptionFilterComparesByThePositionInTheList) {
  // AmbienteReinf lists code 2 before code 1, so code 1 stands "above" 2.
  QWTable& t = m.cadastro.TBEmpresasEFQW;
  std::vector<std::vector<uint8_t>> empresas;
  int codigo = 0;
  for (uint8_t ambiente : {1, 2, 1}) {
    std::vector<uint8_t> r(static_cast<std::size_t>(t.getTamanhoRegistro()), 0);
    r.front() = r.back() = '*';
    plat::writeLE(r.data() + 2, static_cast<int16_t>(++codigo));
    r[1308] = ambiente;
    empresas.push_back(r);
  }
  gravar("EMPRESAS.QD", empresas);
  for (const char* filtro : {"AmbienteReinf = '1'", "AmbienteReinf > '2'"}) {
    SCOPED_TRACE(filtro);
    QWDataSource ds("DSEmpresas");
    ds.SetTabela(&t);
    ds.SetIndiceNome("Codigo");
    ds.SetFiltroExpr(filtro);
    ds.SetFiltrado(true);
    ds.Open(true);
    std::vector<int64_t> vistos;
    for (ds.First(); !ds.Eof(); ds.Next()) vistos.push_back(ds.GV("Codigo").inteiro());
    EXPECT_EQ(vistos, (std::vector<int64_t>{1, 3}));
    ds.Close();
  }
}

TEST_F(Registros, LookUpsReachTheModulesOwnTables) {
  TTabelasCadastroEmpresas outro;
  const struct {
    QWTable& tabela;
    const char* campo;
    QWTable& alvo;
  } casos[] = {
      {m.cadastro.TBEmpresasDPQW, "CodigoIBGE", m.cadastro.TBMunicipDPQW},
      {m.cadastro.TBEmpresasEFQW, "CodigoIBGE", m.cadastro.TBMunicEFQW},
      {m.cadastro.TBEmpresasEFQW, "CodigoContabilista", m.cadastro.TBContabEFQW},
      {m.cadastro.TBEmpresasGEQW, "CodigoIBGE", m.cadastro.TBMunicGEQW},
      {m.cadastro.TBMunicEFQW, "Estado", m.cadastro.TBEstados},
      {m.cadastro.TBMunicGEQW, "Estado", m.cadastro.TBEstados},
      {outro.TBEmpresasEFQW, "CodigoContabilista", outro.TBContabEFQW},
      {m.sincronizacao.TBMunic, "Estado", m.sincronizacao.TBEstados},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela.Name() + "." + c.campo);
    const int pos = c.tabela.CodCampoTabela(c.campo);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(c.tabela.CamposDef[pos].getLKTabela(), &c.alvo);
  }
  // The synchronisation module's company tables look nothing up.
  for (QWTable* t : {&m.sincronizacao.TBEmpresasDPQW, &m.sincronizacao.TBEmpresasEFQW, &m.sincronizacao.TBEmpresasGEQW})
    for (int i = 0; i < t->CamposDef.Count(); ++i) EXPECT_EQ(t->CamposDef[i].getLKTabela(), nullptr);
}

TEST_F(Registros, TheAccountantsAreLookedUpInTheCallingThreadsWorkGroup) {
  // A company folder's copy of the EFQW company names accountant 5, who lives
  // in the work group's CONTABI, not in the company folder.
  vorn_test::TempDir empresaDir;
  vg.DiretorioSecundario = empresaDir.pathWithSlash();
  std::vector<uint8_t> empresa(3454, 0);
  empresa.front() = empresa.back() = '*';
  plat::writeLE(empresa.data() + 2, int16_t{1});
  plat::writeLE(empresa.data() + 839, int16_t{5});
  {
    std::ofstream f(empresaDir / "EMPRESAS.QD", std::ios::binary);
    f.write(reinterpret_cast<const char*>(empresa.data()), static_cast<std::streamsize>(empresa.size()));
  }
  std::vector<uint8_t> contabilista(488, 0);
  contabilista.front() = contabilista.back() = '*';
  plat::writeLE(contabilista.data() + 2, int16_t{5});
  std::memcpy(contabilista.data() + 38, "MARIA DA SILVA", 14);
  gravar("CONTABI.QD", {contabilista});

  std::string pasta;
  m.cadastro.TBEmpresasEFQW.CamposDef[29].OnDiretorioLK(pasta, nullptr);
  EXPECT_EQ(pasta, dir.pathWithSlash());

  QWDataSource ds("DSEmp");
  ds.SetTabela(&m.cadastro.TBEmpresasEFQW);
  ds.SetDiretorioTipo(tdsSecundario);
  ds.Open(true);
  ds.First();
  ASSERT_EQ(ds.GV("CodigoContabilista").inteiro(), 5);
  EXPECT_EQ(ds.GTLK("CodigoContabilista", "Nome", 0), "MARIA DA SILVA");
  ds.Close();
}

TEST_F(Registros, ACompanyPostedThroughTheSynchronisationModuleReadsAlikeInTheRegistry) {
  {
    QWDataSource ds("DSEmp");
    ds.SetTabela(&m.sincronizacao.TBEmpresasDPQW);
    ds.SetValidarCampos(false);  // the desktop program's required fields are not the point here
    ds.Open(false);
    ds.Insert();
    ds.SV("Codigo", 7);
    ds.SV("Nome", "PADARIA S\u00c3O JO\u00c3O LTDA");
    ds.SV("InscricaoFederal", "12345678000195");
    ds.SV("DataJuntaCartorio", "15032019");
    ds.SV("CnaeGfip", 1234567);
    ds.SV("CodigoIBGE", 3550308);
    ds.SV("TipoOrgaoRegistro", 2);
    ds.SV("CAEPF", "98765432100");
    ds.Post();
    ds.Close();
  }
  QWDataSource ds("DSEmp");
  ds.SetTabela(&m.cadastro.TBEmpresasDPQW);
  ds.SetIndiceNome("Inscricao");
  ds.Open(true);
  ASSERT_EQ(ds.CountReg(), 1);
  ds.First();
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 7);
  EXPECT_EQ(ds.GV("Nome").texto(), "PADARIA S\u00c3O JO\u00c3O LTDA");
  EXPECT_EQ(ds.GV("InscricaoFederal").texto(), "12345678000195");
  EXPECT_EQ(ds.GV("DataJuntaCartorio").inteiro(), 20190315);
  EXPECT_EQ(ds.GV("CnaeGefip").inteiro(), 1234567);
  EXPECT_EQ(ds.GV("CodigoIBGE").inteiro(), 3550308);
  EXPECT_EQ(ds.GV("CAEPF").texto(), "98765432100");
  // The registry module keeps the register office kind in its spare room.
  EXPECT_EQ(ds.BufferRegistro()[1435], 2);
  ds.Close();
  // The synchronisation module's CAEPF index is its fourth index file.
  EXPECT_TRUE(std::filesystem::exists(dir / "EMPRESAS.Q04"));
}
