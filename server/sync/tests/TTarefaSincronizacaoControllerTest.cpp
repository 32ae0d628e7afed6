// The synchronisation task over real record files and a real database: the
// change lists and the run, the EFQW source, the DPQW writer with its
// histories, and the eSocial integrity check.
#include "server/sync/TTarefaSincronizacaoController.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "platform/base/LittleEndian.h"
#include "platform/files/FileNames.h"
#include "qwvcl/util/Datas.h"
#include "server/model/TCampoFormulario.h"
#include "server/model/TOpcoesCampo.h"
#include "server/model/TSistema.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/sync/tests/SincronizacaoTeste.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the change list alone

class ListaAlteracoes : public ::testing::Test {
 protected:
  ListaAlteracoes() {
    plat::PathMapper mapa;
    mapa.mapDrive('C', dir_.path());
    plat::PathMapper::setGlobal(mapa);
  }
  ~ListaAlteracoes() override { plat::PathMapper::setGlobal({}); }
  std::vector<std::string> ler(const std::string& bytes) {
    std::ofstream(dir_.path() / "LISTA.TXT", std::ios::binary | std::ios::trunc) << bytes;
    return TTarefaSincronizacaoController::lerListaAlteracoes("C:\\lista.txt");
  }
  vorn_test::TempDir dir_{"lista"};
};

TEST_F(ListaAlteracoes, OneSortedListWithoutDuplicatesInEveryEncoding) {
  using L = std::vector<std::string>;
  struct Caso {
    const char* nome;
    std::string bytes;
    L esperado;
  };
  const Caso casos[] = {
      {"cp1252, CR LF", "2*5\r\n10*3\r\n", {"10*3", "2*5"}},
      {"case", "escrit01*15\nESCRIT01*15\rEscrit01*15", {"escrit01*15"}},
      {"accents by their upper-case bytes", "\xe9*1\r\n\xc9*1\r\nZ*1\r\n", {"Z*1", "\xc3\xa9*1"}},
      {"UTF-8 mark",
       "\xef\xbb\xbf"
       "b*1\na\xc3\xa7*2\n",
       {"a\xc3\xa7*2", "b*1"}},
      {"UTF-16 LE mark",
       std::string("\xff\xfe"
                   "b\0*\0"
                   "1\0\n\0"
                   "a\0*\0"
                   "2\0",
                   16),
       {"a*2", "b*1"}},
      {"UTF-16 BE mark",
       std::string("\xfe\xff\0b\0*\0"
                   "1\0\r\0\n\0a\0*\0"
                   "2",
                   18),
       {"a*2", "b*1"}},
      {"empty", "", {}},
  };
  for (const auto& c : casos) EXPECT_EQ(ler(c.bytes), c.esperado) << c.nome;
  EXPECT_EQ(TTarefaSincronizacaoController::lerListaAlteracoes("C:\\nenhuma.txt"), L{});
  EXPECT_EQ(TTarefaSincronizacaoController::lerListaAlteracoes("Q:\\sem\\unidade.txt"), L{});
}

// ---- the run and the writer, with the database

class TarefaSincronizacaoDb : public SincronizacaoTeste {
 protected:
  TarefaSincronizacaoDb() {
    tarefa_->setId(9);
    tarefa_->setDescricao("Sincronizar");
  }
  // The group step of the fixture's record; it also sets the task's folders.
  bool grupoDPQW() {
    TDados d = dados();
    return tarefa_->gravarCadastroGrupo(SistemaCadastro::DPQW, d);
  }
};

// A task whose rename of the change list fails.
class TarefaRenomeiaMal : public TTarefaSincronizacaoController {
 protected:
  bool renomearArquivoControle(const std::string&, const std::string&) override { return false; }
};

// The byte positions of the fields the DPQW writer maps.
std::set<int> bytesMapeados(QWTable& t) {
  std::set<int> r;
  for (const char* c : {"InscricaoEstadual",
                        "InscricaoMunicipal",
                        "Nome",
                        "NomeExtenso",
                        "Fantasia",
                        "Logradouro",
                        "Endereco",
                        "Numero",
                        "Complemento",
                        "Bairro",
                        "Cep",
                        "CodigoIBGE",
                        "Cidade",
                        "Estado",
                        "Telefone",
                        "Email",
                        "Web",
                        "DataBaixa",
                        "MotivoBaixa",
                        "DataJuntaCartorio",
                        "InscricaoJuntaCartorio",
                        "TipoOrgaoRegistro"}) {
    QWDefineCampos& d = t.CamposDef[t.CodCampoTabela(c)];
    for (int i = 0; i < d.getTamanhoTotal(); ++i) r.insert(d.Offset + i);
  }
  return r;
}

