/*
 * Declares the record layouts of the tables the fiscal import works with. Each function names the
 * table's files through tabela, adds the fields in order, closes the record with a filler text,
 * numbers the indexes from 1 and finishes with Loaded or concluir. The desktop program stores its
 * data in the same records, so field order, types and widths are a contract: a new field takes its
 * room from the filler, and a dropped or resized one shifts what follows. The option lists at the
 * top are shared between tables, so a change there can reach several of them.
 */
#include "server/tasks/fiscal/TabelasFiscais.h"

#include <string>
#include <vector>

#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::codigos;
using definicao::indice;

namespace {

// The desktop program checks its own entries; the import writes what the
// document carries, so no field of these tables refuses an empty value.
QWDefineCampos& campo(QWTable& t, const char* nome, QWTiposCampos tipo, int tamanho = 0) {
  // definicao::campo is not among the using declarations above, so the plain calls below reach
  // this wrapper and cannot miss setRequerido(false). The returned reference lets a call go on
  // with setDecimais, setOpcoes or setElementos. Only qwTexto fields pass a width; the others
  // leave tamanho at 0.
  return definicao::campo(t, nome, tipo, tamanho).setRequerido(false);
}

// The arguments around the folder are all plain strings, so swapping two of them still compiles.
// Several tables share one structure file: STPrdSer serves PRDSRV, UNMED, PSFTCV, PSAJSN and
// PDSTB. The data file and its structure may have different names, as PRDSVN and PRDSRV do, and
// must not be evened out.
void tabela(QWTable& t, const char* arquivo, const char* estrutura, const char* arquivoEstrutura, TiposDiretorios pasta,
            const char* opcao) {
  t.setArquivo(arquivo);
  t.setNomeEstrutura(estrutura);
  t.setNomeArquivoEstrutura(arquivoEstrutura);
  t.DiretorioTipo = pasta;
  t.NomeOpcao = opcao;
}

// Option codes the import writes or compares. A field read through the
// engine answers only codes of its option list, so each list holds every
// code the desktop program stores there.
std::vector<std::string> tabelasPisCofins() { return codigos({0, 1, 2, 3, 4, 5, 6, 7, 8}); }
// Used by Classificacao in PSAJSN and ClassificacaoSN in CONVNCMS; impostosSN and tiposSN serve
// the same two tables. A code added for one table becomes readable in the other.
std::vector<std::string> classificacoesSN() { return codigos({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }
std::vector<std::string> impostosSN() { return codigos({0, 1, 2, 3, 4, 5, 6, 7, 8}); }
// The codes jump from 6 to 99, which puts 99 at position 7 counted from 0, so a position in this
// list cannot be used in place of the code.
std::vector<std::string> tiposSN() { return codigos({0, 1, 2, 3, 4, 5, 6, 99}); }
// Serves the PIS and the COFINS field of both Simples Nacional tables, four fields in all.
std::vector<std::string> aliquotasMonofasicas() { return codigos({0, 1, 2, 3}); }

}  // namespace

void definirTBHistoricos(QWTable& t) {
  tabela(t, "HIST", "HIST", "STLanca", tdPrincipal, "Cadastro de Hist\u00f3ricos");
  t.setCampoChave("Codigo");
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "Tipo", qwCaractere);
  campo(t, "Classificacao", qwTexto, 15);
  campo(t, "Descricao", qwTexto, 50);
  campo(t, "Pis", qwCaractere);
  campo(t, "AjPis1", qwCaractere);
  campo(t, "AjPisTpCred", qwCaractere);
  campo(t, "Cofins", qwCaractere);
  campo(t, "AdSimples", qwValorDown).setDecimais(2);
  campo(t, "Csll", qwCaractere);
  campo(t, "BaseCsll", qwValorDown).setDecimais(2);
  campo(t, "DetCsll", qwCaractere);
  campo(t, "Irpj", qwCaractere);
  campo(t, "BaseIrpj", qwValorDown).setDecimais(2);
  // A loop declares a run of neighbouring fields of one type, in the order of the names in braces.
  // Runs stay separate where another type falls between them: CopMT has to come after PSEnergia
  // and before MaqReg, so merging the loops around it would move it in the record.
  for (const char* nome : {"DetIrpj", "Iss", "TipoIss", "Faturamento", "BaseFat", "MEUF", "MEUFDeducoes", "MEFederal"})
    campo(t, nome, qwCaractere);
  // Code 11 stands between 6 and 7, so it has position 7 and code 7 has position 8, counted from
  // 0. Sorting the list would move four codes: 11, 7, 8 and 9.
  campo(t, "SIMPLESNAC", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4, 5, 6, 11, 7, 8, 9}));
  for (const char* nome : {"SIMPLESSubst", "ExcluDief", "TransfCredIcms", "ResumoProdutores", "PSEnergia"})
    campo(t, nome, qwCaractere);
  campo(t, "CopMT", qwCodigoLong);
  for (const char* nome : {"MaqReg", "IcmsSubst", "DetDipjIpi", "OperDifer", "Retencoes"}) campo(t, nome, qwCaractere);
  campo(t, "CodIrfRet", qwCodigoLong);
  for (const char* nome : {"DetValorCont", "IcmsSubstSd", "IcmsDifAlEnt"}) campo(t, nome, qwCaractere);
  campo(t, "HistoricosContabeis", qwTexto, 40).setElementos(5);
  for (const char* nome : {"ContraPartida", "DcipSC", "DispensaCTPR", "AjPisTpCredOrigem", "ServicoMedico",
                           "FreteCompras", "RevendaVeiculos"})
    campo(t, nome, qwCaractere);
  campo(t, "Tabela511EFDContr", qwTexto, 20);
  campo(t, "PCTabela", qwCaractere);
  campo(t, "PCItemTabela", qwCodigo);
  campo(t, "PCCST", qwCaractere);
  campo(t, "VisualizarAte", qwDataMesAno);
  for (const char* nome : {"SistemaCoopAgropDIME", "ICMSSTRecolhimento", "RetencoesData", "ICMSDifal", "Fecop"})
    campo(t, nome, qwCaractere);
  campo(t, "ICMSCST", qwTexto, 4);
  for (const char* nome : {"ExigeCodificacaoContabil", "InutilizadoCIAP", "ServicosSN", "IndicativoComercializacao"})
    campo(t, nome, qwCaractere);
  campo(t, "Espaco", qwTexto, 654);
  indice(t, "Classificacao", "Classificacao;Descricao", 1, false);
  indice(t, "Descricao", "Descricao", 2, false);
  // Takes a name that is both a field and an index declared above, so renaming Classificacao means
  // changing it here too. The three other tables that end with concluir follow the same pattern
  // with Descricao or Nome.
  definicao::concluir(t, "Classificacao");
}

