// A document's product, supplier and unit look-ups: an entry's
// supplier product code becomes the company's own product code.
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/util/Formata.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/Participante.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"
#include "server/tasks/fiscal/TUnidadeMedida.h"

namespace {

constexpr TipoLog kLogErro = 10001;

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

int64_t numero(const std::string& texto) { return plat::toInt64(plat::trim(texto)).value_or(0); }

// A data source of the task's own on a table of the company folder, open
// for writing with the checks off, as the server programs write.
void abrirParaGravar(QWDataSource& ds, QWTable& tabela, const std::string& pasta) {
  abrirNaPasta(ds, tabela, pasta, false);
}

}  // namespace

// On an exit the document's code is already the company's own and is returned as it stands. On an
// entry the supplier is found or created, then the link from its code to an own product; if the
// settings allow it, a missing product and link are created. An empty result means failure.
std::string TDocumentoImportacaoNfeRegistros::resolverCodigoProduto(const plat::xml::Node& item) {
  const std::string c = ler(item, "cProd");
  if (!Tarefa.Parametros.getEntrada()) return c;
  const int32_t s = buscarFornecedor();
  const std::string m = "N\u00e3o foi encontrado 'V\u00ednculo de Produto' Fornecedor : '" +
                        formatarCpfCnpj(InscricaoEnvolvido) + " - C\u00f3digo Produto : " + c +
                        " - Empresa: " + formatarCpfCnpj(Tarefa.getInscricaoEmpresa()) +
                        " - Documento: " + (Documento ? ler(Documento->root(), "nNF") : std::string());
  // Every failure ends here: it is logged, the conversion is marked as cancelled and the empty
  // text tells the caller that there is no product.
  const auto registrar = [&](const std::string& mensagem) {
    Tarefa.inserirLog(mensagem, kLogErro);
    CancelarConversaoArquivo = true;
    return std::string();
  };
  // Still 0 although buscarFornecedor tries to create a missing supplier, so without one there is
  // nothing to look up a link with.
  if (s == 0) return registrar(m);
  if (std::string p = buscarVinculoProduto(std::to_string(s), c); !p.empty()) return p;
  if (!Tarefa.ConfiguracoesInterligacao.getImportarDocumentoSemViculoProtutoFornecedor()) return registrar(m);
  const std::string p = criarProduto(item);
  if (p.empty()) return registrar("N\u00e3o foi poss\u00edvel inserir o produto com C\u00f3digo de Origem : " + c);
  // Links the new product to the supplier's code, so that the next document with the same code
  // finds it in the look-up above and creates no second product.
  inserirVinculoProduto(s, c, p);
  return p;
}

// Searches, creates the supplier if it is missing, and searches again, because the Codigo to
// return is read from the stored record. It gives 0 if the second search also fails.
int32_t TDocumentoImportacaoNfeRegistros::buscarFornecedor() {
  QWDataSource& fornecedores = Tarefa.DSFornecedores;
  const std::string i = InscricaoEnvolvido;
  const auto procurar = [&]() -> int32_t {
    Tarefa.abrirParaConsulta(fornecedores, Tarefa.getPastaEmpresa());
    // A CPF has 11 digits and a CNPJ 14, so the search by CPF is tried just for registrations
    // shorter than 12 characters.
    if (fornecedores.BuscaKeyBD("Cnpj", i, true, false) ||
        (i.size() < 12 && fornecedores.BuscaKeyBD("Cpf", i, true, false))) {
      stFornecedor = bufferRegistro(fornecedores);
      return static_cast<int32_t>(fornecedores.GV("Codigo").inteiro());
    }
    return 0;
  };
  if (const int32_t codigo = procurar(); codigo != 0) return codigo;
  criarFornecedor();
  return procurar();
}