uint32_t lerData(const Bytes& r, int posicao) { return plat::readLE<uint32_t>(r.data() + posicao); }

TEST_F(TarefaSincronizacaoDb, AChangedEfqwCompanyReachesBothDpqwTablesInTheMappedBytesOnly) {
  empresaEFQW();
  empresaDPQW();
  registro();
  listaEFQW("G1*15\r\n");
  QWTable& t = m().TBEmpresasDPQW;
  const auto grupoAntes = registros(t, kGrupoDP);
  const auto empresaAntes = registros(t, kEmpresaDP);

  tarefa_->Executar();

  const auto mapeados = bytesMapeados(t);
  for (const auto& [pasta, antes, indice] :
       {std::tuple{kGrupoDP, grupoAntes, 2}, std::tuple{kEmpresaDP, empresaAntes, 0}}) {
    SCOPED_TRACE(pasta);
    const auto depois = registros(t, pasta);
    ASSERT_EQ(depois.size(), antes.size());
    for (std::size_t r = 0; r < depois.size(); ++r)
      for (std::size_t b = 0; b < depois[r].size(); ++b)
        if (depois[r][b] != antes[r][b]) {
          EXPECT_EQ(static_cast<int>(r), indice) << "record " << r << " byte " << b;
          EXPECT_TRUE(mapeados.count(static_cast<int>(b))) << "byte " << b;
        }
    const Bytes& e = depois[static_cast<std::size_t>(indice)];
    EXPECT_EQ(lerData(e, 594), 20200210u);
    EXPECT_EQ(lerData(e, 1216), 20231231u);
    EXPECT_EQ(std::string(e.begin() + 4, e.begin() + 14), std::string("NOVA LTDA\0", 10));
    EXPECT_EQ(lerData(e, 1335), 3550308u);
  }
  const auto l = logs();
  std::vector<std::string> esperados = {"Verificando alterações no Cadastro de Empresas do EFQW.",
                                        "Processando alterações do Cadastro de Empresas do EFQW.",
                                        std::string("Processando, Inscrição Federal: ") + kCnpj,
                                        "Iniciado sincronização do DPQW.",
                                        "Sincronizado Cadastro de Empresas do DPQW.",
                                        "Finalizado sincronização do DPQW."};
  auto it = l.begin();
  for (const auto& e : esperados) {
    it = std::find(it, l.end(), e);
    ASSERT_NE(it, l.end()) << "missing or out of order: " << e;
  }
  EXPECT_EQ(textosMensagens(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(local("S\\EFQW\\SISTEMA\\CadastroEmpAlterado.txt")));
  EXPECT_FALSE(std::filesystem::exists(local("S\\EFQW\\SISTEMA\\CadastroEmpAlterado_VORN.txt")));
  // The source's histories reached the registry's history in DPQW.
  EXPECT_EQ(linhas(m().TBEmpRAOrgDPQW, kEmpresaDP, {"Data", "Inscricao", "Tipo", "Chancela"}),
            (std::vector<std::string>{"20100115||0|", "20200210|3520000|1|CH1"}));
}

TEST_F(TarefaSincronizacaoDb, TheIbgeCodeLosesOnlyItsFirstHyphen) {
  registro();
  struct Caso {
    const char* ibge;
    bool sucesso;
    Bytes bytes;
  };
  const Caso casos[] = {
      {"3550308", true, {0x64, 0x2C, 0x36, 0x00}},
      {"355030-8", true, {0x64, 0x2C, 0x36, 0x00}},
      {"", true, {0, 0, 0, 0}},
      {"35-503-08", false, {0x6D, 0x6C, 0x32, 0x00}},  // 3304557, as it was
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ibge);
    std::filesystem::remove_all(local("S\\DPQW"));
    empresaDPQW();
    TDados d = dados();
    d.CodigoIbge = c.ibge;
    EXPECT_EQ(tarefa_->gravarCadastroGrupo(SistemaCadastro::DPQW, d), c.sucesso);
    const Bytes r = registros(m().TBEmpresasDPQW, kGrupoDP)[2];
    EXPECT_EQ(Bytes(r.begin() + 1335, r.begin() + 1339), c.bytes);
  }
  // Through the run, the false answer becomes the error message.
  sql("DELETE FROM tb_log RETURNING 1");
  empresaEFQW({{"CodigoIBGE", "35-503-08"}});
  listaEFQW("G1*15");
  tarefa_->Executar();
  EXPECT_EQ(textosMensagens(),
            std::vector<std::string>{"Ocorreu um erro durante o processo de Sincronização do DPQW."});
  const auto l = logs();
  EXPECT_EQ(std::count(l.begin(), l.end(), "Sincronizado Cadastro de Empresas do DPQW."), 0);
}

