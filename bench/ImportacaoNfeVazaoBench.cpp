// Documents per second of the NF-e import end to end, as a scheduled run
// makes it: one company of a work group of real record files, N generated
// NF-e files of 3 to 10 items each (two thirds exits of the company to a few
// hundred customers, one third entries from five suppliers whose products the
// company links), the import files published into DADOSGERAIS and every
// source moved to the processed folder. The shared data holds NCM
// conversion rows for some of the documents' NCMs, or no conversion tables
// at all (an installation without them). The documents are UTF-8, or
// Windows-1252 declared as ISO-8859-1 (as some issuers send them), which
// the import rewrites as UTF-8. Beside it, a parse of the same files by
// libxml2 alone (what reading the documents costs before any of the
// import's own work).
//
// The products and links the entries create are made by one run before the
// measured ones, so every measured run finds them, as an office's runs do.
// The import publishes in batches whose sync runs on threads of their own:
// its CPU column is the whole process's.
//
// Beside them, the ways a batch of 256 import files (3 KB each) can be made
// durable: one syncfs of the folder's filesystem, fdatasync of the files
// from eight threads at once (what the import does), and one fsync after
// another (what it did per file).
//
// Needs a database cluster prepared as the tests' fixture prepares it; from
// the repository, in one shell (the fixture names its cluster after the shell
// that starts it, and the benchmark finds it through its parent):
//   cmake --build build/release --target importacao_nfe_vazao_bench vorn_db_template
//   scripts/pg-test-fixture.sh setup /tmp/vb_estado build/release/server/persistence/vorn_db_template
//   VORN_TEST_PG=/tmp/vb_estado build/release/bench/importacao_nfe_vazao_bench
//   scripts/pg-test-fixture.sh cleanup /tmp/vb_estado
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Secrets.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/model/TAgenda.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/TQuery.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCnpjEmpresa = "99888777000166";
constexpr int kFornecedores = 5;
constexpr int kProdutosPorFornecedor = 40;
constexpr int kClientes = 300;

std::string doisDigitos(long long centavos) {
  std::string t = std::to_string(centavos / 100) + ".";
  const long long c = centavos % 100;
  return t + (c < 10 ? "0" : "") + std::to_string(c);
}

std::string cnpj(int base, int n) {
  std::string t = std::to_string(base * 1000000LL + n);
  return std::string(14 - std::min<std::size_t>(14, t.size()), '1') + t;
}

// One NF-e: an exit of the company or an entry from a supplier; in
// Windows-1252 when asked.
std::string gerarNota(std::mt19937& aleatorio, int numero, bool windows1252) {
  const bool entrada = numero % 3 == 2;
  const int itens = 3 + static_cast<int>(aleatorio() % 8);
  const int parte = static_cast<int>(aleatorio() % (entrada ? kFornecedores : kClientes));
  const std::string outro = entrada ? cnpj(11, parte) : cnpj(33, parte);
  const std::string cfop = entrada ? "6102" : "5102";
  std::string chave = "35240599888777000166550010" + std::to_string(100000000 + numero) + "1";
  chave += std::string(44 - chave.size(), '7');
  const std::string emitente = entrada ? outro : kCnpjEmpresa;
  const std::string destino = entrada ? kCnpjEmpresa : outro;
  const std::string ufEmitente = entrada ? "PR" : "SP";
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
                  "<infNFe Id=\"NFe" +
                  chave +
                  "\" versao=\"4.00\">"
                  "<ide><cUF>35</cUF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie><nNF>" +
                  std::to_string(numero + 1) +
                  "</nNF><dhEmi>2024-05-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><finNFe>1</finNFe></ide>"
                  "<emit><CNPJ>" +
                  emitente + "</CNPJ><xNome>COM\u00c9RCIO DE A\u00c7\u00daCAR " + emitente +
                  "</xNome>"
                  "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>10</nro><xBairro>CENTRO</xBairro><cMun>4106902</cMun>"
                  "<UF>" +
                  ufEmitente +
                  "</UF><CEP>80000000</CEP><cPais>1058</cPais><fone>4133334444</fone></enderEmit>"
                  "<IE>9012345678</IE></emit>"
                  "<dest><CNPJ>" +
                  destino + "</CNPJ><xNome>DESTINO " + destino +
                  "</xNome>"
                  "<enderDest><xLgr>AV PAULISTA</xLgr><nro>1000</nro><cMun>3550308</cMun><UF>SP</UF></enderDest>"
                  "<IE>111222333444</IE></dest>";
  long long totalProdutos = 0, totalIcms = 0;
  for (int i = 1; i <= itens; ++i) {
    const int produto = static_cast<int>(aleatorio() % kProdutosPorFornecedor);
    const long long quantidade = 1 + aleatorio() % 20;
    const long long unitario = 100 + aleatorio() % 10000;
    const long long valor = quantidade * unitario;
    const long long icms = valor * 12 / 100;
    totalProdutos += valor;
    totalIcms += icms;
    x += "<det nItem=\"" + std::to_string(i) + "\"><prod><cProd>P" + std::to_string(produto) +
         "</cProd><cEAN>SEM GTIN</cEAN><xProd>A\u00c7\u00daCAR CRISTAL N\u00ba " + std::to_string(produto) +
         "</xProd><NCM>" + std::to_string(17019900 + produto % 20) + "</NCM><CFOP>" + cfop +
         "</CFOP><uCom>UN</uCom><qCom>" + std::to_string(quantidade) + ".0000</qCom><vUnCom>" + doisDigitos(unitario) +
         "</vUnCom><vProd>" + doisDigitos(valor) +
         "</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>" + doisDigitos(valor) +
         "</vBC><pICMS>12.00</pICMS><vICMS>" + doisDigitos(icms) + "</vICMS></ICMS00></ICMS></imposto></det>";
  }
  x += "<total><ICMSTot><vBC>" + doisDigitos(totalProdutos) + "</vBC><vICMS>" + doisDigitos(totalIcms) +
       "</vICMS><vProd>" + doisDigitos(totalProdutos) + "</vProd><vNF>" + doisDigitos(totalProdutos) +
       "</vNF></ICMSTot></total><pag><detPag><indPag>0</indPag><vPag>" + doisDigitos(totalProdutos) +
       "</vPag></detPag></pag></infNFe></NFe></nfeProc>";
  if (!windows1252) return x;
  x.replace(x.find("UTF-8"), 5, "ISO-8859-1");
  return plat::cp1252::fromUtf8(x);
}

