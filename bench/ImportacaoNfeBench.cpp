// A supplier's NF-e whose product description is 4 MiB of bars took minutes
// to import while the same size of letters took a fraction of a second: the
// bars were removed in place, moving the whole tail at each one. Both run
// here side by side, through the import's own steps for a document (the file
// made UTF-8, parsed, the description read and written as the product and
// item records take it); the bars should stay within a small factor of the
// letters. The records' table look-ups need the database and are left out:
// they do not see the description.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/base/Utf8.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/ArquivoUtf8.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

namespace {

constexpr std::size_t kTamanhoDescricao = 4u << 20;

void importarDescricao(benchmark::State& state, char caractere) {
  vorn_test::TempDir raiz;
  plat::PathMapper mapa;
  mapa.mapDrive('Q', raiz.path());
  plat::PathMapper::setGlobal(mapa);
  std::filesystem::create_directories(raiz.path() / "EFQW" / "GRUPO" / "1");
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  auto t = std::make_unique<TTarefaImportacaoNfe>();
  t->setDiretorioPrincipalDaTarefa("Q:\\EFQW\\GRUPO\\");

  const std::string arquivo = (raiz.path() / "nota.xml").string();
  {
    std::ofstream f(arquivo, std::ios::binary);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<NFe><infNFe><det nItem=\"1\"><prod><cProd>1</cProd><xProd>"
      << std::string(kTamanhoDescricao, caractere)
      << "</xProd><NCM>22021000</NCM><CFOP>5102</CFOP><uCom>UN</uCom></prod></det></infNFe></NFe></nfeProc>";
  }
  // One document for every pass, its streams emptied as between the parts
  // of a document: the description's handling is measured, not the
  // allocation of a fresh 4 MiB stream.
  {
    TDocumentoImportacaoNfe documentoNfe(*t);
    TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documentoNfe);
    for (auto _ : state) {
      prepararArquivoUtf8(arquivo);
      d.Documento = std::make_unique<plat::xml::Document>(plat::xml::Document::load(arquivo));
      d.limparFluxos();
      // The description as the product record (0200) and the item record
      // (C170, its part past 120 characters) take it.
      const plat::xml::Node item = d.Documento->root().findFirst("det");
      d.escreverCampo(plat::utf8::substr(lerDecimalXml(item, "xProd", 2), 0, 120), d.Itens);
      d.escreverCampo(plat::utf8::substr(lerDecimalXml(item, "xProd", 2), 120, 30));
      benchmark::DoNotOptimize(d.Itens.data());
      benchmark::DoNotOptimize(d.Arquivo.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTamanhoDescricao));
  t.reset();
  plat::PathMapper::setGlobal({});
}

void BM_ImportacaoNfeDescricaoDeLetras(benchmark::State& state) { importarDescricao(state, 'A'); }
void BM_ImportacaoNfeDescricaoDeBarras(benchmark::State& state) { importarDescricao(state, '|'); }

}  // namespace

BENCHMARK(BM_ImportacaoNfeDescricaoDeLetras)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportacaoNfeDescricaoDeBarras)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
