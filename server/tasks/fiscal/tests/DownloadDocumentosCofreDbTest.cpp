// The NF-e vault download task against a loopback HTTPS vault with
// certificates made by the test: the requests as sent, the keys taken and
// refused, filing in caches and import folders, the closing records, and
// the failures of the calls.
#include "server/tasks/fiscal/TTarefaDownloadDocumentosCofre.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/HttpClient.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/testing/Files.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/fiscal/tests/EmpresasEfqwTeste.h"
#include "server/tasks/fiscal/tests/PastaSistemasDb.h"

namespace fs = std::filesystem;
using plat::http::test::TlsServer;

namespace {

// The same CNPJ is company 1 in the table, the recipient in nota() and the account in the search
// body.
constexpr const char* kEmpresa = "99888777000166";
constexpr const char* kPesquisa = "/nfe/api/pesquisa-notas";
// Answers are set for this path without its query, so one answer serves the downloads of every
// key.
constexpr const char* kDownload = "/download-disponibilizacao/";

// Keys of January 2027 (the run's day is 2027-01-10).
std::string chave(int n, const std::string& aamm = "2701", const std::string& modelo = "55") {
  // Adding 1000000000 and cutting the first digit pads with zeros: n = 1 gives 000000001.
  const std::string numero = std::to_string(1000000000 + n).substr(1);  // nine digits
  // The parts add up to the 44 characters of an access key: 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 + 1.
  // The final 7 is fixed and not a computed check digit.
  return "42" + aamm + "11222333000181" + modelo + "001" + numero + "1" + numero.substr(1) + "7";
}

std::string lista(const std::vector<std::string>& chaves) {
  std::string r = "[";
  // A size above 1 means that an entry already follows the bracket, so the comma goes between
  // entries and an empty list stays "[]".
  for (const std::string& c : chaves)
    r += (r.size() > 1 ? "," : "") + std::string("{\"nfe_chave_acesso\":\"") + c + "\"}";
  return r + "]";
}

// An NF-e of a supplier to the company, key `k`, with an accented name.
std::string nota(const std::string& k, const std::string& dhEmi = "2027-01-05T10:00:00-03:00") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc><NFe><infNFe Id=\"NFe" + k +
         "\"><ide><serie>1</serie><nNF>45</nNF><dhEmi>" + dhEmi +
         "</dhEmi><tpNF>1</tpNF></ide><emit><CNPJ>11222333000181</CNPJ><xNome>MOINHO S\xC3\x83O JO\xC3\x83O</xNome>"
         "</emit><dest><CNPJ>" +
         kEmpresa +
         "</CNPJ></dest><total><ICMSTot><vICMS>1.00</vICMS><vNF>10.5</vNF>"
         "</ICMSTot></total></infNFe></NFe></nfeProc>";
}

// The test's authority (trusted through the trust folder) and its server
// certificate for 127.0.0.1; the untrusted ones are made only by the test
// that needs them (openssl is slow on a busy machine).
class CertificadosCofre {
 public:
  CertificadosCofre() {
    plat::testcerts::gerarAutoridade(pasta.path() / "ca", autoridade);
    fs::create_directories(pasta.path() / "confianca");
    fs::copy_file(autoridade.certificado, pasta.path() / "confianca" / "ca.pem");
    plat::testcerts::gerarPem(pasta.path(), "servidor", plat::testcerts::pedidoServidor("127.0.0.1", &autoridade),
                              servidor);
  }
  // A server certificate of another authority, and one of ours for another host.
  void gerarNaoConfiaveis() {
    // Each pair breaks one condition: the first has the right host but an authority outside the
    // trust folder, the second the right authority but the wrong host.
    plat::testcerts::gerarAutoridade(pasta.path() / "outra", outra);
    plat::testcerts::gerarPem(pasta.path(), "estranho", plat::testcerts::pedidoServidor("127.0.0.1", &outra), estranho);
    plat::testcerts::gerarPem(pasta.path(), "outrohost", plat::testcerts::pedidoServidor("10.9.8.7", &autoridade),
                              outroHost);
  }
  vorn_test::TempDir pasta;
  plat::testcerts::Autoridade autoridade, outra;
  plat::testcerts::ParPem servidor, estranho, outroHost;
};