// The 201-byte link record of a CFOP to a history (scheme 1).
std::string vinculo(int32_t cfop, int32_t historico, int32_t cfopEntrada) {
  std::string r(201, '\0');
  r[0] = r[200] = '*';
  const auto le32 = [&](std::size_t pos, int32_t v) {
    for (int i = 0; i < 4; ++i) r[pos + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le32(2, cfop);
  le32(6, historico);
  r[10] = 1;
  le32(17, cfopEntrada);
  return r;
}

void gravar(QWTable& tabela, const fs::path& pasta, const std::function<void(QWDataSource&)>& preencher) {
  QWDataSource ds("DSGravarBench");
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pasta.string() + "/");
  ds.SetValidarCampos(false);
  ds.Open(false);
  ds.Insert();
  preencher(ds);
  ds.Post();
  ds.Close();
}

// A work group with one company over a database of the fixture's template.
struct Cenario {
  plat::testdb::TestDatabase banco;
  vorn_test::TempDir raiz{"bench-nfe"};
  std::unique_ptr<TDMMensagens> mensagens;
  fs::path modelos;  // the generated files, copied into the import folder before each run

  Cenario(int documentos, bool tabelas, bool windows1252) {
    plat::db::define("pg_qw", banco.settings());
    mensagens = std::make_unique<TDMMensagens>();
    TQuery q;
    q.open("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'Q:\\SIS' RETURNING 1");
    if (q.open("SELECT count(*) FROM tb_configuracao_tarefas")[0][0].asInt() == 0)
      q.open("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'Q:\\SIS') "
             "RETURNING 1");
    q.open("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (31, 'Fiscal') RETURNING 1");
    plat::PathMapper mapa;
    mapa.mapDrive('Q', raiz.path());
    plat::PathMapper::setGlobal(mapa);
    const auto segredos = raiz.path() / "secrets.conf";
    std::ofstream(segredos) << "integridade_prefixo=Pf#1\nintegridade_sufixo=sufixo-9ABC\n";
    ::chmod(segredos.c_str(), 0600);
    plat::secrets::setPath(segredos);

    fs::create_directories(dadosGerais() / "EFQW" / "Arquivos_Importar");
    fs::create_directories(pastaNfe() / "Arquivos_Importar");
    TTarefaImportacaoNfe t;
    gravar(t.TBEmpresasEFQW, grupo(), [](QWDataSource& ds) {
      ds.SV("Codigo", 1);
      ds.SV("Nome", "COMERCIO MODELO LTDA");
      ds.SV("CNPJ", kCnpjEmpresa);
      ds.SV("UF", "SP");
      ds.SV("EsquemaVinculosHist", 1);
    });
    gravar(t.DMInterligacoesEfqw.TBConfigInterligacoes, dadosGerais(), [](QWDataSource& ds) {
      ds.SV("Cnpj", kCnpjEmpresa);
      ds.SV("ProdutosEntradas", 1);
    });
    std::ofstream(grupo() / "VNHIS.QD", std::ios::binary) << vinculo(5102, 1, 0) + vinculo(6102, 2, 2102);
    for (int h = 1; h <= 2; ++h)
      gravar(t.DMInterligacoesEfqw.TBHistoricos, grupo(),
             [h](QWDataSource& ds) { ds.SV("Descricao", "HISTORICO " + std::to_string(h)); });
    // Conversion rows of the shared data for some of the documents' NCMs
    // (the settings' schemes are 0).
    for (int n = 0; n < (tabelas ? 10 : 0); ++n)
      gravar(t.DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins, dadosGerais(), [n](QWDataSource& ds) {
        ds.SV("CodigoEsquema", 0);
        ds.SV("Ncm", std::to_string(17019900 + n));
        ds.SV("TabelaPisCofins", 1);
        ds.SV("ItemTabelaPisCofins", 100 + n);
      });
    for (int n = 10; n < (tabelas ? 15 : 10); ++n)
      gravar(t.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional, dadosGerais(), [n](QWDataSource& ds) {
        ds.SV("CodigoEsquema", 0);
        ds.SV("Ncm", std::to_string(17019900 + n));
        ds.SV("ClassificacaoSN", 1);
        ds.SV("ImpostoSN", 1);
        ds.SV("TipoSN", 1);
      });
    for (int f = 0; f < kFornecedores; ++f)
      gravar(t.DMFornecedores.TBFornecedores, pastaEmpresa(), [f](QWDataSource& ds) {
        ds.SV("Nome", "FORNECEDOR " + std::to_string(f));
        ds.SV("Cnpj", cnpj(11, f));
        ds.SV("Estado", "PR");
        ds.SV("CodContabil", 2101);
      });

    modelos = raiz.path() / "modelos";
    fs::create_directories(modelos);
    std::mt19937 aleatorio(20240510);
    for (int i = 0; i < documentos; ++i) {
      char nome[32];
      std::snprintf(nome, sizeof nome, "NFe%06d.xml", i);
      std::ofstream(modelos / nome, std::ios::binary) << gerarNota(aleatorio, i, windows1252);
    }
  }
  ~Cenario() {
    plat::PathMapper::setGlobal({});
    plat::db::undefine("pg_qw");
  }

  fs::path dadosGerais() const { return raiz.path() / "SIS" / "DADOSGERAIS"; }
  fs::path grupo() const { return raiz.path() / "SIS" / "EFQW" / "GRUPO"; }
  fs::path pastaEmpresa() const { return grupo() / "1"; }
  fs::path pastaNfe() const { return pastaEmpresa() / "NFE"; }

  // The import folder holds the documents again; nothing published or
  // processed is left from a previous run.
  void preparar() {
    for (const fs::path& p : {dadosGerais() / "EFQW" / "Arquivos_Importar", pastaNfe() / "Arquivos_Processados",
                              pastaNfe() / "Arquivos_Nao_Processados"})
      for (const auto& e : fs::directory_iterator(p)) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(modelos))
      fs::copy_file(e.path(), pastaNfe() / "Arquivos_Importar" / e.path().filename());
  }

  // One run of the task over the company; the documents processed.
  std::size_t importar() {
    TTarefaImportacaoNfe t;
    t.setId(7);
    t.setTipoTarefa(10015);
    t.setDescricao("Importa\u00e7\u00e3o NF-e");
    t.getSistema().setSigla("EFQW");
    t.setBase("GRUPO");
    t.getListaCodigosEmpresas() = {"1"};
    TAgenda agenda;
    agenda.setId(31);
    agenda.setDescricao("Fiscal");
    auto copia = std::make_unique<TTarefa>();
    copia->setId(t.getId());
    copia->setTipoTarefa(t.getTipoTarefa());
    copia->setDescricao(t.getDescricao());
    copia->setBase(t.getBase());
    copia->getListaCodigosEmpresas() = t.getListaCodigosEmpresas();
    agenda.getTarefas().add(std::move(copia));
    t.setIdHistoricoAgendamento(TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda));
    t.setIdAgendamento(31);
    t.Executar();
    std::size_t processados = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(pastaNfe() / "Arquivos_Processados")) ++processados;
    return processados;
  }
};