TEST_F(TarefaSincronizacaoDb, ACodeMissingFromTheDpqwGroupStopsBeforeTheCompanyStep) {
  empresaEFQW();
  empresaDPQW();
  registro("D1", 15);
  std::filesystem::create_directories(local("S\\DPQW\\D1\\15"));
  gravar(m().TBEmpresasDPQW, "S\\DPQW\\D1\\15", antigaDPQW());
  const auto antes = ler(local("S\\DPQW\\D1\\15\\EMPRESAS.QD"));
  listaEFQW("G1*15");
  tarefa_->Executar();
  EXPECT_EQ(logsDoTipo(10001), std::vector<std::string>{"Empresa não foi encontrada no DPQW. Empresa: 15"});
  EXPECT_EQ(ler(local("S\\DPQW\\D1\\15\\EMPRESAS.QD")), antes);
  EXPECT_EQ(textosMensagens(),
            std::vector<std::string>{"Ocorreu um erro durante o processo de Sincronização do DPQW."});
}

TEST_F(TarefaSincronizacaoDb, TheFormOffersEveryVisibleSystemInTheTablesOrder) {
  TTarefaSincronizacaoController tarefa;
  ASSERT_EQ(tarefa.getCampos().count(), 1);
  const TCampoDef& def = tarefa.getCampos().get(0)->getDefinicao();
  EXPECT_EQ(def.getNome(), "comboSistemas");
  EXPECT_EQ(def.getTipo(), tcCombo);
  EXPECT_TRUE(def.getRequerido());
  std::vector<std::string> opcoes;
  for (int i = 0; i < def.getOpcoes().count(); ++i)
    opcoes.push_back(std::to_string(def.getOpcoes().get(i)->getIndiceOpcao()) + " " +
                     def.getOpcoes().get(i)->getTexto());
  std::vector<std::string> esperadas;
  const auto sistemas = TPersisteSistema().getSistemas();
  for (int i = 0; i < sistemas->count(); ++i)
    if (sistemas->get(i)->getVisivel())
      esperadas.push_back(std::to_string(sistemas->get(i)->getId()) + " " + sistemas->get(i)->getNome());
  EXPECT_EQ(opcoes, esperadas);
  EXPECT_TRUE(std::is_sorted(opcoes.begin(), opcoes.end()));
  EXPECT_NE(std::find(opcoes.begin(), opcoes.end(), "10003 EFQW-Escrita Fiscal"), opcoes.end());
}

// ---- the look-ups