void definirTBConfigInterligacoes(QWTable& t) {
  tabela(t, "CONFINT", "CONFINTERLIG", "STInterl", tdDadosGerais, "Configura\u00e7\u00e3o Interliga\u00e7\u00f5es");
  t.Exclusao = true;
  campo(t, "Cnpj", qwInscricaoMista);
  campo(t, "DiretorioBaseDados", qwTexto, 101);
  campo(t, "Reservado", qwTexto, 100);
  for (const char* nome : {"Sistema", "DefinicaoProduto", "SobreposicaoLancamentos", "DesmembrarPorCfop"})
    campo(t, nome, qwCaractere);
  // 0 every document, 1 none, 2 exits only, 3 entries only.
  campo(t, "ImportarDetalhamentoItens", qwCaractere).setOpcoes(codigos({0, 1, 2, 3}));
  campo(t, "ProdutosEntradas", qwCaractere).setOpcoes(codigos({0, 1}));
  // Positions 229 to 240 hold settings the desktop program adds inside this
  // filler; they are read from the record buffer.
  campo(t, "Espaco", qwTexto, 73);
  // The only index of the table, which has no Codigo field: a configuration is reached by its
  // Cnpj.
  indice(t, "Cnpj", "Cnpj", 1);
  t.Loaded();
}