class DownloadCofreDb : public PastaSistemasDb {
 protected:
  // Making certificates is slow, so one set serves the whole suite. It is created before the first
  // test's constructor, which reads the trust folder from it.
  static void SetUpTestSuite() { certificados = new CertificadosCofre; }
  static void TearDownTestSuite() {
    delete certificados;
    certificados = nullptr;
  }

  DownloadCofreDb() {
    ConfiguracaoInternet internet;
    internet.confianca = std::make_shared<plat::http::TrustedCertificates>(certificados->pasta.path() / "confianca");
    // The internet settings are global; the destructor puts the defaults back so that the test
    // authority is not trusted beyond this fixture.
    configurarInternet(internet);
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (31, 'Cofre') RETURNING 1");
    tarefa.setId(9);
    tarefa.setTipoTarefa(10017);
    tarefa.setDescricao("Download NF-e Cofre");
    tarefa.getSistema().setSigla("EFQW");
    tarefa.setBase("GRUPO");
    tarefa.setRelogio(relogio);
    empresa(1, kEmpresa);
    contabilista();
  }
  ~DownloadCofreDb() override { configurarInternet({}); }

  // Each company has its own folder with a table of one record, unlike the fixtures that keep one
  // table for the group. CodigoContabilista 1 points to the record contabilista() writes, from
  // which the vault user comes.
  void empresa(int codigo, const std::string& cnpj) {
    const fs::path pasta = grupo() / std::to_string(codigo);
    fs::create_directories(pasta);
    gravarEmpresasEfqw(pasta, 1, [&](QWDataSource& ds, int) {
      ds.SV("Codigo", codigo);
      ds.SV("Nome", "EMPRESA " + std::to_string(codigo));
      ds.SV("CNPJ", cnpj);
      ds.SV("CodigoContabilista", 1);
    });
  }
  // The office (record 1 of the group's accountants) with its vault user.
  void contabilista() {
    QWTable contabilistas{"C"};
    definirTBContabEFQW(contabilistas);
    QWDataSource ds("DSContabTeste");
    ds.SetTabela(&contabilistas);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(grupo().string() + "/");
    // Just three fields are filled, so the check of the fields is turned off for this record.
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    ds.SV("Nome", "ESCRITORIO");
    ds.SV("CNPJ", "55444333000122");
    // This value and the office's CNPJ return in the search body as chaveD and cnpj, and in the
    // download address as chave_usuario and cpf_usuario.
    ds.SV("ChaveUsuarioCofre", "Segredo-123");
    ds.Post();
    // The table is closed before the task runs and reads the record.
    ds.Close();
  }
  void opcoes(std::initializer_list<const char*> ligadas) {
    // Options add up: a call turns on the named ones and leaves the others as they were.
    for (const char* nome : ligadas) tarefa.getCampoFormularioPorNome(nome).getValores() = {"TRUE"};
  }
  void servidor(const plat::testcerts::ParPem& par) {
    plat::http::test::TlsServerSettings ajustes;
    ajustes.certificate = par.certificado;
    ajustes.key = par.chave;
    // A second call replaces the running vault with one that has another certificate and an empty
    // list of requests.
    cofre = std::make_unique<TlsServer>(ajustes);
    // The address is known once the server exists, so the configuration follows it. The limit of
    // 300 seconds keeps slow machines from failing; a test that wants another limit must set it
    // after this call.
    tarefa.setConfiguracaoCofre({cofre->base(), std::chrono::seconds(300)});
  }
  int executar(std::vector<std::string> empresas = {"1"}) {
    tarefa.getListaCodigosEmpresas() = std::move(empresas);
    const int run = vorn_test::registrarExecucao(tarefa, 31, "Cofre");
    tarefa.Executar();
    return run;
  }
  // The messages as title|text, the company folder line that the message
  // service puts before a message left out.
  std::vector<std::string> mensagensSemPasta() {
    std::vector<std::string> r = mensagens();
    const std::string pasta = "Diret\u00f3rio: Q:\\SIS\\EFQW\\GRUPO\\1\\\n";
    const std::string pasta2 = "Diret\u00f3rio: Q:\\SIS\\EFQW\\GRUPO\\2\\\n";
    // The folder line is looked for right after the first '|' and cut only on an exact match, so
    // other messages stay whole. Without a '|' the comparison starts at 0, because npos + 1 wraps
    // around.
    for (std::string& l : r)
      for (const std::string& p : {pasta, pasta2})
        if (const std::size_t i = l.find('|'); l.compare(i + 1, p.size(), p) == 0) l.erase(i + 1, p.size());
    return r;
  }
  // Keeps the order in which the vault received the requests, so tests can compare sequences.
  std::vector<std::string> alvos(const std::string& metodo) const {
    std::vector<std::string> r;
    for (const auto& p : cofre->requests())
      if (p.method == metodo) r.push_back(p.target);
    return r;
  }
  // The cache lies in the general data folder and not under a company.
  fs::path cacheNfe() const { return dadosGerais() / "EFQW" / "NFE" / "CACHE"; }
  fs::path pastaNfe(int codigo, const char* tipo = "NFE") const {
    return grupo() / std::to_string(codigo) / tipo / "Arquivos_Importar";
  }
  // The exact target the vault should see, parameters in this order. The look-up of linked
  // documents differs only by the last parameter.
  std::string download(const std::string& k, bool vinculados = false) const {
    return std::string(kDownload) + "?chave=" + k + "&cpf_usuario=55444333000122&chave_usuario=Segredo-123" +
           "&extensao=xml" + (vinculados ? "&vinculados=1" : "");
  }