TEST_F(TarefaSincronizacaoDb, EfqwHistoriesGiveTheNewestEntryOfTheCompany) {
  const std::string pasta = "S\\EFQW\\G1\\15";
  std::filesystem::create_directories(local(pasta));
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  VARIAVEISGLOBAIS::DiretorioSecundario = local(pasta).string() + "/";
  // No history files: nothing, and no file is made in the source.
  EXPECT_EQ(tarefa_->lerDataAlteracaoNome(SistemaCadastro::EFQW, "15"), 0u);
  EXPECT_EQ(tarefa_->lerChancelaOrgaoRegistro(SistemaCadastro::EFQW, "15"), "");
  EXPECT_TRUE(std::filesystem::is_empty(local(pasta)));
  for (const auto& [codigo, data, chancela] : {std::tuple{15, "01012019", "VELHA"}, std::tuple{15, "10022020", "CH1"},
                                               std::tuple{16, "01012030", "OUTRA"}, std::tuple{15, "10022020", "CH2"}})
    gravar(m().TBEmpRAInscEFQW, pasta,
           {{"CodigoEmpresa", codigo},
            {"Data", data},
            {"Chancela", chancela},
            {"Protocolo", std::string("P") + chancela}});
  gravar(m().TBEmpRAEndEFQW, pasta, {{"CodigoEmpresa", 15}, {"Data", "03032023"}});
  gravar(m().TBEmpRAEndEFQW, pasta, {{"CodigoEmpresa", 16}, {"Data", "04042024"}});
  // Of equal newest dates the first in the table's order.
  EXPECT_EQ(tarefa_->lerChancelaOrgaoRegistro(SistemaCadastro::EFQW, "15"), "CH1");
  EXPECT_EQ(tarefa_->lerProtocoloOrgaoRegistro(SistemaCadastro::EFQW, "15"), "PCH1");
  EXPECT_EQ(tarefa_->lerDataAlteracaoEndereco(SistemaCadastro::EFQW, "15"), 20230303u);
  EXPECT_EQ(tarefa_->lerDataAlteracaoEndereco(SistemaCadastro::EFQW, "17"), 0u);
}

TEST_F(TarefaSincronizacaoDb, MunicipalityCodesOfTheIbgeCodeInTheMainFolder) {
  gravar(m().TBMunic, kGrupoDP, {{"CodIbge", "3550308"}, {"CodigoEstadual", "100"}, {"CodigoFederal", "7107"}});
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  VARIAVEISGLOBAIS::DiretorioPrincipal = local(kGrupoDP).string() + "/";
  EXPECT_EQ(tarefa_->getCodigoFederalMunicipio("3550308"), "7107");
  EXPECT_EQ(tarefa_->getCodigoEstadualMunicipio("3550308"), "100");
  EXPECT_EQ(tarefa_->getCodigoFederalMunicipio("3304557"), "");
  VARIAVEISGLOBAIS::DiretorioPrincipal = "/nao/existe/";
  EXPECT_EQ(tarefa_->getCodigoFederalMunicipio(""), "");  // no file is opened for an empty code
}

// ---- the histories

std::string hoje() { return std::to_string(DataNum(plat::formatDateTime("ddmmyyyy", plat::today()))); }

TEST_F(TarefaSincronizacaoDb, AFirstNameChangeSeedsTheHistoryAndTheSameDayRewritesTodaysRow) {
  empresaDPQW();
  registro();
  const std::vector<std::string> campos = {"Data", "CodigoEmpresa", "LinkEmpresa",
                                           "Nome", "NomeExtenso",   "NomeFantasia"};
  for (const char* nome : {"NOVA LTDA", "NOVISSIMA LTDA"}) {
    TDados d = dados();
    d.Nome = nome;
    ASSERT_TRUE(tarefa_->gravarCadastroGrupo(SistemaCadastro::DPQW, d));
    ASSERT_TRUE(tarefa_->gravarCadastroEmpresa(SistemaCadastro::DPQW, d));
    EXPECT_TRUE(tarefa_->getApresentarMensagem());
    // The company is the third record of its group: link 3.
    EXPECT_EQ(linhas(m().TBEmpRANomDPQW, kEmpresaDP, campos),
              (std::vector<std::string>{"20100115|7|3|VELHA LTDA|VELHA LIMITADA|VELHA",
                                        hoje() + "|7|3|" + nome + "|VELHA LIMITADA|VELHA"}));
  }
  // Neither the address nor the register office changed.
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaDP) + "\\EMPRAEND.QD")));
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaDP) + "\\EMPRAORG.QD")));
  // A change of a known date rewrites that row instead of today's.
  TDados d = dados();
  d.Nome = "DATADA";
  d.DataAlteracaoNome = 20100115;
  ASSERT_TRUE(tarefa_->gravarCadastroGrupo(SistemaCadastro::DPQW, d));
  ASSERT_TRUE(tarefa_->gravarCadastroEmpresa(SistemaCadastro::DPQW, d));
  EXPECT_EQ(linhas(m().TBEmpRANomDPQW, kEmpresaDP, {"Data", "Nome"}),
            (std::vector<std::string>{"20100115|DATADA", hoje() + "|NOVISSIMA LTDA"}));
}