void definirTBProdutos(QWTable& t) {
  tabela(t, "PRDSVN", "PRDSRV", "STPrdSer", tdSecundario, "Cadastro de Produtos/Servi\u00e7os");
  t.setCampoChave("Codigo");
  t.ValidarCache = true;
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "CodigoProprio", qwTexto, 65);
  campo(t, "Ncm", qwTexto, 20);
  // Keeps its 60 characters in the record so that the fields after it stay in place. The indexes
  // and concluir use Descricao, 121 wide, declared near the end.
  campo(t, "DescricaoOLD", qwTexto, 60);
  campo(t, "ProdServ", qwCaractere);
  campo(t, "Unidade", qwTexto, 7);
  campo(t, "Cst", qwTexto, 4);
  campo(t, "AliqIPI", qwValorDown).setDecimais(2);
  campo(t, "AliqICMS", qwValorDown).setDecimais(2);
  campo(t, "RedICMS", qwValorDown).setDecimais(2);
  campo(t, "BaseICMSSubst", qwMoeda);
  campo(t, "CodDNF", qwTexto, 4);
  campo(t, "FatorUE", qwValor).setDecimais(3);
  campo(t, "CapVolumet", qwValorDown);
  campo(t, "UnEstoques", qwTexto, 10);
  campo(t, "CodBarras", qwTexto, 25);
  campo(t, "CodigoAnterior", qwCodigoLong);
  campo(t, "Genero", qwTexto, 5);
  campo(t, "CodServico", qwTexto, 8);
  campo(t, "CodCombustivel", qwTexto, 15);
  campo(t, "AliqIss", qwValor).setDecimais(2);
  campo(t, "CodAtividade", qwTexto, 10);
  // TabelaPisCofins in CONVNCMT and PISCOFINSTabela in PDSTB take the same list, so a code copied
  // between the three tables is still answered when it is read back.
  campo(t, "PISCOFINSTabela", qwCaractere).setOpcoes(tabelasPisCofins());
  campo(t, "PISCOFINSItemTabela", qwCodigo);
  campo(t, "REFRICodTabela", qwCaractere);
  campo(t, "REFRICodGrupo", qwCodigo);
  campo(t, "REFRIMarcaReg", qwHiperTexto);
  campo(t, "PISCOFINSSubItem", qwTexto, 10);
  campo(t, "PISCOFINSFatorUnidade", qwValor).setDecimais(6);
  campo(t, "PISCOFINSApSec", qwCaractere);
  campo(t, "ICMSCredPresumido", qwCaractere);
  campo(t, "CFOPECF", qwCodigoLong);
  campo(t, "Tabela511CPRB", qwTexto, 15);
  campo(t, "PCTabelaExportacao", qwCaractere);
  campo(t, "PCItemExportacao1", qwCodigo);
  campo(t, "Inativo", qwCaractere);
  campo(t, "CestaBasica", qwCaractere);
  campo(t, "Vazio2", qwCodigoChar);
  campo(t, "PCItemTabelaAtacadistas", qwCodigo);
  campo(t, "CEIObras", qwCEI);
  campo(t, "CodigoEnergiaTelecom", qwTexto, 5);
  campo(t, "CEST", qwCodigoLong);
  campo(t, "Descricao", qwTexto, 121);
  campo(t, "TipoServicoReinf", qwTexto, 10);
  campo(t, "TributacaoIss", qwCaractere);
  campo(t, "Espacos", qwTexto, 11);
  indice(t, "CodigoProprio", "CodigoProprio", 1);
  indice(t, "NCM", "Ncm", 2, false);
  indice(t, "Descricao", "Descricao", 3, false);
  indice(t, "DescricaoNCM", "Descricao;Ncm", 4, false);
  indice(t, "CodBarras", "CodBarras", 5, false);
  // Index numbers are written by hand and run from 1 without a gap in each table here. A further
  // index for this one takes 7; a place in the middle would renumber those after it.
  indice(t, "Codigo", "Codigo", 6);
  definicao::concluir(t, "Descricao");
}

