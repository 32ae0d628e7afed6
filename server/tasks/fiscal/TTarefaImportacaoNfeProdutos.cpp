// The NF-e import task's product, supplier and unit look-ups: an entry's
// supplier product code becomes the company's own product code.
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/util/Formata.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/Participante.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"
#include "server/tasks/fiscal/TUnidadeMedida.h"

namespace {

constexpr TipoLog kLogErro = 10001;

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

// Blank or non-numeric text gives 0, so a missing municipality code is stored as 0 and a product
// code without digits after its prefix counts as number 0.
int64_t numero(const std::string& texto) { return plat::toInt64(plat::trim(texto)).value_or(0); }

// A data source of the task's own on a table of the company folder, open
// for writing with the checks off, as the server programs write.
void abrirParaGravar(QWDataSource& ds, QWTable& tabela, const std::string& pasta) {
  abrirNaPasta(ds, tabela, pasta, false);
}

}  // namespace

// For an entry the code is resolved in steps: find or create the supplier, look for its product
// link, then, if the settings allow it, create the product and the link. Documents that are not
// entries keep the XML's own code. An empty result means failure and comes with
// CancelarConversaoArquivo set.
std::string TTarefaImportacaoNfe::resolverCodigoProduto(const plat::xml::Node& item) {
  const std::string c = ler(item, "cProd");
  if (!Parametros.getEntrada()) return c;
  const int32_t s = buscarFornecedor();
  // Built before the look-ups because two refusals share it: no supplier, and no link while
  // product creation is switched off.
  const std::string m = "N\u00e3o foi encontrado 'V\u00ednculo de Produto' Fornecedor : '" +
                        formatarCpfCnpj(InscricaoEnvolvido) + " - C\u00f3digo Produto : " + c +
                        " - Empresa: " + formatarCpfCnpj(getInscricaoEmpresa()) +
                        " - Documento: " + (Documento ? ler(Documento->root(), "nNF") : std::string());
  const auto registrar = [&](const std::string& mensagem) {
    inserirLog(mensagem, kLogErro);
    CancelarConversaoArquivo = true;
    return std::string();
  };
  if (s == 0) return registrar(m);
  if (std::string p = buscarVinculoProduto(std::to_string(s), c); !p.empty()) return p;
  if (!ConfiguracoesInterligacao.getImportarDocumentoSemViculoProtutoFornecedor()) return registrar(m);
  const std::string p = criarProduto(item);
  if (p.empty()) return registrar("N\u00e3o foi poss\u00edvel inserir o produto com C\u00f3digo de Origem : " + c);
  // Stored so that the next document with this supplier and code finds the link and does not
  // create a second product.
  inserirVinculoProduto(s, c, p);
  return p;
}

// Returns the supplier's internal code, creating the record on a first miss. A result of 0 means
// that even the new record was not found under InscricaoEnvolvido.
int32_t TTarefaImportacaoNfe::buscarFornecedor() {
  const std::string i = InscricaoEnvolvido;
  const auto procurar = [&]() -> int32_t {
    abrirParaConsulta(DSFornecedores, getPastaEmpresa());
    // A CPF has 11 digits and a CNPJ 14, so the Cpf key is tried only for values shorter than 12
    // characters; a 14-digit value that misses on Cnpj ends the search.
    if (DSFornecedores.BuscaKeyBD("Cnpj", i, true, false) ||
        (i.size() < 12 && DSFornecedores.BuscaKeyBD("Cpf", i, true, false))) {
      stFornecedor = bufferRegistro(DSFornecedores);
      return static_cast<int32_t>(DSFornecedores.GV("Codigo").inteiro());
    }
    return 0;
  };
  if (const int32_t codigo = procurar(); codigo != 0) return codigo;
  criarFornecedor();
  // The insert does not hand back a code, so the search is repeated to read it and to fill
  // stFornecedor.
  return procurar();
}