// Fills a new supplier from the document's other party. That is the issuer for an entry issued by
// third parties, and the recipient otherwise, as when the company issues the entry note itself.
void TDocumentoImportacaoNfeRegistros::criarFornecedor() {
  QWDataSource& fornecedores = Tarefa.DSFornecedores;
  const plat::xml::Node raiz = Documento ? Documento->root() : plat::xml::Node();
  const plat::xml::Node p =
      raiz ? raiz.findFirst(Tarefa.Parametros.getEntrada() && IndicadorDoEmitente == ieTerceiros ? "emit" : "dest")
           : plat::xml::Node();
  // The search before this leaves the shared source open for reading, so it is closed and opened
  // again before a record can be inserted.
  fornecedores.Close();
  fornecedores.SetPastaExplicita(Tarefa.getPastaEmpresa());
  fornecedores.SetValidarCampos(false);
  fornecedores.Open(false);
  FecharAoSair fechar{fornecedores};
  fornecedores.Insert();
  fornecedores.SV("Nome", ler(p, "xNome"));
  fornecedores.SV("NomeFantasia", ler(p, "xFant"));
  // The registration must go into the same field that buscarFornecedor searches, or its second
  // search would miss the new record.
  if (const std::string cnpj = ler(p, "CNPJ"); !cnpj.empty())
    fornecedores.SV("Cnpj", cnpj);
  else
    fornecedores.SV("Cpf", ler(p, "CPF"));
  fornecedores.SV("InscEst", inscricaoEstadualParticipante(ler(p, "IE"), Tarefa.Parametros.getUf()));
  std::string endereco = ler(p, "xLgr"), tipo, nome;
  // If no street type can be split off, the whole xLgr goes into Endereco and Logradouro is left
  // unset.
  if (separarTipoLogradouro(endereco, tipo, nome)) {
    fornecedores.SV("Logradouro", tipo);
    endereco = nome;
  }
  fornecedores.SV("Endereco", endereco);
  fornecedores.SV("Numero", ler(p, "nro"));
  fornecedores.SV("Complemento", ler(p, "xCpl"));
  fornecedores.SV("Bairro", ler(p, "xBairro"));
  fornecedores.SV("Cep", ler(p, "CEP"));
  fornecedores.SV("Telefone", telefoneParticipante(ler(p, "fone")));
  fornecedores.SV("Estado", ler(p, "UF"));
  fornecedores.SV("CodMunIbge", numero(ler(p, "cMun")));
  fornecedores.SV("CodigoPais", ler(p, "cPais"));
  fornecedores.SV("CodContabil", 9999);
  fornecedores.Post();
}

// The key joins supplier number and supplier code with a semicolon: supplier 12 and code A7 are
// searched as "12;A7". An empty result means no link, and a link with an empty own code reads the
// same way.
std::string TDocumentoImportacaoNfeRegistros::buscarVinculoProduto(const std::string& fornecedor,
                                                                   const std::string& codigoFornecedor) {
  QWDataSource& vinculos = Tarefa.DSVinculosProdutos;
  Tarefa.abrirParaConsulta(vinculos, Tarefa.getPastaEmpresa());
  if (!vinculos.BuscaKeyBD("FornecedorCodigoFornece", fornecedor + ";" + codigoFornecedor, true, false)) return {};
  stVinculoProduto = bufferRegistro(vinculos);
  return vinculos.GT("CodigoProprio");
}

void TDocumentoImportacaoNfeRegistros::inserirVinculoProduto(int32_t fornecedor, const std::string& codigoFornecedor,
                                                             const std::string& codigoProprio) {
  QWDataSource& vinculos = Tarefa.DSVinculosProdutos;
  // An existing link is left untouched, so calling this twice for the same supplier and code does
  // not add a duplicate.
  if (!buscarVinculoProduto(std::to_string(fornecedor), codigoFornecedor).empty()) return;
  vinculos.Close();
  vinculos.SetValidarCampos(false);
  vinculos.Open(false);
  FecharAoSair fechar{vinculos};
  vinculos.Insert();
  vinculos.SV("Fornecedor", fornecedor);
  vinculos.SV("CodigoProprio", codigoProprio);
  vinculos.SV("CodigoFornece", codigoFornecedor);
  vinculos.Post();
}

// Finds a free code of the form VORN plus a number. It starts after the last such product in the
// order of the internal Codigo: after VORN12 it tries VORN13, and if that is taken, VORN14. With
// no such product the first try is VORN1.
std::string TDocumentoImportacaoNfeRegistros::proximoCodigoProprio() {
  QWDataSource& produtos = Tarefa.DSProdutos;
  produtos.Close();
  produtos.SetPastaExplicita(Tarefa.getPastaEmpresa());
  produtos.SetIndiceNome("Codigo");
  produtos.SetFiltroExpr("CodigoProprio = 'VORN*'");
  produtos.SetFiltrado(true);
  produtos.Open(true);
  int64_t n = 0;
  produtos.MoveBy(tmUltimo);
  // Skips the four letters of VORN and reads up to seven characters after them. A remainder that
  // is not a number counts as 0, and the search for a free code then starts at 1.
  if (produtos.CountReg() > 0) n = numero(plat::utf8::substr(produtos.GT("CodigoProprio"), 4, 7));
  ++n;
  // The source is shared within the task, so the filter must not stay on for those who use it
  // next.
  produtos.SetFiltrado(false);
  // An own code of that form may exist under a lower internal number.
  while (produtos.BuscaKeyBD("CodigoProprio", "VORN" + std::to_string(n), false, true)) ++n;
  produtos.Close();
  return "VORN" + std::to_string(n);
}