  static CertificadosCofre* certificados;
  // Declared before the task that is given this clock, so it outlives it. The fixed day gives the
  // search window 27/12/2026 to 09/01/2027, on which the months of the keys depend.
  RelogioTeste relogio{plat::encodeDateTime({2027, 1, 10, 9, 0, 0, 0})};
  TTarefaDownloadDocumentosCofre tarefa;
  std::unique_ptr<TlsServer> cofre;
};

CertificadosCofre* DownloadCofreDb::certificados = nullptr;

}  // namespace

TEST(DownloadCofre, JanelaDeBusca) {
  struct Caso {
    plat::DateTimeParts hoje;
    std::string inicio, fim;
  };
  // The window starts five days before the first of the current month and ends yesterday. For
  // 10/01/2027 that is 01/01 minus five, 27/12/2026, to 09/01/2027. On the first of a month both
  // ends fall in the month before, and 2024 shows the leap day counted: 01/03 minus five is 25/02.
  for (const Caso& c : {Caso{{2027, 1, 10, 9, 0, 0, 0}, "27/12/2026", "09/01/2027"},
                        Caso{{2023, 3, 1, 0, 0, 1, 0}, "24/02/2023", "28/02/2023"},
                        Caso{{2024, 3, 5, 23, 59, 0, 0}, "25/02/2024", "04/03/2024"}}) {
    RelogioTeste relogio{plat::encodeDateTime(c.hoje)};
    TTarefaDownloadDocumentosCofre t;
    t.setRelogio(relogio);
    EXPECT_EQ(t.getDataInicial(), c.inicio);
    EXPECT_EQ(t.getDataFinal(), c.fim);
  }
}