// Fills the supplier from the document's other party. The CNPJ or CPF written here is the key
// buscarFornecedor searches again afterwards.
void TTarefaImportacaoNfe::criarFornecedor() {
  const plat::xml::Node raiz = Documento ? Documento->root() : plat::xml::Node();
  // The issuer is the supplier only on an entry issued by a third party; in the other cases the
  // supplier's data is under "dest".
  const plat::xml::Node p =
      raiz ? raiz.findFirst(Parametros.getEntrada() && IndicadorDoEmitente == ieTerceiros ? "emit" : "dest")
           : plat::xml::Node();
  // The look-up just before left this source open for consultation; it has to be closed before it
  // is reopened for the insert.
  DSFornecedores.Close();
  DSFornecedores.SetPastaExplicita(getPastaEmpresa());
  DSFornecedores.SetValidarCampos(false);
  DSFornecedores.Open(false);
  FecharAoSair fechar{DSFornecedores};
  DSFornecedores.Insert();
  DSFornecedores.SV("Nome", ler(p, "xNome"));
  DSFornecedores.SV("NomeFantasia", ler(p, "xFant"));
  if (const std::string cnpj = ler(p, "CNPJ"); !cnpj.empty())
    DSFornecedores.SV("Cnpj", cnpj);
  else
    DSFornecedores.SV("Cpf", ler(p, "CPF"));
  DSFornecedores.SV("InscEst", inscricaoEstadualParticipante(ler(p, "IE"), Parametros.getUf()));
  std::string endereco = ler(p, "xLgr"), tipo, nome;
  // When a street type can be split off, it goes to Logradouro and only the rest to Endereco;
  // otherwise the whole text stays in Endereco.
  if (separarTipoLogradouro(endereco, tipo, nome)) {
    DSFornecedores.SV("Logradouro", tipo);
    endereco = nome;
  }
  DSFornecedores.SV("Endereco", endereco);
  DSFornecedores.SV("Numero", ler(p, "nro"));
  DSFornecedores.SV("Complemento", ler(p, "xCpl"));
  DSFornecedores.SV("Bairro", ler(p, "xBairro"));
  DSFornecedores.SV("Cep", ler(p, "CEP"));
  DSFornecedores.SV("Telefone", telefoneParticipante(ler(p, "fone")));
  DSFornecedores.SV("Estado", ler(p, "UF"));
  DSFornecedores.SV("CodMunIbge", numero(ler(p, "cMun")));
  DSFornecedores.SV("CodigoPais", ler(p, "cPais"));
  DSFornecedores.SV("CodContabil", 9999);
  DSFornecedores.Post();
}

// The key joins both parts with a semicolon: supplier 15 and code A7 search for "15;A7". The
// caller treats an empty result as no link, and stVinculoProduto changes only on a hit.
std::string TTarefaImportacaoNfe::buscarVinculoProduto(const std::string& fornecedor,
                                                       const std::string& codigoFornecedor) {
  abrirParaConsulta(DSVinculosProdutos, getPastaEmpresa());
  if (!DSVinculosProdutos.BuscaKeyBD("FornecedorCodigoFornece", fornecedor + ";" + codigoFornecedor, true, false))
    return {};
  stVinculoProduto = bufferRegistro(DSVinculosProdutos);
  return DSVinculosProdutos.GT("CodigoProprio");
}

void TTarefaImportacaoNfe::inserirVinculoProduto(int32_t fornecedor, const std::string& codigoFornecedor,
                                                 const std::string& codigoProprio) {
  // Keeps a second link from being added for a pair that already resolves to an own code.
  if (!buscarVinculoProduto(std::to_string(fornecedor), codigoFornecedor).empty()) return;
  DSVinculosProdutos.Close();
  DSVinculosProdutos.SetValidarCampos(false);
  DSVinculosProdutos.Open(false);
  FecharAoSair fechar{DSVinculosProdutos};
  DSVinculosProdutos.Insert();
  DSVinculosProdutos.SV("Fornecedor", fornecedor);
  DSVinculosProdutos.SV("CodigoProprio", codigoProprio);
  DSVinculosProdutos.SV("CodigoFornece", codigoFornecedor);
  DSVinculosProdutos.Post();
}

// Gives the next free VORN code. Nothing is reserved: until criarProduto posts the product,
// another call would give the same code.
std::string TTarefaImportacaoNfe::proximoCodigoProprio() {
  DSProdutos.Close();
  DSProdutos.SetPastaExplicita(getPastaEmpresa());
  DSProdutos.SetIndiceNome("Codigo");
  DSProdutos.SetFiltroExpr("CodigoProprio = 'VORN*'");
  DSProdutos.SetFiltrado(true);
  DSProdutos.Open(true);
  int64_t n = 0;
  // In Codigo order the last filtered row is the newest internal number, not necessarily the
  // highest VORN number.
  DSProdutos.MoveBy(tmUltimo);
  // Skips the four letters of the prefix and reads up to seven characters: VORN12 gives 12, so 13
  // is tried first. With no such product n stays 0 and the first code is VORN1.
  if (DSProdutos.CountReg() > 0) n = numero(plat::utf8::substr(DSProdutos.GT("CodigoProprio"), 4, 7));
  ++n;
  DSProdutos.SetFiltrado(false);
  // An own code of that form may exist under a lower internal number.
  while (DSProdutos.BuscaKeyBD("CodigoProprio", "VORN" + std::to_string(n), false, true)) ++n;
  DSProdutos.Close();
  return "VORN" + std::to_string(n);
}