void BM_ImportacaoNfe(benchmark::State& state) {
  const auto documentos = static_cast<std::size_t>(state.range(0));
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  Cenario cenario(static_cast<int>(documentos), state.range(1) != 0, state.range(2) != 0);
  fs::create_directories(cenario.pastaNfe() / "Arquivos_Processados");
  fs::create_directories(cenario.pastaNfe() / "Arquivos_Nao_Processados");
  // The run that creates the entries' products and links.
  cenario.preparar();
  if (cenario.importar() != documentos) state.SkipWithError("warm-up run left documents unprocessed");
  for (auto _ : state) {
    state.PauseTiming();
    cenario.preparar();
    state.ResumeTiming();
    if (cenario.importar() != documentos) state.SkipWithError("documents left unprocessed");
  }
  state.counters["documentos_s"] =
      benchmark::Counter(static_cast<double>(documentos * state.iterations()), benchmark::Counter::kIsRate);
}

// The same files read by libxml2 into a tree (the import's own parser and
// options), one after another.
void BM_AnaliseLibxml2(benchmark::State& state) {
  const auto documentos = static_cast<std::size_t>(state.range(0));
  vorn_test::TempDir pasta{"bench-nfe-xml"};
  std::mt19937 aleatorio(20240510);
  std::vector<std::string> nomes;
  for (std::size_t i = 0; i < documentos; ++i) {
    nomes.push_back(pasta / ("NFe" + std::to_string(i) + ".xml"));
    std::ofstream(nomes.back(), std::ios::binary) << gerarNota(aleatorio, static_cast<int>(i), state.range(1) != 0);
  }
  for (auto _ : state)
    for (const std::string& nome : nomes) {
      plat::xml::Document d = plat::xml::Document::load(nome);
      benchmark::DoNotOptimize(d.root());
    }
  state.counters["documentos_s"] =
      benchmark::Counter(static_cast<double>(documentos * state.iterations()), benchmark::Counter::kIsRate);
}