void definirTBUnidadesMedidas(QWTable& t) {
  tabela(t, "UNMED", "UNMED", "STPrdSer", tdSecundario, "Cadastro de Unidades de Medidas");
  campo(t, "UnMedida", qwTexto, 10);
  campo(t, "Descricao", qwTexto, 50);
  // The declared text widths add up to 10 + 50 + 193 = 253. A text field added to this table has
  // to come out of the 193 for that sum to hold.
  campo(t, "Espaco", qwTexto, 193);
  indice(t, "UnMedida", "UnMedida", 1);
  indice(t, "Descricao", "Descricao", 2, false);
  t.Loaded();
}

void definirTBInformacoesComplementares(QWTable& t) {
  tabela(t, "INFCMP", "INFCMP", "STLanca", tdSecundario, "Cadastro de Informa\u00e7\u00f5es Complementares");
  // A text of 25 characters, while every other Codigo in these definitions is an auto-increment
  // number, so here the code has to come from whoever writes the row.
  campo(t, "Codigo", qwTexto, 25);
  campo(t, "Descricao", qwHiperTexto);
  campo(t, "Espaco", qwTexto, 224);
  indice(t, "Codigo", "Codigo", 1);
  t.Loaded();
}

void definirTBObservacoes(QWTable& t) {
  tabela(t, "OBSERV", "OBSERV", "STLanca", tdPrincipal, "Cadastro de Observa\u00e7\u00f5es");
  // Of the tables that name Codigo as their key field, only PRDSVN also declares an index over it.
  // The one index here is over Descricao.
  t.setCampoChave("Codigo");
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "Descricao", qwTexto, 71);
  campo(t, "Espaco", qwTexto, 122);
  indice(t, "Descricao", "Descricao", 1, false);
  definicao::concluir(t, "Descricao");
}

void definirTBConversaoCstIpi(QWTable& t) {
  tabela(t, "CONVCSTI", "CONVCSTIPI", "stdmimp", tdDadosGerais, "Convers\u00e3o CST IPI - Interliga\u00e7\u00f5es");
  t.Exclusao = true;
  campo(t, "CodigoEsquema", qwCodigo);
  campo(t, "CstFornecedor", qwCodigo);
  campo(t, "CstEntrada", qwCodigo);
  campo(t, "Espacos", qwTexto, 100);
  // The scheme comes first, so one supplier CST can lead to a different entry CST under each
  // scheme: 1 with 50 and 2 with 50 are separate keys. A search has to give the scheme before the
  // CST.
  indice(t, "CodigoEsquemaCstFornecedor", "CodigoEsquema;CstFornecedor", 1);
  indice(t, "CodigoEsquema", "CodigoEsquema", 2, false);
  t.Loaded();
}

void definirTBFatorConversaoUnidades(QWTable& t) {
  tabela(t, "PSFTCV", "PSFTCV", "STPrdSer", tdSecundario, "Cadastro de Fatores de Convers\u00e3o de Medidas");
  t.ValidarCache = true;
  campo(t, "PosLink", qwCodigoLong);
  // Same type and width as UnMedida in UNMED, so a unit code held there fits here uncut; the two
  // have to be widened together.
  campo(t, "UnMedida", qwTexto, 10);
  // Six decimals still round some ratios: one twelfth is 0.083333, and twelve times that is
  // 0.999996, so a quantity converted there and back may not return exactly.
  campo(t, "Fator", qwValor).setDecimais(6);
  campo(t, "CodBarra", qwTexto, 20);
  campo(t, "Espaco", qwTexto, 83);
  indice(t, "PosLink", "PosLink", 1, false);
  // The index name speaks of CodProd, but its first column is PosLink, so search values go in as
  // PosLink and then UnMedida.
  indice(t, "CodProdUnMedida", "PosLink;UnMedida", 2);
  t.Loaded();
}