TEST(DownloadCofre, CorpoDaPesquisaCompactoEEscapado) {
  // The whole text is compared, so the order of the fields and the absence of spaces count. Page
  // number and size are strings too, and the slashes of the dates are not escaped.
  EXPECT_EQ(TTarefaDownloadDocumentosCofre::corpoPesquisa("55444333000122", "Segredo-123", "NFE", "AUT", "27/12/2026",
                                                          "09/01/2027", kEmpresa),
            "{\"modo\":\"1\",\"cnpj\":\"55444333000122\",\"chaveD\":\"Segredo-123\",\"origem\":\"NFE\",\"filtros\":"
            "{\"tipo\":\"AUT\",\"retornar_apenas_chaves\":\"1\",\"data_recebimento_inicial\":\"27/12/2026\","
            "\"data_recebimento_final\":\"09/01/2027\",\"cnpj_conta\":\"99888777000166\",\"paginacao\":"
            "{\"pagina\":\"1\",\"porpagina\":\"3000\"}}}");
  const std::string corpo =
      TTarefaDownloadDocumentosCofre::corpoPesquisa("a\"b", "c\\d\n\x01", "NFE", "AUT", "", "", "");
  EXPECT_NE(corpo.find("\"cnpj\":\"a\\\"b\",\"chaveD\":\"c\\\\d\\n\\u0001\""), std::string::npos) << corpo;
}

TEST(DownloadCofre, ChavesDaResposta) {
  struct Caso {
    std::string resposta;
    std::vector<std::string> chaves;
    bool erroParametros;
  };
  // The keys are cut out of the text rather than parsed, so in the second case what stands before
  // the list stays attached to the key. A list without its closing bracket gives no keys.
  // "success":false is reported as a parameter error when the answer holds a list, but not when it
  // stands alone.
  for (const Caso& c : {
           Caso{"[{\"nfe_chave_acesso\":\"A1\"},{\"nfe_chave_acesso\":\"B2\"}]", {"A1", "B2"}, false},
           Caso{"{\"dados\":[{\"nfe_chave_acesso\":\"A1\"}],\"x\":[1]}", {"{\"dados\":A1"}, false},
           Caso{"{\"success\":false,\"lista\":[]}", {}, true},
           Caso{"{\"success\":false}", {}, false},
           Caso{"[{\"nfe_chave_acesso\":\"A1\"}", {}, false},
           Caso{"[]", {}, false},
       }) {
    // Reset for each case, so an error flagged by one answer cannot show up in the next.
    bool erro = false;
    EXPECT_EQ(TTarefaDownloadDocumentosCofre::extrairChaves(c.resposta, erro), c.chaves) << c.resposta;
    EXPECT_EQ(erro, c.erroParametros) << c.resposta;
  }
}

TEST(DownloadCofre, ChavesQueViramNomesDeArquivo) {
  const std::string serv = "SERV" + std::string(46, '7');
  EXPECT_EQ(chave(1).size(), 44u);
  // The check is about use as a file name and not about digits: besides the 44 and 50 character
  // keys, "a&b c" passes too.
  for (const std::string& k : {chave(1), serv, std::string("a&b c")})
    EXPECT_TRUE(TTarefaDownloadDocumentosCofre::chaveValida(k)) << k;
  // Refused are an empty name, the two dot folders, anything with a separator or a drive colon,
  // control characters, and a name of 101 characters.
  for (const std::string& k : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                               std::string("a\\b"), std::string("C:x"), std::string("a\x01"), std::string(101, '1')})
    EXPECT_FALSE(TTarefaDownloadDocumentosCofre::chaveValida(k)) << k;
  // Either sign is enough: the prefix SERV in upper or lower case, whatever the length, or a
  // length of 50. A 44 character key has neither.
  EXPECT_TRUE(TTarefaDownloadDocumentosCofre::isChaveNfse(serv));
  EXPECT_TRUE(TTarefaDownloadDocumentosCofre::isChaveNfse("serv1"));
  EXPECT_TRUE(TTarefaDownloadDocumentosCofre::isChaveNfse(std::string(50, '1')));
  EXPECT_FALSE(TTarefaDownloadDocumentosCofre::isChaveNfse(chave(1)));
}