TEST_F(TarefaSincronizacaoDb, ChangeTestsCompareWhatWouldBeStored) {
  empresaDPQW();
  registro();
  ASSERT_TRUE(grupoDPQW());  // sets the folders
  struct Caso {
    const char* nome;
    void (*mudar)(TDados&);
    bool nomeAlterado, enderecoAlterado, orgaoAlterado;
  };
  const Caso casos[] = {
      {"nothing", [](TDados&) {}, false, false, false},
      {"trade name, case only", [](TDados& d) { d.NomeFantasia = "Velha"; }, true, false, false},
      {"seal only", [](TDados& d) { d.ChancelaOrgaoRegistro = "CH9"; }, false, false, false},
      {"protocol and telephone",
       [](TDados& d) {
         d.ProtocoloOrgaoRegistro = "P";
         d.Telefone = "1";
       },
       false, false, false},
      {"kind empty against 0", [](TDados& d) { d.TipoOrgaoRegistro = ""; }, false, false, false},
      {"kind no number", [](TDados& d) { d.TipoOrgaoRegistro = "x"; }, false, false, false},
      {"kind 1", [](TDados& d) { d.TipoOrgaoRegistro = "1"; }, false, false, true},
      {"registration date", [](TDados& d) { d.DataAlteracaoOrgaoRegistro = 20200101; }, false, false, true},
      {"IBGE with a hyphen", [](TDados& d) { d.CodigoIbge = "330455-7"; }, false, false, false},
      {"IBGE empty against a number", [](TDados& d) { d.CodigoIbge = ""; }, false, true, false},
      {"state", [](TDados& d) { d.Estado = "SP"; }, false, true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TDados d = dados();
    c.mudar(d);
    EXPECT_EQ(tarefa_->historicoAlterado(SistemaCadastro::DPQW, HistoricoCadastro::Nome, d, 0), c.nomeAlterado);
    EXPECT_EQ(tarefa_->historicoAlterado(SistemaCadastro::DPQW, HistoricoCadastro::Endereco, d, 0), c.enderecoAlterado);
    EXPECT_EQ(tarefa_->historicoAlterado(SistemaCadastro::DPQW, HistoricoCadastro::OrgaoRegistro, d, 0),
              c.orgaoAlterado);
  }
  // A seal change alone writes no register-office row.
  TDados d = dados();
  d.ChancelaOrgaoRegistro = "CH9";
  ASSERT_TRUE(tarefa_->gravarCadastroEmpresa(SistemaCadastro::DPQW, d));
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaDP) + "\\EMPRAORG.QD")));
  // A name longer than its field is stored cut, and is no change afterwards.
  d.Nome = std::string(90, 'N');
  EXPECT_TRUE(tarefa_->historicoAlterado(SistemaCadastro::DPQW, HistoricoCadastro::Nome, d, 0));
  ASSERT_TRUE(tarefa_->gravarCadastroEmpresa(SistemaCadastro::DPQW, d));
  EXPECT_FALSE(tarefa_->historicoAlterado(SistemaCadastro::DPQW, HistoricoCadastro::Nome, d, 0));
  const Bytes r = registros(m().TBEmpresasDPQW, kEmpresaDP)[0];
  EXPECT_EQ(std::string(r.begin() + 4, r.begin() + 75), std::string(70, 'N') + '\0');
  EXPECT_EQ(linhas(m().TBEmpRANomDPQW, kEmpresaDP, {"Nome"}).size(), 2u);
}

// ---- the eSocial integrity check