void definirTBConversaoNcmTabelasPisCofins(QWTable& t) {
  tabela(t, "CONVNCMT", "CONVNCMTABPC", "stdmimp", tdDadosGerais,
         "Convers\u00e3o NCM - Tabela Pis\\Cofins - Interliga\u00e7\u00f5es");
  t.Exclusao = true;
  campo(t, "CodigoEsquema", qwCodigo);
  campo(t, "Ncm", qwTexto, 20);
  campo(t, "TabelaPisCofins", qwCaractere).setOpcoes(tabelasPisCofins());
  campo(t, "ItemTabelaPisCofins", qwCodigo);
  campo(t, "Espacos", qwTexto, 100);
  indice(t, "CodigoEsquemaNcm", "CodigoEsquema;Ncm", 1);
  indice(t, "CodigoEsquema", "CodigoEsquema", 2, false);
  t.Loaded();
}

void definirTBAjustesSimplesNacional(QWTable& t) {
  tabela(t, "PSAJSN", "PSAJSN", "STPrdSer", tdSecundario, "Ajustes Simples Nacional");
  t.setCampoChave("Codigo");
  t.Exclusao = true;
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "Produto", qwCodigoLong);
  campo(t, "MesAno", qwDataMesAno);
  campo(t, "Classificacao", qwCaractere).setOpcoes(classificacoesSN());
  // Indexes 3 and 4 are built on this text and not on Classificacao, so a writer has to fill both.
  // A row with this field left empty is filed under the empty value, and a search by
  // classification misses it.
  campo(t, "ClassificacaoIDX", qwTexto, 3);
  campo(t, "Imposto", qwCaractere).setOpcoes(impostosSN());
  campo(t, "ImpostoIDX", qwTexto, 3);
  campo(t, "Tipo", qwCaractere).setOpcoes(tiposSN());
  campo(t, "AliqPISMono", qwCaractere).setOpcoes(aliquotasMonofasicas());
  campo(t, "AliqCOFINSMono", qwCaractere).setOpcoes(aliquotasMonofasicas());
  campo(t, "ImpostoIndex", qwCodigoChar);
  campo(t, "Espacos", qwTexto, 97);
  indice(t, "MesAno", "MesAno", 1, false);
  indice(t, "Produto", "Produto", 2, false);
  indice(t, "Inutilizado", "Produto;MesAno;ClassificacaoIDX;ImpostoIDX", 3, false);
  // Differs from index 3 in the last column alone, ImpostoIndex in place of ImpostoIDX. One is a
  // qwCodigoChar and the other a text of 3, so search values prepared for one index do not serve
  // the other.
  indice(t, "ProdutoMesAnoClassificacaoImposto", "Produto;MesAno;ClassificacaoIDX;ImpostoIndex", 4);
  t.Loaded();
}

void definirTBTabelasPisCofins(QWTable& t) {
  tabela(t, "PDSTB", "PDSTB", "STPrdSer", tdSecundario, "Tabelas PIS/COFINS");
  campo(t, "CodPrdSrv", qwCodigoLong);
  campo(t, "Mes", qwDataMesAno);
  // From here to PCItemExportacao1 the six names and types repeat those in PRDSVN, so the values
  // can be copied field by field under the same name. The field after them cannot: it is
  // PISCOFINSItemTabelaAtacadistas here and PCItemTabelaAtacadistas there.
  campo(t, "PISCOFINSTabela", qwCaractere).setOpcoes(tabelasPisCofins());
  campo(t, "PISCOFINSItemTabela", qwCodigo);
  campo(t, "PISCOFINSSubItem", qwTexto, 10);
  campo(t, "PISCOFINSFatorUnidade", qwValor).setDecimais(6);
  campo(t, "PCTabelaExportacao", qwCaractere);
  campo(t, "PCItemExportacao1", qwCodigo);
  campo(t, "PISCOFINSItemTabelaAtacadistas", qwCodigo);
  campo(t, "Espacos", qwTexto, 89);
  indice(t, "CodPrdSrv", "CodPrdSrv", 1, false);
  // With the month second, the rows of one product stand together in the index, one month after
  // another.
  indice(t, "CodPrdSrvMes", "CodPrdSrv;Mes", 2);
  t.Loaded();
}