// One run of the NF-e group (cancelled NF-e list, authorised NF-e list,
// authorised NF-e of the other origin: the test vault answers the same list
// to all three) for a company without an NF-e import task.
TEST_F(DownloadCofreDb, BuscaBaixaArquivaERegistra) {
  servidor(certificados->servidor);
  // Each key stands for one outcome: k1 and dezembro are downloaded, fora is dropped for its
  // month, and processada is dropped because its file already lies in the processed folder.
  const std::string k1 = chave(1), fora = chave(2, "2611"), processada = chave(3), dezembro = chave(4, "2612");
  // December is the window's start month; November lies outside it.
  cofre->answer("POST", kPesquisa, 200, lista({k1, dezembro, fora, "../x", processada}));
  // Every download gets the document of k1, so the file written for dezembro takes its name from
  // the requested key and not from the content.
  cofre->answer("GET", kDownload, 200, nota(k1));
  fs::create_directories(grupo() / "1" / "NFE" / "Arquivos_Processados");
  std::ofstream(grupo() / "1" / "NFE" / "Arquivos_Processados" / (processada + ".xml")) << "x";
  opcoes({"checkNFE"});

  const int run = executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  const auto pedidos = cofre->requests();
  // Three searches and two downloads. The invalid key, the one from November and the processed one
  // cause no request.
  ASSERT_EQ(pedidos.size(), 5u);
  EXPECT_EQ(pedidos[0].method, "POST");
  EXPECT_EQ(pedidos[0].target, kPesquisa);
  EXPECT_EQ(pedidos[0].header("User-Agent"), "api-explorer-client");
  EXPECT_EQ(pedidos[0].header("Content-Type"), "application/json");
  // The first search asks for the cancelled documents, type CAN of origin NFS. Its dates are the
  // window of the fixed clock.
  EXPECT_EQ(pedidos[0].body,
            "{\"modo\":\"1\",\"cnpj\":\"55444333000122\",\"chaveD\":\"Segredo-123\",\"origem\":\"NFS\",\"filtros\":"
            "{\"tipo\":\"CAN\",\"retornar_apenas_chaves\":\"1\",\"data_recebimento_inicial\":\"27/12/2026\","
            "\"data_recebimento_final\":\"09/01/2027\",\"cnpj_conta\":\"99888777000166\",\"paginacao\":"
            "{\"pagina\":\"1\",\"porpagina\":\"3000\"}}}");
  // The first list files the document as cancelled; the next two find it in
  // the cache and download nothing.
  EXPECT_EQ(pedidos[1].method, "GET");
  EXPECT_EQ(pedidos[1].target, download(k1));
  EXPECT_EQ(pedidos[1].header("Accept"), "application/xml");
  EXPECT_EQ(pedidos[2].target, download(dezembro));
  for (std::size_t i : {3u, 4u}) EXPECT_EQ(pedidos[i].method, "POST");
  EXPECT_NE(pedidos[4].body.find("\"origem\":\"NFE\",\"filtros\":{\"tipo\":\"AUT\""), std::string::npos);

  // Cache only (no import task), as Windows-1252; the authorised list files
  // the cached document under its own name too.
  EXPECT_EQ(nomes(cacheNfe()), (std::vector<std::string>{dezembro + ".xml", dezembro + "_CANCELADA.xml", k1 + ".xml",
                                                         k1 + "_CANCELADA.xml"}));
  const std::string bytes = vorn_test::readText(cacheNfe() / (k1 + "_CANCELADA.xml"));
  // In Windows-1252 the letter is the single byte C3, directly followed by O. In UTF-8 the byte 83
  // would stand between them, so this text is found only after the conversion.
  EXPECT_NE(bytes.find("MOINHO S\xC3O JO\xC3O"), std::string::npos);
  // No import task is registered for the company, so nothing may wait in its import folder.
  EXPECT_TRUE(nomes(pastaNfe(1)).empty());
  EXPECT_FALSE(fs::exists(grupo() / "1" / "NFE" / "Arquivos_Processados" / (k1 + ".xml")));

  // The closing record of the document's month, from the cache.
  EXPECT_TRUE(fs::exists(grupo() / "1" / "COFR0127.QD"));
  EXPECT_EQ(mensagens()[0], "Download NF-e Cofre|Diret\u00f3rio: Q:\\SIS\\EFQW\\GRUPO\\1\\\nChave de acesso "
                            "inv\u00e1lida recebida do Cofre: '../x'.");
  const std::vector<std::string> m = mensagensSemPasta();
  // The refused key is in all three lists and is reported by each search.
  ASSERT_EQ(m.size(), 3u);
  for (const std::string& l : m)
    EXPECT_EQ(l, "Download NF-e Cofre|Chave de acesso inv\u00e1lida recebida do Cofre: '../x'.");
}