// Stores a minimal product for an item with no link, then the tax tables that depend on its NCM.
// The result is the new own code.
std::string TDocumentoImportacaoNfeRegistros::criarProduto(const plat::xml::Node& item) {
  QWDataSource& produtos = Tarefa.DSProdutos;
  // Must come before the source is opened for the insert, because proximoCodigoProprio opens and
  // closes this same source.
  const std::string codigo = proximoCodigoProprio();
  produtos.Close();
  produtos.SetValidarCampos(false);
  produtos.Open(false);
  FecharAoSair fechar{produtos};
  produtos.Insert();
  produtos.SV("CodigoProprio", codigo);
  produtos.SV("Descricao", plat::utf8::substr(ler(item, "xProd"), 0, 120));
  const std::string u = plat::utf8::upper(ler(item, "uCom"));
  // The unit is put in its table first, so that the product does not point to one that is not
  // there. It is in upper case in both places.
  garantirUnidadeMedida(u);
  produtos.SV("UnEstoques", u);
  produtos.SV("Unidade", u);
  produtos.SV("CestaBasica", Tarefa.ServicoValidacaoNcm.validarNcm(ler(item, "NCM")) ? 1 : 0);
  produtos.Post();
  // The internal Codigo needed by the tax tables is read from the stored record. If that record
  // cannot be found, the product code is returned without those tables being filled.
  if (!produtos.BuscaKeyBD("CodigoProprio", codigo, true, false)) return codigo;
  const auto k = static_cast<int32_t>(produtos.GV("Codigo").inteiro());
  // Set before the conversion look-up, which gets no NCM as an argument.
  Ncm = normalizarNcm(ler(item, "NCM"));
  if (buscarConversaoNcmPisCofins()) inserirTabelaPisCofins(k);
  // inserirAjustesSimplesNacional starts at the current row and does not go back to the first, so
  // the rows must be positioned right before it.
  Tarefa.posicionarConversaoSimplesNacional(Ncm);
  inserirAjustesSimplesNacional(k);
  return codigo;
}

// Adds the unit if the company's table lacks it. It works on a data source of its own, so the
// product source that criarProduto has in the middle of an insert is not disturbed.
void TDocumentoImportacaoNfeRegistros::garantirUnidadeMedida(const std::string& unidade) {
  QWDataSource ds("DSUnidadesMedidas");
  abrirParaGravar(ds, Tarefa.DMInterligacoesEfqw.TBUnidadesMedidas, Tarefa.getPastaEmpresa());
  FecharAoSair fechar{ds};
  if (ds.BuscaKeyBD("UnMedida", unidade, false, true)) return;
  ds.Insert();
  ds.SV("UnMedida", unidade);
  ds.SV("Descricao", getDescricaoUnidade(unidade));
  ds.Post();
}

// Reads the current record of the conversion source, so it must be called right after
// buscarConversaoNcmPisCofins has found one. A table number of 0 means there is nothing to assign,
// and the company's table is not even opened.
void TDocumentoImportacaoNfeRegistros::inserirTabelaPisCofins(int32_t produto) {
  QWDataSource& conversao = Tarefa.DSConversaoNcmTabelasPisCofins;
  const int64_t tabela = conversao.GV("TabelaPisCofins").inteiro();
  if (tabela == 0) return;
  QWDataSource ds("DSTabelasPisCofins");
  abrirParaGravar(ds, Tarefa.DMInterligacoesEfqw.TBTabelasPisCofins, Tarefa.getPastaEmpresa());
  FecharAoSair fechar{ds};
  ds.Insert();
  ds.SV("CodPrdSrv", produto);
  ds.SV("Mes", FormDataSB(std::to_string(AnoMes)));
  ds.SV("PISCOFINSTabela", tabela);
  ds.SV("PISCOFINSItemTabela", conversao.GV("ItemTabelaPisCofins").inteiro());
  ds.Post();
}

// Copies each conversion row from the current one to the end into an adjustment for the product in
// the document's month. With no rows left it writes nothing, and afterwards the conversion source
// stands at its end.
void TDocumentoImportacaoNfeRegistros::inserirAjustesSimplesNacional(int32_t produto) {
  QWDataSource& linhas = Tarefa.DSConversaoNcmSimplesNacional;
  QWDataSource ds("DSAjustesSimplesNacional");
  abrirParaGravar(ds, Tarefa.DMInterligacoesEfqw.TBAjustesSimplesNacional, Tarefa.getPastaEmpresa());
  FecharAoSair fechar{ds};
  for (; !linhas.Eof(); linhas.Next()) {
    const int64_t classificacao = linhas.GV("ClassificacaoSN").inteiro();
    const int64_t imposto = linhas.GV("ImpostoSN").inteiro();
    ds.Insert();
    ds.SV("Produto", produto);
    ds.SV("MesAno", FormDataSB(std::to_string(AnoMes)));
    ds.SV("Classificacao", classificacao);
    // Classification and tax are each stored twice, as a number and as text, so a change to one
    // form must be made to the other too.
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

std::string TDocumentoImportacaoNfeRegistros::getDescricaoUnidade(const std::string& unidade) {
  return TUnidadeMedida().getDescricao(unidade);
}