void definirTBConversaoNcmSimplesNacional(QWTable& t) {
  tabela(t, "CONVNCMS", "CONVNCMTABSN", "stdmimp", tdDadosGerais,
         "Convers\u00e3o NCM - Simples Nacional - Interliga\u00e7\u00f5es");
  t.Exclusao = true;
  campo(t, "CodigoEsquema", qwCodigo);
  campo(t, "Ncm", qwTexto, 20);
  campo(t, "ClassificacaoSN", qwCaractere).setOpcoes(classificacoesSN());
  // Each of the three option fields before AliquotaPisMono has an Indice partner, and index 2
  // reads the partners only. The two halves have to be written together, or the key no longer
  // agrees with the option beside it.
  campo(t, "ClassificacaoSNIndice", qwCodigoChar);
  campo(t, "ImpostoSN", qwCaractere).setOpcoes(impostosSN());
  campo(t, "ImpostoSNIndice", qwCodigoChar);
  campo(t, "TipoSN", qwCaractere).setOpcoes(tiposSN());
  campo(t, "TipoSNIndice", qwCodigoChar);
  campo(t, "AliquotaPisMono", qwCaractere).setOpcoes(aliquotasMonofasicas());
  campo(t, "AliquotaCofinsMono", qwCaractere).setOpcoes(aliquotasMonofasicas());
  campo(t, "Espacos", qwTexto, 95);
  // The same columns as index 1 of CONVNCMT, but here they are not the whole key: IndiceChave adds
  // classification, tax and type. A search by scheme and NCM alone has to be ready for more than
  // one row.
  indice(t, "CodigoEsquemaNcm", "CodigoEsquema;Ncm", 1, false);
  indice(t, "IndiceChave", "CodigoEsquema;Ncm;ClassificacaoSNIndice;ImpostoSNIndice;TipoSNIndice", 2);
  t.Loaded();
}

void definirTBVinculosProdutos(QWTable& t) {
  tabela(t, "VINPRDN", "VINPROD", "STCliFor", tdSecundario, "V\u00ednculos Produtos");
  t.Exclusao = true;
  campo(t, "Fornecedor", qwCodigoLong);
  // As wide as CodigoProprio in PRDSVN; a narrower field would cut codes which that table holds
  // whole.
  campo(t, "CodigoProprio", qwTexto, 65);
  campo(t, "CodigoFornece", qwTexto, 65);
  campo(t, "Espacos", qwTexto, 119);
  // The supplier comes first because two suppliers can use one code for different products: 7 with
  // A1 and 9 with A1 stay apart. Index 2, over CodigoFornece alone, can therefore meet rows of
  // several suppliers.
  indice(t, "FornecedorCodigoFornece", "Fornecedor;CodigoFornece", 1);
  indice(t, "CodigoFornece", "CodigoFornece", 2, false);
  indice(t, "Fornecedor", "Fornecedor", 3, false);
  indice(t, "CodigoProprio", "CodigoProprio", 4, false);
  t.Loaded();
}