TEST_F(DownloadCofreDb, ComTarefaDeImportacaoVaiTambemParaAPastaDeImportar) {
  servidor(certificados->servidor);
  const std::string k1 = chave(1, "2612");
  cofre->answer("POST", kPesquisa, 200, lista({k1}));
  cofre->answer("GET", kDownload, 200, nota(k1, "2026-12-30T10:00:00-03:00"));
  // The import task is what opens the import folder to the download. Its base is written in lower
  // case while the task uses GRUPO, so the comparison has to ignore case.
  sql("INSERT INTO tb_tarefas (id_tarefa, id_cad_tarefa, base) VALUES (40, 10015, 'grupo') RETURNING 1");
  sql("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) VALUES (40, 1) RETURNING 1");
  opcoes({"checkNFCE"});
  const int run = executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  // The document lies in the import folder and in the cache under the same name.
  EXPECT_EQ(nomes(pastaNfe(1)), (std::vector<std::string>{k1 + "_CANCELADA.xml"}));
  EXPECT_EQ(nomes(cacheNfe()), (std::vector<std::string>{k1 + "_CANCELADA.xml"}));
  EXPECT_TRUE(fs::exists(grupo() / "1" / "COFR1226.QD"));
  // The second list finds the key in the import folder.
  EXPECT_EQ(alvos("GET").size(), 1u);
}

// A server certificate of an unknown authority or of another host fails the
// key search: no file, the company failed.
TEST_F(DownloadCofreDb, CertificadoNaoConfiavel) {
  // Made here and not in the fixture, so the other tests do not pay for these extra certificates.
  certificados->gerarNaoConfiaveis();
  for (const plat::testcerts::ParPem* par : {&certificados->estranho, &certificados->outroHost}) {
    sql("DELETE FROM tb_mensagens");
    servidor(*par);
    // A good answer is ready, so the failure can come from the certificate alone.
    cofre->answer("POST", kPesquisa, 200, lista({chave(1)}));
    opcoes({"checkNFSE"});
    const int run = executar();
    EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005"}));
    const std::vector<std::string> m = mensagensSemPasta();
    // checkNFSE makes two searches, and each reports its own failure. These messages start with
    // '|', that is, with an empty title.
    ASSERT_EQ(m.size(), 2u);
    for (const std::string& l : m) {
      EXPECT_EQ(l.rfind("|Erro ao buscar chaves do Cofre: ", 0), 0u) << l;
      // The search body carries the vault user's secret, which must not slip into the error text.
      EXPECT_EQ(l.find("Segredo-123"), std::string::npos);
    }
    // The connection is refused during the handshake, before a request and the secret in it are
    // sent.
    EXPECT_TRUE(cofre->requests().empty());
    EXPECT_TRUE(nomes(pastaNfe(1, "NFSE")).empty());
  }
}