// Sets the file's modification time to a local date and time.
void tocar(const std::filesystem::path& arquivo, int ano, int mes, int dia, int hora, int minuto, int segundo) {
  std::tm t{};
  t.tm_year = ano - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = hora;
  t.tm_min = minuto;
  t.tm_sec = segundo;
  t.tm_isdst = -1;
  const timeval tv[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
  ASSERT_EQ(utimes(arquivo.c_str(), tv), 0);
}

TEST_F(TarefaSincronizacaoDb, TheCheckRowGetsTheFilesDosAgeAndNothingElse) {
  empresaDPQW();
  registro();
  const std::string esocial = std::string(kEmpresaDP) + "\\ESOCIAL";
  check(esocial, 7, "EMPRAEND.QD", 5);
  check(esocial, 7, "X.QD", 6);
  escrever(local(std::string(kEmpresaDP) + "\\X.QD"), "dados");
  tocar(local(std::string(kEmpresaDP) + "\\X.QD"), 2024, 3, 15, 13, 45, 30);
  ASSERT_TRUE(grupoDPQW());  // sets the folders
  const std::string arquivoCheck = std::string(kEmpresaDP) + "\\ESOCIAL\\CHECK.QD";
  const std::string antes = ler(local(arquivoCheck));
  tarefa_->atualizarCheckESocial("C:\\S\\DPQW\\D1\\7\\", "X.QD", "7");
  const std::string depois = ler(local(arquivoCheck));
  ASSERT_EQ(depois.size(), antes.size());
  const std::size_t linha = depois.size() / 2;  // the second row
  for (std::size_t i = 0; i < depois.size(); ++i) {
    if (i < linha + 34 || i > linha + 37) {
      EXPECT_EQ(depois[i], antes[i]) << i;
    }
  }
  EXPECT_EQ(depois.substr(linha + 34, 4), "\xAF\x6D\x6F\x58");
}

TEST_F(TarefaSincronizacaoDb, TheGroupStepStampsTheFirstRowOfItsFile) {
  empresaDPQW();
  registro();
  const std::string esocial = std::string(kGrupoDP) + "\\ESOCIAL";
  check(esocial, 3, "EMPRESAS.QD", 1);
  check(esocial, 7, "EMPRESAS.QD", 2);
  ASSERT_TRUE(grupoDPQW());
  const auto idade = static_cast<int32_t>(plat::fileDosDateTime(local(std::string(kGrupoDP) + "\\EMPRESAS.QD")));
  EXPECT_NE(idade, 0);
  // The first row of the file in the index of file names: of equal names the
  // index lists the later insert first.
  EXPECT_EQ(idades(esocial), (std::vector<std::string>{"3|EMPRESAS.QD|1", "7|EMPRESAS.QD|" + std::to_string(idade)}));
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  VARIAVEISGLOBAIS::DiretorioPrincipal = local(esocial).string() + "/";
  QWDataSource ds;
  ds.SetTabela(&m().TBCheck);
  ds.SetDiretorioTipo(tdsPrincipal);
  ds.SetIndiceNome("Arquivo");
  ds.Open(true);
  ds.First();
  EXPECT_EQ(ds.GV("Empresa").inteiro(), 7);
  ds.Close();
}

TEST_F(TarefaSincronizacaoDb, ABranchIsCheckedInItsHeadOfficesFolder) {
  empresaDPQW(12);
  registro("D1", 12);
  escrever(local(std::string(kGrupoDP) + "\\1\\FILIAIS.QD"), "");
  gravar(m().TBFiliais, std::string(kGrupoDP) + "\\7", {{"CodigoFilial", 12}, {"CodigoEmpresa", 7}});
  const std::string matriz = std::string(kGrupoDP) + "\\7\\ESOCIAL";
  const std::string propria = std::string(kGrupoDP) + "\\12\\ESOCIAL";
  check(matriz, 7, "EMPRESAS.QD", 1);
  check(matriz, 12, "EMPRANOM.QD", 2);
  check(matriz, 12, "EMPRESAS.QD", 3);
  check(propria, 12, "EMPRESAS.QD", 4);
  TDados d = dados();
  ASSERT_TRUE(tarefa_->gravarCadastroGrupo(SistemaCadastro::DPQW, d));
  EXPECT_EQ(tarefa_->getCodigoEmpresaMatriz("C:\\S\\DPQW\\D1\\", 12), 7);
  EXPECT_EQ(tarefa_->getCodigoEmpresaMatriz("C:\\S\\DPQW\\D1\\", 13), 0);
  ASSERT_TRUE(tarefa_->gravarCadastroEmpresa(SistemaCadastro::DPQW, d));
  const auto idade = static_cast<int32_t>(plat::fileDosDateTime(local(std::string(kGrupoDP) + "\\12\\EMPRESAS.QD")));
  EXPECT_EQ(idades(matriz), (std::vector<std::string>{"7|EMPRESAS.QD|1", "12|EMPRANOM.QD|2",
                                                      "12|EMPRESAS.QD|" + std::to_string(idade)}));
  EXPECT_EQ(idades(propria), std::vector<std::string>{"12|EMPRESAS.QD|4"});
}

// ---- the run

TEST_F(TarefaSincronizacaoDb, AMissingTargetFileIsReportedAndCountsAsDone) {
  empresaEFQW();
  registro();
  struct Caso {
    const char* nome;
    const char* semArquivo;  // the DPQW table left out
    const char* mensagem;
    int sucessos;  // lines of success: the company step wrote its table
  };
  // Either way the other table is written, and no error message follows.
  const Caso casos[] = {
      {"group table", "S\\DPQW\\D1\\EMPRESAS.QD", "Arquivo não encontrado: C:\\S\\DPQW\\D1\\EMPRESAS.QD", 1},
      {"company table", "S\\DPQW\\D1\\7\\EMPRESAS.QD", "Arquivo não encontrado: C:\\S\\DPQW\\D1\\7\\EMPRESAS.QD", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sql("DELETE FROM tb_log RETURNING 1");
    sql("DELETE FROM tb_mensagens RETURNING 1");
    std::filesystem::remove_all(local("S\\DPQW"));
    empresaDPQW();
    std::filesystem::remove(local(c.semArquivo));
    listaEFQW("G1*15");
    tarefa_->Executar();
    EXPECT_EQ(textosMensagens(), std::vector<std::string>{c.mensagem});
    const auto l = logs();
    EXPECT_EQ(std::count(l.begin(), l.end(), "Sincronizado Cadastro de Empresas do DPQW."), c.sucessos);
    EXPECT_EQ(std::count(l.begin(), l.end(), "Finalizado sincronização do DPQW."), 1);
    // A missing table is never made by the writer.
    EXPECT_FALSE(std::filesystem::exists(local(c.semArquivo)));
    int gravados = 0;
    for (const char* pasta : {kGrupoDP, kEmpresaDP}) {
      const auto r = registros(m().TBEmpresasDPQW, pasta);
      const auto it = std::find_if(r.begin(), r.end(), [](const Bytes& b) { return b[2] == 7; });
      if (it != r.end() && std::string(it->begin() + 4, it->begin() + 13) == "NOVA LTDA") ++gravados;
    }
    EXPECT_EQ(gravados, 1);
  }
}

TEST_F(TarefaSincronizacaoDb, MarkerBasesAnswerTrueAndRefusedBasesFalseWithoutTouchingAFile) {
  empresaDPQW();
  const auto antes = ler(local(std::string(kGrupoDP) + "\\EMPRESAS.QD"));
  struct Caso {
    const char* base;
    bool resposta;
  };
  for (const auto& c : {Caso{"MAIS*DE*1*RESULTADO", true}, Caso{"NENHUM*RESULTADO", true}, Caso{"..", false},
                        Caso{"D1\\..\\D1", false}, Caso{"", false}}) {
    SCOPED_TRACE(c.base);
    sql("DELETE FROM tb_sincronizacao RETURNING 1");
    registro(c.base, 7);
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    TDados d = dados();
    d.Nome = "OUTRO NOME";
    EXPECT_EQ(tarefa_->sincronizar(SistemaCadastro::DPQW, d), c.resposta);
    if (std::string(c.base) == "MAIS*DE*1*RESULTADO") {
      EXPECT_EQ(tarefa_->getPastaPrincipal(), "C:\\S\\DPQW\\MAIS*DE*1*RESULTADO\\");
      EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, local("S\\DPQW\\MAIS*DE*1*RESULTADO").string() + "/");
    }
  }
  EXPECT_EQ(ler(local(std::string(kGrupoDP) + "\\EMPRESAS.QD")), antes);
  EXPECT_FALSE(std::filesystem::exists(local("S\\DPQW\\MAIS*DE*1*RESULTADO")));
  EXPECT_EQ(textosMensagens(), std::vector<std::string>{});
}

TEST_F(TarefaSincronizacaoDb, BadLinesAreReportedAndSkippedInTheListsOrder) {
  empresaEFQW();
  empresaDPQW();
  registro();
  listaEFQW("G1*1' OU Codigo>'0\r\n..*15\r\nG1*99\r\n2*5\r\n10*3\r\ng1*15\r\nG1*15\r\n");
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  VARIAVEISGLOBAIS::DiretorioPrincipal = "/antes/";
  tarefa_->Executar();
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, "/antes/");
  const std::vector<std::string> erros = {
      "Empresa não foi encontrada. Empresa 15 Diretório: C:\\S\\EFQW\\..\\",
      "Empresa não foi encontrada. Empresa 3 Diretório: C:\\S\\EFQW\\10\\",
      "Empresa não foi encontrada. Empresa 5 Diretório: C:\\S\\EFQW\\2\\",
      "Empresa não foi encontrada. Empresa 1' OU Codigo>'0 Diretório: C:\\S\\EFQW\\G1\\",
      "Empresa não foi encontrada. Empresa 99 Diretório: C:\\S\\EFQW\\G1\\",
  };
  EXPECT_EQ(logsDoTipo(10001), erros);
  EXPECT_EQ(textosMensagens(), erros);
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_mensagens WHERE titulo = 'Tarefa: 9 - Sincronizar'"), 5);
  const auto l = logs();
  // g1*15 and G1*15 are one line.
  EXPECT_EQ(std::count(l.begin(), l.end(), std::string("Processando, Inscrição Federal: ") + kCnpj), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "Sincronizado Cadastro de Empresas do DPQW."), 1);
  EXPECT_FALSE(std::filesystem::exists(local("S\\EFQW\\SISTEMA\\CadastroEmpAlterado_VORN.txt")));
}