void definirTBFornecedores(QWTable& t) {
  tabela(t, "FORNEC", "FORNEC", "STCliFor", tdSecundario, "Cadastro de Fornecedores");
  t.setCampoChave("Codigo");
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "Nome", qwTexto, 111);
  campo(t, "NomeFantasia", qwTexto, 111);
  // Cnpj and Cpf are separate fields with indexes of their own, 2 and 3, while COFR keeps a single
  // Inscricao of a mixed type. A search that starts from such a value has to decide first which of
  // the two it is.
  campo(t, "Cnpj", qwCNPJ);
  campo(t, "Cpf", qwCPF);
  campo(t, "InscEst", qwInscricaoEstadual);
  campo(t, "InscMun", qwTexto, 15);
  campo(t, "Logradouro", qwTexto, 15);
  campo(t, "Endereco", qwTexto, 111);
  campo(t, "Numero", qwTexto, 10);
  campo(t, "Complemento", qwTexto, 81);
  campo(t, "Bairro", qwTexto, 61);
  campo(t, "Cep", qwCEP);
  campo(t, "Telefone", qwTelefone);
  campo(t, "EMail", qwTexto, 121);
  campo(t, "Estado", qwUF);
  campo(t, "Municipio", qwTexto, 71);
  campo(t, "CodContabil", qwCodigoLong);
  campo(t, "Vinculo", qwCaractere);
  campo(t, "CxPostal", qwCodigoLong);
  campo(t, "CepCxPostal", qwCEP);
  campo(t, "Fax", qwTelefone);
  campo(t, "Suframa", qwTexto, 10);
  campo(t, "DtIniVinculo", qwData);
  campo(t, "DtFinVinculo", qwData);
  campo(t, "CodMunIbge", qwCodigoLong);
  campo(t, "CEI", qwCEI);
  campo(t, "CodigoPais", qwTexto, 10);
  for (const char* nome : {"TipoEntidade", "Atacadista", "SimplesNacional"}) campo(t, nome, qwCaractere);
  campo(t, "CodIRF", qwCodigo);
  // Espaco in this run is a single qwCaractere in the middle of the record and not the closing
  // filler, which is Espacos below. Removing it would shift IndicativoCPRB and OpcaoProdutorRural.
  for (const char* nome : {"NaoContribuinteICMS", "Espaco", "IndicativoCPRB", "OpcaoProdutorRural"})
    campo(t, nome, qwCaractere);
  campo(t, "Espacos", qwTexto, 1000);
  indice(t, "Nome", "Nome", 1, false);
  indice(t, "Cnpj", "Cnpj", 2, false);
  indice(t, "Cpf", "Cpf", 3, false);
  indice(t, "InscEst", "InscEst", 4, false);
  indice(t, "CEI", "CEI", 5, false);
  indice(t, "Estado", "Estado", 6, false);
  definicao::concluir(t, "Nome");
}

void definirTBDocumentosCofre(QWTable& t) {
  tabela(t, "COFR", "COFR", "stdmfech", tdSecundario, "Fechamento Cofre");
  t.setCompNomeArq(tcnaMesAno);
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "Tipo", qwTexto, 2);
  // ChaveOLD, SerieOLD and StatusOLD keep their room in the record, while Chave, Serie and Status
  // follow further down with more width: 61 against 45, 11 against 5 and 30 against 15. Index 1
  // reads Chave, so a value written only to ChaveOLD is not found through it.
  campo(t, "ChaveOLD", qwTexto, 45);
  campo(t, "NSU", qwCodigoLong);
  campo(t, "Numero", qwTexto, 15);
  campo(t, "SerieOLD", qwTexto, 5);
  campo(t, "StatusOLD", qwTexto, 15);
  campo(t, "DataEmissao", qwData);
  campo(t, "Vazio1", qwTexto, 9);
  campo(t, "Valor", qwMoeda);
  campo(t, "Inscricao", qwInscricaoMista);
  campo(t, "Nome", qwTexto, 101);
  campo(t, "TipoEvento", qwCodigoLong);
  campo(t, "Modelo", qwTexto, 11);
  campo(t, "Chave", qwTexto, 61);
  campo(t, "Serie", qwTexto, 11);
  campo(t, "Status", qwTexto, 30);
  campo(t, "Icms", qwMoeda);
  campo(t, "Espacos", qwTexto, 879);
  indice(t, "Chave", "Chave", 1, false);
  indice(t, "NSU", "NSU", 2, false);
  indice(t, "Modelo", "Modelo", 3, false);
  // Tipo comes second here, so this index does not help a search by Tipo alone; index 5 covers
  // that.
  indice(t, "ModeloTipo", "Modelo;Tipo", 4, false);
  indice(t, "Tipo", "Tipo", 5, false);
  t.Loaded();
}