TEST_F(DownloadCofreDb, ServidorQueParaDeEnviarFalhaNoLimite) {
  servidor(certificados->servidor);
  // Has to follow servidor(), which sets 300 seconds.
  tarefa.setConfiguracaoCofre({cofre->base(), std::chrono::seconds(1)});
  // The vault sends the start of a list and then falls silent. The half answer must count as a
  // failed search and not as an empty one.
  cofre->answerBroken("POST", kPesquisa, TlsServer::Broken::stall, "[{\"nfe_chave_acesso\":");
  opcoes({"checkNFSE"});
  const int run = executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005"}));
  const std::vector<std::string> m = mensagensSemPasta();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].rfind("|Erro ao buscar chaves do Cofre: ", 0), 0u) << m[0];
}

TEST_F(DownloadCofreDb, DocumentoVazioEParametrosIncorretos) {
  servidor(certificados->servidor);
  const std::string k = chave(1);
  cofre->answer("POST", kPesquisa, 200, lista({k}));
  // Status 200 with an empty body: the vault knows the key but has no document to give.
  cofre->answer("GET", kDownload, 200, "");
  opcoes({"checkNFSE"});
  tarefa.getListaCodigosEmpresas() = {"1"};
  const int run = executar();
  // A missing document is a warning, repeated by each of the two searches, and the company still
  // ends with 10004.
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  const std::vector<std::string> m = mensagensSemPasta();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "Download NF-e Cofre|A nota da chave '" + k +
                      "' foi localizada no CofreNFe, por\u00e9m a empresa emissora da mesma pode n\u00e3o ter "
                      "disponibilizado o XML para download");

  sql("DELETE FROM tb_mensagens");
  // Replaces the search answer of the first part. The list under "erros" matters, because
  // extrairChaves reports the parameter error when the answer holds a list.
  cofre->answer("POST", kPesquisa, 200, "{\"success\":false,\"erros\":[\"x\"]}");
  const int outra = executar();
  EXPECT_EQ(vorn_test::statusExecucao(outra), (std::vector<std::string>{"1/10004"}));
  // The round brackets choose the constructor with a count: two equal messages, one for each
  // search.
  EXPECT_EQ(mensagensSemPasta(),
            (std::vector<std::string>(
                2, "Download NF-e Cofre|Par\u00e2metros utilizados para consulta ao Cofre est\u00e3o incorretos")));
}

// A failure on the fifth key ends the list: keys six onwards wait.
TEST_F(DownloadCofreDb, FalhaNaQuintaChaveDeixaAsSeguintes) {
  servidor(certificados->servidor);
  std::vector<std::string> chaves;
  for (int n = 1; n <= 7; ++n) chaves.push_back(chave(n, "2701", "65"));
  cofre->answer("POST", kPesquisa, 200, lista(chaves));
  cofre->answer("GET", kDownload, 200, nota(chaves[0]));
  // The fifth key's cache entry cannot be read.
  fs::create_directories(cacheNfe() / (chaves[4] + ".xml"));
  opcoes({"checkNFCE"});
  const int run = executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005"}));
  std::vector<std::string> esperados;
  // The first four keys are requested once, although checkNFCE searches twice: the second search
  // finds them already stored. The fifth fails before its download, and six and seven are not
  // reached.
  for (int n = 0; n < 4; ++n) esperados.push_back(download(chaves[static_cast<std::size_t>(n)]));
  EXPECT_EQ(alvos("GET"), esperados);
  const std::vector<std::string> m = mensagensSemPasta();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].rfind("Download NF-e Cofre|Erro ao baixar nota com chave '" + chaves[4] + "' do Cofre.", 0), 0u)
      << m[0];
}