TEST_F(TarefaSincronizacaoDb, ACompanyThatTakesNoPartIsReadAndWrittenNowhere) {
  empresaEFQW();
  empresaDPQW();
  registro("D1", 7, false);
  const auto antes = ler(local(std::string(kGrupoDP) + "\\EMPRESAS.QD"));
  listaEFQW("G1*15");
  tarefa_->Executar();
  const auto l = logs();
  EXPECT_EQ(std::count(l.begin(), l.end(), std::string("Processando, Inscrição Federal: ") + kCnpj), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "Iniciado sincronização do DPQW."), 0);
  EXPECT_EQ(ler(local(std::string(kGrupoDP) + "\\EMPRESAS.QD")), antes);
}

TEST_F(TarefaSincronizacaoDb, EveryListIsReadOnceAndDeleted) {
  empresaEFQW();
  empresaDPQW();
  registro();
  const std::string processando = std::string("Processando, Inscrição Federal: ") + kCnpj;
  struct Caso {
    const char* nome;
    const char* lista;     // nullptr: none
    const char* trabalho;  // a working list left by a stopped run; nullptr: none
    int leituras;
  };
  const Caso casos[] = {
      {"an empty list", "", nullptr, 0},
      {"a leftover working list alone", nullptr, "G1*15", 1},
      {"a leftover and a new list", "G1*15", "G1*15", 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sql("DELETE FROM tb_log RETURNING 1");
    if (c.lista) listaEFQW(c.lista);
    if (c.trabalho) listaEFQW(c.trabalho, "CadastroEmpAlterado_VORN.txt");
    tarefa_->Executar();
    const auto l = logs();
    EXPECT_EQ(std::count(l.begin(), l.end(), "Processando alterações do Cadastro de Empresas do EFQW."),
              (c.lista ? 1 : 0) + (c.trabalho ? 1 : 0));
    EXPECT_EQ(std::count(l.begin(), l.end(), processando), c.leituras);
    EXPECT_TRUE(std::filesystem::is_empty(local("S\\EFQW\\SISTEMA")));
  }
}

TEST_F(TarefaSincronizacaoDb, AFailedRenameEndsTheRunAndKeepsTheList) {
  listaEFQW("G1*15");
  TarefaRenomeiaMal tarefa;
  try {
    tarefa.Executar();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Ocorreu um erro ao renomear o arquivo de controle.");
  }
  EXPECT_EQ(ler(local("S\\EFQW\\SISTEMA\\CadastroEmpAlterado.txt")), "G1*15");
  EXPECT_FALSE(std::filesystem::exists(local("S\\EFQW\\SISTEMA\\CadastroEmpAlterado_VORN.txt")));
}

}  // namespace
