// The NF-e import's unit (0190) and product (0200, 0220) records: every
// code an item record uses is declared once per document before it.
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

// Turns an item's unit and product into declaration records. gerarRegistroC170 calls the three
// record writers in turn for each detailed item: the unit goes to the Unidades stream, the product
// and its unit conversion to Itens. ListaUnidades and ListaItens remember what has been declared,
// so they must be emptied together with those streams, or a later part would use codes it never
// declares.
std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

}  // namespace

void TDocumentoImportacaoNfeRegistros::gerarRegistro0190(const std::string& unidade) {
  // Upper case comes before the insert, so "cx" and "CX" share one record.
  const std::string u = plat::utf8::upper(unidade);
  if (!ListaUnidades.insert(u).second) return;
  incrementarQuantidadeRegistros();
  escreverCampo("0190", Unidades);
  escreverCampo(u, Unidades);
  escreverCampo(getDescricaoUnidade(u), Unidades);
  encerrarRegistro(Unidades);
}

void TDocumentoImportacaoNfeRegistros::gerarRegistro0200(const std::string& produto, const plat::xml::Node& item) {
  // The first item of a product supplies its description, CFOP and NCM; later items with the same
  // code add nothing.
  if (!ListaItens.insert(produto).second) return;
  const std::string textoCfop = plat::trim(ler(item, "CFOP"));
  const int32_t cfop = textoCfop.empty() ? 0 : plat::strToInt(textoCfop);
  const std::string ncm = normalizarNcm(ler(item, "NCM"));

  incrementarQuantidadeRegistros();
  const auto campo = [&](const std::string& texto) { escreverCampo(texto, Itens); };
  campo("0200");
  campo(produto);
  campo(plat::utf8::substr(ler(item, "xProd"), 0, 120));
  campo(ler(item, "cEAN"));
  campo("");
  campo(plat::utf8::upper(ler(item, "uCom")));
  campo(cfop == 5933 || cfop == 6933 ? "09" : "00");
  campo(ncm);
  campo(ler(item, "EXTIPI"));
  for (int i = 0; i < 4; ++i) campo("");
  campo("_SPED_QW_");
  campo("0");
  campo("");
  campo("");
  // The look-up works on the member Ncm and may leave it in its other form ("8471301200" becomes
  // "84713012"), while the local ncm stays as written above for gerarRegistro0201.
  Ncm = ncm;
  if (buscarConversaoNcmPisCofins()) {
    QWDataSource& ds = Tarefa.DSConversaoNcmTabelasPisCofins;
    const auto itemTabela = static_cast<uint16_t>(ds.GV("ItemTabelaPisCofins").inteiro());
    campo(std::to_string(byteCampo(ds, "TabelaPisCofins")));
    // Item 0 means none and leaves the field blank; both branches write two fields.
    campo(itemTabela != 0 ? std::to_string(itemTabela) : std::string());
  } else {
    campo("0");
    campo("");
  }
  campo("");
  campo("");
  campo("0");
  campo("");
  campo("");
  campo("0");
  for (int i = 0; i < 8; ++i) campo("");
  encerrarRegistro(Itens);

  gerarRegistro0201(ncm);
}

void TDocumentoImportacaoNfeRegistros::gerarRegistro0220(const std::string& produto, const plat::xml::Node& item) {
  Tarefa.abrirParaConsulta(Tarefa.DSProdutos, Tarefa.getPastaEmpresa());
  if (!Tarefa.DSProdutos.BuscaKeyBD("CodigoProprio", produto, true, false)) return;
  const std::string estoque = plat::utf8::upper(plat::trim(Tarefa.DSProdutos.GT("UnEstoques")));
  const std::string unidade = plat::utf8::upper(ler(item, "uCom"));
  // The stock unit needs no conversion, so only a differing sales unit gets a 0220.
  if (estoque == unidade) return;
  incrementarQuantidadeRegistros();
  escreverCampo("0220", Itens);
  escreverCampo(unidade, Itens);
  escreverCampo(buscarFatorConversao(std::to_string(Tarefa.DSProdutos.GV("Codigo").inteiro()), unidade), Itens);
  escreverCampo("", Itens);
  encerrarRegistro(Itens);
}

std::string TDocumentoImportacaoNfeRegistros::buscarFatorConversao(const std::string& produto,
                                                                   const std::string& unidade) {
  QWDataSource& ds = Tarefa.DSFatorConversao;
  Tarefa.abrirParaConsulta(ds, Tarefa.getPastaEmpresa());
  // The key joins the internal product number, not the own code, and the unit: product 12 in CX is
  // "12;CX".
  if (!ds.BuscaKeyBD("CodProdUnMedida", produto + ";" + unidade, true, false)) return "1";
  return ds.GV("Fator").texto();
}