// Arg: 0 syncfs, 1 fdatasync from eight threads, 2 fsync one after another.
void BM_DurabilidadeLote(benchmark::State& state) {
  vorn_test::TempDir pasta{"bench-nfe-sync"};
  const std::string bytes(3000, 'x');
  std::vector<std::string> nomes;
  for (int i = 0; i < 256; ++i) nomes.push_back(pasta / ("f" + std::to_string(i)));
  const auto sincronizarPasta = [&] {
    const int fd = ::open(pasta.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) state.SkipWithError("folder sync failed");
    if (fd >= 0) ::close(fd);
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int> fds;
    for (const std::string& n : nomes) {
      const int fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        state.SkipWithError("write failed");
      fds.push_back(fd);
    }
    state.ResumeTiming();
    if (state.range(0) == 0) {
      if (::syncfs(fds.front()) != 0) state.SkipWithError("syncfs failed");
    } else if (state.range(0) == 1) {
      std::atomic<std::size_t> proximo{0};
      std::atomic<bool> falhou{false};
      const auto trabalhar = [&] {
        for (std::size_t i; (i = proximo++) < fds.size();)
          if (::fdatasync(fds[i]) != 0) falhou = true;
      };
      {
        std::vector<std::jthread> ajudantes;
        for (int t = 1; t < 8; ++t) ajudantes.emplace_back(trabalhar);
        trabalhar();
      }
      if (falhou) state.SkipWithError("fdatasync failed");
    } else {
      for (const int fd : fds)
        if (::fsync(fd) != 0) state.SkipWithError("fsync failed");
    }
    sincronizarPasta();
    state.PauseTiming();
    for (const int fd : fds) ::close(fd);
    for (const std::string& n : nomes) ::unlink(n.c_str());
    state.ResumeTiming();
  }
  state.counters["arquivos_s"] =
      benchmark::Counter(static_cast<double>(nomes.size() * state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Args: documents, conversion tables present, Windows-1252 documents.
BENCHMARK(BM_ImportacaoNfe)
    ->ArgsProduct({{2000}, {0, 1}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// Args: documents, Windows-1252 documents.
BENCHMARK(BM_AnaliseLibxml2)->ArgsProduct({{2000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DurabilidadeLote)
    ->DenseRange(0, 2)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