// NFS-e: the look-up of linked documents decides a cancellation; the
// company as taker keeps nothing, another taker's document is replaced by
// the cancellation document.
TEST_F(DownloadCofreDb, NfseCancelada) {
  // A second company with another CNPJ, so the same document has the company as taker in one case
  // and a stranger in the other.
  empresa(2, "11111111000191");
  servidor(certificados->servidor);
  const std::string k = "SERV" + std::string(46, '4');
  cofre->answer("POST", kPesquisa, 200, lista({k}));
  // The test vault answers the document and its look-up alike.
  const std::string cancelamento = "<Cancelamento>PEDIDO N\u00ba 1</Cancelamento>";
  std::string base64;
  {
    static constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t v = 0;
    int bits = 0;
    for (const char c : cancelamento) {
      // The cast keeps bytes above 127 from being extended with sign bits, which would spoil the
      // bits still waiting. Bits shifted out at the top have already been written.
      v = (v << 8) | static_cast<unsigned char>(c);
      bits += 8;
      while (bits >= 6) base64 += kAlfabeto[(v >> (bits -= 6)) & 0x3F];
    }
    // Leftover bits are filled with zeros on the right and the text padded to a multiple of four.
    // A lone "<" (3C) gives P for its first six bits, A for the other two, and then "==": PA==.
    if (bits > 0) base64 += kAlfabeto[(v << (6 - bits)) & 0x3F];
    while (base64.size() % 4) base64 += '=';
  }
  // Both requests share the path, so one body serves them: the XML names company 1 as taker, and
  // the JSON after it holds the cancelled state and the linked document in base64.
  cofre->answer("GET", kDownload, 200,
                "<Nfse><IdentificacaoTomador><CpfCnpj><Cnpj>99888777000166</Cnpj></CpfCnpj></IdentificacaoTomador>"
                "</Nfse>{\"situacao\":\"CAN\",\"vinculados\":[\"" +
                    base64 + "\"]}");
  opcoes({"checkNFSE"});
  const int run = executar({"1", "2"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004", "2/10004"}))
      << ::testing::PrintToString(mensagens());
  // Company 1 is the taker and keeps no file; company 2 is not and gets the cancellation document
  // under the key's name.
  EXPECT_TRUE(nomes(pastaNfe(1, "NFSE")).empty());
  ASSERT_EQ(nomes(pastaNfe(2, "NFSE")), (std::vector<std::string>{k + "_CANCELADA.xml"}));
  EXPECT_EQ(vorn_test::readText(pastaNfe(2, "NFSE") / (k + "_CANCELADA.xml")),
            "<Cancelamento>PEDIDO N\xBA 1</Cancelamento>");
  const std::vector<std::string> gets = alvos("GET");
  ASSERT_GE(gets.size(), 2u);
  // The look-up follows directly after the download of the same key.
  EXPECT_EQ(gets[1], download(k, true));
  EXPECT_TRUE(mensagensSemPasta().empty());
}

TEST_F(DownloadCofreDb, SemEnderecoDoCofreSoRegistraNoLog) {
  tarefa.setConfiguracaoCofre({});
  opcoes({"checkNFE"});
  const int run = executar();
  // No search is made, and the company stays at 10001, as does a company the run does not reach in
  // the test below.
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10001"}));
  // The single log row names the setting that is missing.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem LIKE '%EnderecoBase%'"), 1);
}

TEST_F(DownloadCofreDb, GrupoInvalidoNaoTocaPastaAlguma) {
  tarefa.setBase("../x");
  // An address is given so that the run does not end for lack of one and gets as far as the group.
  tarefa.setConfiguracaoCofre({"https://127.0.0.1:1", std::chrono::seconds(1)});
  // The folder's entries are listed before and after the run, so a folder created from the bad
  // group name would show.
  const std::vector<std::string> antes = nomes(raiz.path() / "SIS");
  const int run = executar({"1", "2"});
  // The group is the same for the whole list, so the run ends at the first company: it fails with
  // one message, and the second stays at 10001.
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005", "2/10001"}));
  EXPECT_EQ(mensagensSemPasta(), (std::vector<std::string>{"Download NF-e Cofre|Grupo inv\u00e1lido: ../x"}));
  EXPECT_EQ(nomes(raiz.path() / "SIS"), antes);
}