// Posts the product first, then the tax rows that refer to its internal number.
std::string TTarefaImportacaoNfe::criarProduto(const plat::xml::Node& item) {
  const std::string codigo = proximoCodigoProprio();
  DSProdutos.Close();
  DSProdutos.SetValidarCampos(false);
  DSProdutos.Open(false);
  FecharAoSair fechar{DSProdutos};
  DSProdutos.Insert();
  DSProdutos.SV("CodigoProprio", codigo);
  // Cut by characters, not bytes, so an accented letter at the limit is not split.
  DSProdutos.SV("Descricao", plat::utf8::substr(ler(item, "xProd"), 0, 120));
  const std::string u = plat::utf8::upper(ler(item, "uCom"));
  // Uses a data source of its own, so the product row being filled in DSProdutos is not disturbed.
  garantirUnidadeMedida(u);
  DSProdutos.SV("UnEstoques", u);
  DSProdutos.SV("Unidade", u);
  DSProdutos.SV("CestaBasica", ServicoValidacaoNcm.validarNcm(ler(item, "NCM")) ? 1 : 0);
  DSProdutos.Post();
  // The tax rows need the internal Codigo, which is read back from the posted row; if the row is
  // not found, the product code is returned without them.
  if (!DSProdutos.BuscaKeyBD("CodigoProprio", codigo, true, false)) return codigo;
  const auto k = static_cast<int32_t>(DSProdutos.GV("Codigo").inteiro());
  Ncm = normalizarNcm(ler(item, "NCM"));
  // On success the conversion source stands on the row that inserirTabelaPisCofins reads, so the
  // two calls must stay in this order.
  if (buscarConversaoNcmPisCofins()) inserirTabelaPisCofins(k);
  posicionarConversaoSimplesNacional(Ncm);
  inserirAjustesSimplesNacional(k);
  return codigo;
}

void TTarefaImportacaoNfe::garantirUnidadeMedida(const std::string& unidade) {
  QWDataSource ds("DSUnidadesMedidas");
  abrirParaGravar(ds, DMInterligacoesEfqw.TBUnidadesMedidas, getPastaEmpresa());
  FecharAoSair fechar{ds};
  // An existing unit is left as it is, including its description.
  if (ds.BuscaKeyBD("UnMedida", unidade, false, true)) return;
  ds.Insert();
  ds.SV("UnMedida", unidade);
  ds.SV("Descricao", getDescricaoUnidade(unidade));
  ds.Post();
}

void TTarefaImportacaoNfe::inserirTabelaPisCofins(int32_t produto) {
  QWDataSource& conversao = DSConversaoNcmTabelasPisCofins;
  const int64_t tabela = conversao.GV("TabelaPisCofins").inteiro();
  // A conversion row with table 0 names no PIS/COFINS table, so nothing is recorded for the
  // product.
  if (tabela == 0) return;
  QWDataSource ds("DSTabelasPisCofins");
  abrirParaGravar(ds, DMInterligacoesEfqw.TBTabelasPisCofins, getPastaEmpresa());
  FecharAoSair fechar{ds};
  ds.Insert();
  ds.SV("CodPrdSrv", produto);
  ds.SV("Mes", FormDataSB(std::to_string(AnoMes)));
  ds.SV("PISCOFINSTabela", tabela);
  ds.SV("PISCOFINSItemTabela", conversao.GV("ItemTabelaPisCofins").inteiro());
  ds.Post();
}

void TTarefaImportacaoNfe::inserirAjustesSimplesNacional(int32_t produto) {
  QWDataSource& linhas = DSConversaoNcmSimplesNacional;
  QWDataSource ds("DSAjustesSimplesNacional");
  abrirParaGravar(ds, DMInterligacoesEfqw.TBAjustesSimplesNacional, getPastaEmpresa());
  FecharAoSair fechar{ds};
  // Copies from the current row to the end without checking the NCM, so
  // posicionarConversaoSimplesNacional must run first. The cursor ends at Eof: another product
  // needs it positioned again.
  for (; !linhas.Eof(); linhas.Next()) {
    const int64_t classificacao = linhas.GV("ClassificacaoSN").inteiro();
    const int64_t imposto = linhas.GV("ImpostoSN").inteiro();
    ds.Insert();
    ds.SV("Produto", produto);
    ds.SV("MesAno", FormDataSB(std::to_string(AnoMes)));
    ds.SV("Classificacao", classificacao);
    // The IDX fields hold the same number as text: classification 3 is stored as 3 and as "3".
    ds.SV("ClassificacaoIDX", std::to_string(classificacao));
    ds.SV("Imposto", imposto);
    ds.SV("ImpostoIDX", std::to_string(imposto));
    ds.SV("Tipo", linhas.GV("TipoSN").inteiro());
    ds.SV("AliqPISMono", linhas.GV("AliquotaPisMono").inteiro());
    ds.SV("AliqCOFINSMono", linhas.GV("AliquotaCofinsMono").inteiro());
    ds.SV("ImpostoIndex", imposto);
    ds.Post();
  }
}

std::string TTarefaImportacaoNfe::getDescricaoUnidade(const std::string& unidade) {
  return TUnidadeMedida().getDescricao(unidade);
}
