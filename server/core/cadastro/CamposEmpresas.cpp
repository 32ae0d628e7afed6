/*
 * Defines the fields of the companies table of five systems, one function for each. A function
 * fills the QWTable it is given through campo, which takes name, type and, for some types, a size,
 * and hands back the field so that limits, options or a lookup can be chained on. Where there is a
 * sincronizacao flag, it picks between two layouts that differ in a few fields and in the size of
 * the filler near the end. The functions share no state, and the order of the calls is the order
 * in which the fields are defined.
 */
#include "server/core/cadastro/CamposEmpresas.h"

#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::codigos;
using definicao::orgaoRegistro;
using definicao::simNao;
using definicao::tiposOrgaoRegistro;

// Field names belong to each table and are not shared: here they are Uf, Cnpj and Cep, while
// camposEmpresasEFQW writes UF, CNPJ and CEP and camposEmpresasSCQW has Estado and InscFed. Code
// that copies a company from one table to another has to map the names, and has to check the sizes
// too.
void camposEmpresasATQW(QWTable& t, bool sincronizacao) {
  // The company code runs from 1 to 999 in all five tables, so 0 is outside the limits and can
  // stand for no company. Changing the range in one table alone would let in codes that the others
  // refuse.
  campo(t, "Codigo", qwCodigo).setMaxVal(999).setMinVal(1);
  campo(t, "Nome", qwTexto, 71);
  campo(t, "DataInicio", qwData);
  campo(t, "Endereco", qwTexto, 51);
  campo(t, "Bairro", qwTexto, 51);
  campo(t, "Cep", qwCEP);
  campo(t, "Cidade", qwTexto, 41);
  campo(t, "Uf", qwUF);
  campo(t, "Cnpj", qwCNPJ);
  campo(t, "CRCConta", qwCaractere).setOpcoes(codigos({1, 2, 3, 4, 5, 6}));
  campo(t, "CRCInterno", qwTexto, 17);
  campo(t, "CPFConta", qwCPF);
  campo(t, "TipoConta", qwCaractere).setOpcoes(codigos({1, 2}));
  campo(t, "ResultadoExercicio", qwCodigoLong);
  campo(t, "DataIFRS", qwDataMesAno);
  campo(t, "OutrasInformacoes", qwTexto, 81);
  campo(t, "DataBaixa", qwData);
  campo(t, "MotivoBaixa", qwTexto, 81);
  // Uses the simNao options, as do the fields of this name in camposEmpresasEFQW and
  // camposEmpresasGEQW. The similar TipoInscFederal of camposEmpresasDPQW has three options of its
  // own, so the values cannot be carried over unchanged.
  campo(t, "TipoInscricaoFederal", qwCaractere).setOpcoes(simNao());
  campo(t, "InscricaoEstadual", qwInscricaoEstadual);
  campo(t, "NomeFantasia", qwTexto, 71);
  campo(t, "NomeExtenso", qwTexto, 81);
  campo(t, "InscricaoMunicipal", qwTexto, 25);
  campo(t, "Logradouro", qwTexto, 11);
  campo(t, "Numero", qwTexto, 11);
  campo(t, "Complemento", qwTexto, 51);
  // Text here and with no lookup, unlike the CodigoIBGE of camposEmpresasDPQW, which is a
  // qwCodigoLong and can be tied to a table of municipalities.
  campo(t, "CodigoIBGE", qwTexto, 11);
  campo(t, "Telefone", qwTelefone);
  campo(t, "Email", qwTexto, 101);
  campo(t, "Web", qwTexto, 61);
  campo(t, "CodigoFederal", qwTexto, 6);
  // The synchronisation layout gets what orgaoRegistro adds and a filler of 979, against 1000 in
  // the other layout, 21 less. Both branches define Espacos, so the name is there whichever layout
  // was chosen.
  if (sincronizacao) {
    orgaoRegistro(t);
    campo(t, "Espacos", qwTexto, 979);
  } else {
    campo(t, "Espacos", qwTexto, 1000);
  }
}

// municipios may be null: CodigoIBGE is then a plain number without a lookup. The two layouts do
// not only differ at the end, as in camposEmpresasATQW: the type of CRCContabilista and the name
// of the CNAE field for the Gfip change in the middle of the list as well.
void camposEmpresasDPQW(QWTable& t, bool sincronizacao, QWTable* municipios) {
  campo(t, "Codigo", qwCodigo).setMaxVal(999).setMinVal(1);
  campo(t, "Nome", qwTexto, 71);
  campo(t, "Logradouro", qwTexto, 11);
  campo(t, "Endereco", qwTexto, 51);
  campo(t, "Numero", qwTexto, 11);
  campo(t, "Complemento", qwTexto, 51);
  campo(t, "Bairro", qwTexto, 51);
  campo(t, "Cep", qwCEP);
  campo(t, "CaixaPostal", qwTexto, 8);
  campo(t, "Cidade", qwTexto, 41);
  campo(t, "Telefone", qwTelefone);
  campo(t, "Fax", qwTelefone);
  campo(t, "Email", qwTexto, 101);
  campo(t, "Web", qwTexto, 61);
  campo(t, "InscricaoFederal", qwInscricaoMista);
  // An option list written out by hand starts with "Combo" and goes on in pairs of stored value
  // and label. The seven strings here make three options: 0 is CNPJ, 1 is CEI and 2 is CPF. A
  // value added without its label would shift the pairs after it.
  campo(t, "TipoInscFederal", qwCaractere).setOpcoes({"Combo", "0", "CNPJ", "1", "CEI", "2", "CPF"});
  campo(t, "InscricaoEstadual", qwInscricaoEstadual);
  campo(t, "InscricaoMunicipal", qwTexto, 25);
  campo(t, "InscricaoJuntaCartorio", qwTexto, 21);
  campo(t, "DataJuntaCartorio", qwData);
  campo(t, "DataInicioAtividades", qwData);
  campo(t, "CapitalSocial", qwMoeda);
  campo(t, "Responsavel", qwTexto, 41);
  campo(t, "CpfResp", qwCPF);
  campo(t, "Contabilista", qwCaractere).setOpcoes(codigos({0, 1}));
  // Same name in both layouts but another type: qwCPF with the title "CRC" for synchronisation,
  // qwCRC otherwise. Code that depends on the field's type has to know which layout the table was
  // built with.
  if (sincronizacao) {
    campo(t, "CRCContabilista", qwCPF).setTitulo("CRC");
  } else {
    campo(t, "CRCContabilista", qwCRC);
  }
  campo(t, "CpfContabilista", qwCPF);
  campo(t, "FgtsCtaNro", qwTexto, 7);
  campo(t, "FgtsCtaDv", qwTexto, 3);
  campo(t, "FgtsCtaSeq", qwTexto, 10);
  campo(t, "FgtsBancoCod", qwCodigoLong);
  campo(t, "FgtsBancoNome", qwTexto, 41);
  campo(t, "FgtsAgenCod", qwTexto, 7);
  campo(t, "FgtsAgenNome", qwTexto, 41);
  campo(t, "FgtsAgenCidade", qwTexto, 31);
  campo(t, "FgtsAgenEstado", qwUF);
  campo(t, "CnaeFiscal", qwCodigoLong);
  campo(t, "DescricaoAtividade", qwTexto, 51);
  // The codes are not in numeric order, so a code cannot be worked out from its position. The list
  // is also not the one of camposEmpresasEFQW: this one has 120, 121 and 122 and no 0, that one
  // has 0 and none of those three.
  campo(t, "NaturezaEstab", qwCaractere)
      .setOpcoes(codigos({2,   3,   4,   11, 98, 12,  120, 121, 23,  30,  31,  32, 33, 34, 35, 122, 36,  100, 101,
                          37,  38,  39,  40, 41, 42,  43,  44,  45,  46,  47,  48, 49, 50, 51, 52,  53,  54,  55,
                          56,  57,  85,  86, 87, 101, 102, 103, 104, 105, 106, 58, 59, 60, 61, 62,  64,  65,  66,
                          67,  68,  70,  71, 72, 73,  88,  89,  90,  76,  77,  79, 80, 81, 82, 91,  110, 111, 112,
                          113, 114, 115, 83, 92, 93,  94,  95,  63,  69,  74,  75, 78, 84, 99, 116, 117, 118, 119}));
  campo(t, "Gfip", qwCaractere).setOpcoes(simNao());
  campo(t, "Rais", qwCaractere).setOpcoes(simNao());
  campo(t, "Caged", qwCaractere).setOpcoes(simNao());
  campo(t, "Me", qwCaractere).setOpcoes(simNao());
  campo(t, "Epp", qwCaractere).setOpcoes(simNao());
  campo(t, "Simples", qwCaractere).setOpcoes(simNao());
  campo(t, "InfGia", qwCaractere).setOpcoes(simNao());
  campo(t, "Pat", qwCaractere).setOpcoes(simNao());
  campo(t, "PropFam", qwCodigo);
  campo(t, "Fnde", qwCaractere).setOpcoes(simNao());
  // Codes 1 to 12 with no 0 among them, unlike many of the lists below, which begin with 0.
  campo(t, "DataBase", qwCaractere).setOpcoes(codigos({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  campo(t, "Filial", qwCodigoChar);
  campo(t, "DataInicio", qwData);
  campo(t, "StateInicial", qwCodigoChar);
  campo(t, "Fantasia", qwTexto, 71);
  campo(t, "ProporcaoFeriasAfastamento", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  // Listed as 1, 0, 2: the second entry is code 0, so position and code must not be mixed up here.
  // FeriasMovimentoMensal, on the next line, also puts 1 before 0.
  campo(t, "HorasFracaoDecimal", qwCaractere).setOpcoes(codigos({1, 0, 2}));
  campo(t, "FeriasMovimentoMensal", qwCaractere).setOpcoes(codigos({1, 0}));
  campo(t, "ArredondamentoSalarial", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4}));
  campo(t, "Provisoes", qwCaractere).setOpcoes(codigos({0, 1, 2, 3}));
  campo(t, "MesesMediaComissoesDecimo", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "PequenoEmpresario", qwCaractere).setOpcoes(simNao());
  campo(t, "SimplesContrINSS", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "NaoUtilizar", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "Insalubridade072008", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "FormatoHoras", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "SenhaFAP", qwTexto, 20);
  campo(t, "SenhaHomologNet", qwTexto, 20);
  campo(t, "DIRF", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "ProporcaoRCT", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "ContabProvisoes", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "DecimoSAPI", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "UsuarioSD", qwTexto, 21);
  campo(t, "SenhaSD", qwTexto, 15);
  campo(t, "Ponto", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4, 5, 6}));
  campo(t, "CSAfastados", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "eSocialCodigoAcesso", qwTexto, 25);
  campo(t, "eSocialSenha", qwTexto, 20);
  campo(t, "OutrasInformacoes", qwTexto, 81);
  campo(t, "DataBaixa", qwData);
  campo(t, "MotivoBaixa", qwTexto, 81);
  campo(t, "DataInicioRegEletronico", qwData);
  // The stored values do not follow the dates. Value 6 is 01/2016, the earliest, and 1 to 5 run
  // from 01/2017 to 01/2019, so comparing values as numbers would put 01/2016 last. Compare the
  // dates of the labels instead. Value 0 means no start date ("Não"). The accented letters are
  // written as escapes, so the labels do not depend on the encoding in which this source is read.
  campo(t, "DataInicioeSocial", qwCaractere)
      .setOpcoes({"Combo", "0", "N\u00e3o", "6", "01/2016", "1", "01/2017", "2", "07/2017", "3", "01/2018", "4",
                  "07/2018", "5", "01/2019"});
  // Here 0 is the test environment and 1 production. AmbienteReinf in camposEmpresasEFQW also has
  // 1 for production but 2 for the restricted one, so a test for 0 does not carry over.
  campo(t, "AmbienteeSocial", qwCaractere).setOpcoes({"Combo", "0", "Testes", "1", "Produ\u00e7\u00e3o"});
  campo(t, "ContratacaoAprendiz", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  // Has a fourth code, 9, apart from the 0, 1 and 2 it shares with ContratacaoAprendiz, so a check
  // for "at most 2" would refuse a valid value.
  campo(t, "ContratacaoPCD", qwCaractere).setOpcoes(codigos({0, 1, 2, 9}));
  campo(t, "CAEPF", qwInscricaoMista);
  campo(t, "ArredondamentoPL", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4}));
  campo(t, "InicioDctfWeb", qwCaractere).setOpcoes(simNao());
  // The name itself depends on the layout: CnaeGfip for synchronisation, CnaeGefip otherwise.
  // Looking up one name in a table built with the other flag finds no such field. Only the
  // synchronisation variant is given a size and a title and is marked as not required.
  if (sincronizacao) {
    campo(t, "CnaeGfip", qwCodigoLong, 7).setTitulo("CNAE-Gfip").setRequerido(false);
  } else {
    campo(t, "CnaeGefip", qwCodigoLong);
  }
  // The lookup is set before the next campo call, so it does not matter whether adding a field
  // moves the earlier ones in memory. The key in the municipalities table is "CodigoIBGE" here but
  // "CodIbge" in camposEmpresasEFQW and camposEmpresasGEQW, so the table passed in must have the
  // key this function names.
  auto& codigoIbge = campo(t, "CodigoIBGE", qwCodigoLong);
  if (municipios != nullptr) codigoIbge.setLKTabela(municipios).setLKCampo("CodigoIBGE").setLKCamposRetorno("Nome");
  campo(t, "CodigoFederal", qwTexto, 6);
  campo(t, "Estado", qwUF);
  campo(t, "NomeExtenso", qwTexto, 81);
  if (sincronizacao) {
    // This field and the next four exist in the synchronisation layout only, and none of them is
    // required. In the four written out here, value 0 is "Configuração Geral", which leaves the
    // choice to the general setting, so 0 must not be read as "no".
    campo(t, "FeriasSuspensaoMP936", qwCaractere)
        .setOpcoes({"Combo", "0", "Configura\u00e7\u00e3o Geral", "1", "Suspende Per\u00edodo Aquisitivo", "2",
                    "N\u00e3o Suspende Per\u00edodo Aquisitivo", "3", "Ajusta Gozo Proprorcionalmente"})
        .setRequerido(false);
    campo(t, "ProvisoesRedMP936", qwCaractere)
        .setOpcoes({"Combo", "0", "Configura\u00e7\u00e3o Geral", "1", "Reduz Sal\u00e1rio", "2",
                    "N\u00e3o Reduz Sal\u00e1rio"})
        .setRequerido(false);
    // Mind the direction of the values: here 1 is without reduction and 2 with it, while in
    // ProvisoesRedMP936 above 1 reduces and 2 does not. Handling both fields with the same test
    // would invert one of them.
    campo(t, "ReducaoTerceiros062020", qwCaractere)
        .setOpcoes({"Combo", "0", "Configura\u00e7\u00e3o Geral", "1", "Sem Redu\u00e7\u00e3o MP 932", "2",
                    "Com Redu\u00e7\u00e3o MP 932"})
        .setRequerido(false);
    campo(t, "SuspensaoMP936Decimo", qwCaractere)
        .setOpcoes({"Combo", "0", "Configura\u00e7\u00e3o Geral", "1", "Descontar Suspens\u00f5es", "2",
                    "N\u00e3o Descontar Suspens\u00f5es"})
        .setRequerido(false);
    campo(t, "TipoOrgaoRegistro", qwCaractere).setOpcoes(tiposOrgaoRegistro()).setRequerido(false);
    // Five qwCaractere fields come before the filler in this layout, and it is five smaller than
    // in the other one: 1000 - 5 = 995. Another field taken from the filler should shorten it in
    // the same way. This is also the only filler of the five tables with setAlteracao(false) and
    // setLimpaInsert(false).
    campo(t, "Espacos", qwTexto, 995).setAlteracao(false).setLimpaInsert(false);
  } else {
    campo(t, "Espacos", qwTexto, 1000);
  }
}

// Two lookups are optional and independent of each other: a null municipios or contabilistas
// leaves the matching field without one, and the rest of the table is the same. This table ends in
// two fillers, and only the first depends on sincronizacao.
void camposEmpresasEFQW(QWTable& t, bool sincronizacao, QWTable* municipios, QWTable* contabilistas) {
  campo(t, "Codigo", qwCodigo).setMaxVal(999).setMinVal(1);
  campo(t, "Nome", qwTexto, 71);
  campo(t, "Fantasia", qwTexto, 71);
  campo(t, "NomeExtenso", qwTexto, 81);
  campo(t, "CNPJ", qwCNPJ);
  campo(t, "Logradouro", qwTexto, 11);
  campo(t, "Endereco", qwTexto, 51);
  campo(t, "Numero", qwTexto, 11);
  campo(t, "Complemento", qwTexto, 51);
  campo(t, "Bairro", qwTexto, 51);
  campo(t, "UF", qwUF);
  // A second municipality code besides CodigoIBGE further down. Both are text of size 11, but only
  // CodigoIBGE gets the lookup.
  campo(t, "CodigoMunicipio", qwTexto, 11);
  campo(t, "CEP", qwCEP);
  campo(t, "CaixaPostal", qwTexto, 10);
  campo(t, "UFCaixaPostal", qwUF);
  campo(t, "CEPCaixaPostal", qwCEP);
  campo(t, "Telefone", qwTelefone);
  campo(t, "Fax", qwTelefone);
  campo(t, "Web", qwTexto, 61);
  campo(t, "eMail1", qwTexto, 101);
  // Plain text of 25, as InscEst is in camposEmpresasSCQW; the other three tables use the type
  // qwInscricaoEstadual for the state registration.
  campo(t, "InscricaoEstadual", qwTexto, 25);
  campo(t, "InscricaoMunicipal", qwTexto, 25);
  campo(t, "InscricaoJuntaCartorio", qwTexto, 21);
  campo(t, "DataInscricaoJuntaCartorio", qwData);
  campo(t, "CNAEFiscal", qwCodigoLong);
  campo(t, "DescricaoAtividade", qwTexto, 61);
  campo(t, "InicioAtividades", qwData);
  campo(t, "AtividadeEstadual", qwTexto, 10);
  campo(t, "AtividadeMunicipal", qwTexto, 10);
  // Ties the accountant's code to the Codigo of the table passed in and returns its Nome. With a
  // null table the field is still defined, so its name can be used in either case.
  auto& contabilista = campo(t, "CodigoContabilista", qwCodigo);
  if (contabilistas != nullptr) contabilista.setLKTabela(contabilistas).setLKCampo("Codigo").setLKCamposRetorno("Nome");
  campo(t, "Responsavel", qwTexto, 51);
  campo(t, "CPFResponsavel", qwCPF);
  // Bounded to 1990 to 2100. Caches, further down, has the same type but gets no limits.
  campo(t, "AnoInicial", qwDataAno).setMaxVal(2100).setMinVal(1990);
  campo(t, "Filial", qwCodigoChar);
  campo(t, "MicroEmpresa", qwCaractere).setOpcoes(simNao());
  campo(t, "IPI", qwCaractere).setOpcoes(simNao());
  campo(t, "CodigoIPI", qwTexto, 6);
  campo(t, "ISS", qwCaractere).setOpcoes(simNao());
  campo(t, "VencimentoISS", qwCodigoChar).setMaxVal(31);
  campo(t, "VencimentoISS2", qwCodigoChar).setMaxVal(30);
  // Despite its name it has an option list, codes 1 to 7, unlike the Espacos fillers, so it should
  // not be taken for free room. The Vazio1 of camposEmpresasSCQW has the simNao options instead.
  campo(t, "Vazio1", qwCaractere).setOpcoes(codigos({1, 2, 3, 4, 5, 6, 7}));
  campo(t, "PIS", qwCaractere).setOpcoes(simNao());
  campo(t, "CodigoPIS", qwTexto, 6);
  campo(t, "TipoPIS", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "COFINS", qwCaractere).setOpcoes(simNao());
  campo(t, "CodigoCOFINS", qwTexto, 6);
  campo(t, "IRPJ", qwCaractere).setOpcoes(simNao());
  campo(t, "CodigoIRPJ", qwTexto, 6);
  campo(t, "CSLL", qwCaractere).setOpcoes(simNao());
  campo(t, "CodigoCSLL", qwTexto, 6);
  campo(t, "GIA", qwCaractere).setOpcoes(simNao());
  campo(t, "DiaVencimentoICMS", qwCodigoChar).setMaxVal(31);
  campo(t, "ClasseVencimentoICMS", qwTexto, 7);
  campo(t, "DiaVencimentoICMSSubstituto", qwCodigoChar).setMaxVal(31);
  campo(t, "ClasseVencimentoICMSSubstituto", qwTexto, 7);
  campo(t, "SubstituicaoICMS", qwCaractere).setOpcoes(simNao());
  // Four decimals and a maximum of 100: 33.3333 fits, 100.0001 is over the limit. No minimum is
  // set here.
  campo(t, "ReducaoICMS", qwValor).setDecimais(4).setMaxVal(100);
  campo(t, "TipoReducaoICMS", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4, 5}));
  campo(t, "RegistroMagnetico", qwCaractere).setOpcoes(codigos({1, 2, 3, 4}));
  campo(t, "RegistroMagneticoSRF", qwCaractere).setOpcoes(codigos({0, 9}));
  campo(t, "LancamentoClientesFornecedores", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4}));
  campo(t, "DigitosContabeis", qwCaractere).setOpcoes(codigos({1, 2, 3}));
  campo(t, "StateInicial", qwCodigoChar);
  campo(t, "ProdutorPrimario", qwCaractere).setOpcoes(simNao());
  campo(t, "ConsolidacaoICMS", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  // Begins with 0, which the list of the same name in camposEmpresasDPQW does not have, so a 0
  // stored here has no matching option there.
  campo(t, "NaturezaEstab", qwCaractere)
      .setOpcoes(codigos({0,  2,  3,  4,  11,  98,  12,  23,  30,  31,  32,  33, 34, 35,  36,  37,  38,  39,  40,
                          41, 42, 43, 44, 45,  46,  47,  48,  49,  50,  51,  52, 53, 54,  55,  56,  57,  58,  59,
                          60, 61, 62, 63, 64,  65,  66,  67,  68,  69,  70,  71, 72, 73,  74,  75,  76,  77,  78,
                          79, 80, 81, 82, 85,  83,  84,  99,  85,  100, 101, 86, 87, 101, 102, 103, 104, 105, 106,
                          88, 89, 90, 91, 110, 111, 112, 113, 114, 115, 83,  92, 93, 94,  95,  116, 117, 118, 119}));
  campo(t, "TipoLogradouro", qwCaractere).setOpcoes(codigos({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                             12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                                             24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                                                             36, 37, 38, 39, 40, 41, 42, 43, 44, 99}));
  campo(t, "DataSefazUF", qwData);
  campo(t, "EscritaContabil", qwCaractere).setOpcoes(simNao());
  campo(t, "FuncaoResponsavel", qwTexto, 31);
  // Three options as pairs after "Combo": 0 is no SPED, 1 is profile A and 2 is profile B or
  // EFD-Contribuições. A test for "not 0" therefore covers both profiles.
  campo(t, "GeracaoSPED", qwCaractere)
      .setOpcoes({"Combo", "0", "N\u00e3o", "1", "Perfil A", "2", "Perfil B/EFD-Contribui\u00e7\u00f5es"});
  campo(t, "Suframa", qwTexto, 15);
  campo(t, "QualificacaoPJ", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4, 5, 6, 12}));
  // Code 131 stands between 13 and 14, so the codes are not one unbroken range. QualificacaoPJ, on
  // the line before, also jumps, from 6 to 12. Check these fields against the list and not with a
  // minimum and a maximum.
  campo(t, "TipoEntidade", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 131, 14}));
  campo(t, "DataInicioSPED", qwDataMesAno);
  campo(t, "TipoCooperativa", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4, 5, 6, 99}));
  campo(t, "ComplAtividadeMunicipal", qwTexto, 10);
  campo(t, "eMail2", qwTexto, 51);
  campo(t, "ArquivoTabelaPis", qwTexto, 101);
  campo(t, "CSTPCDinamico", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "CodigoEsqCPRB", qwCodigo);
  campo(t, "DataFinalSPED", qwDataMesAno);
  campo(t, "OutrasInscricoes", qwTexto, 40);
  campo(t, "OutrasInformacoes", qwTexto, 41);
  campo(t, "Caches", qwDataAno);
  campo(t, "CredNCATQW", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "DataBaixa", qwData);
  campo(t, "CodigoMatriz", qwCodigo);
  // Unlike DataInicioeSocial in camposEmpresasDPQW, these values do follow the dates: 1 is
  // 05/2018, 2 is 01/2019 and 3 is 07/2019. Value 0 is "Não".
  campo(t, "InicioReinf", qwCaractere)
      .setOpcoes({"Combo", "0", "N\u00e3o", "1", "05/2018", "2", "01/2019", "3", "07/2019"});
  // Has no option 0: the stored values are 2 for restricted production, listed first, and 1 for
  // production.
  campo(t, "AmbienteReinf", qwCaractere)
      .setOpcoes({"Combo", "2", "Produ\u00e7\u00e3o Restrita", "1", "Produ\u00e7\u00e3o"});
  campo(t, "TipoInscricaoFederal", qwCaractere).setOpcoes(simNao());
  campo(t, "CodigoFederal", qwTexto, 6);
  campo(t, "Municipio", qwTexto, 41);
  campo(t, "MotivoBaixa", qwTexto, 81);
  campo(t, "DataInicio", qwData);
  // Text here, where camposEmpresasDPQW has a number, and looked up by "CodIbge". A municipalities
  // table that only has the key "CodigoIBGE" does not fit this function.
  auto& codigoIbge = campo(t, "CodigoIBGE", qwTexto, 11);
  if (municipios != nullptr) codigoIbge.setLKTabela(municipios).setLKCampo("CodIbge").setLKCamposRetorno("Nome");
  campo(t, "TipoOrgaoRegistro", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  // Here the layout without synchronisation has the extra field: EsquemaVinculosHist comes before
  // a filler of 997, two less than the 999 of the other layout. Code that uses EsquemaVinculosHist
  // cannot count on it in a table built for synchronisation.
  if (sincronizacao) {
    campo(t, "Espacos1", qwTexto, 999);
  } else {
    campo(t, "EsquemaVinculosHist", qwCodigo);
    campo(t, "Espacos1", qwTexto, 997);
  }
  campo(t, "Espacos2", qwTexto, 1000);
}

// The layouts differ only in DemaisContasAgruparDMPL and the size of Espaco, both at the end.
// There is no lookup in this table: CodigoMunicipioIBGE is plain text of size 11.
void camposEmpresasSCQW(QWTable& t, bool sincronizacao) {
  campo(t, "Codigo", qwCodigo).setMaxVal(999).setMinVal(1);
  campo(t, "Nome", qwTexto, 71);
  campo(t, "Endereco", qwTexto, 51);
  campo(t, "Bairro", qwTexto, 51);
  campo(t, "Cep", qwCEP);
  campo(t, "Cidade", qwTexto, 41);
  campo(t, "Estado", qwUF);
  campo(t, "InscFed", qwInscricaoMista);
  campo(t, "InscEst", qwTexto, 25);
  campo(t, "InscMun", qwTexto, 25);
  campo(t, "InsJunta", qwTexto, 16);
  campo(t, "Contador", qwTexto, 41);
  campo(t, "CrcConta", qwTexto, 17);
  campo(t, "TipoConta", qwCaractere).setOpcoes(codigos({1, 2}));
  campo(t, "CicConta", qwCPF);
  campo(t, "DataJunta", qwData);
  campo(t, "RepreLeg", qwTexto, 41);
  campo(t, "CicRepre", qwCPF);
  campo(t, "DataInicio", qwData);
  campo(t, "Vazio1", qwCaractere).setOpcoes(simNao());
  campo(t, "NFiliais", qwCodigoLong);
  // Listed as 11, 12, 0, so the entry for 0 comes last and not first.
  campo(t, "Digitus", qwCaractere).setOpcoes(codigos({11, 12, 0}));
  campo(t, "Centro", qwCaractere).setOpcoes(simNao());
  campo(t, "CrcCombo", qwCaractere).setOpcoes(codigos({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  campo(t, "Simples", qwCaractere).setOpcoes(codigos({1, 0, 2}));
  campo(t, "Extenso", qwTexto, 81);
  campo(t, "ComplCRC", qwTexto, 5);
  campo(t, "ContasResultado", qwTexto, 40);
  // One letter tells two kinds of field apart in this table. ContaAtivo, ContaPassivo and
  // ContaPatLiq are single numbers (qwCodigoLong), while ContasAtivo, ContasPassivo and
  // ContasPatLiq, further down, are texts of size 40. Both sets exist, so a slip in the name still
  // finds a field, only of the wrong type.
  campo(t, "ContaAtivo", qwCodigoLong);
  campo(t, "ContaPassivo", qwCodigoLong);
  campo(t, "ContaPatLiq", qwCodigoLong);
  campo(t, "ContaTransferencia", qwCodigoLong);
  campo(t, "ContasLPA", qwTexto, 40);
  campo(t, "HistorZera", qwCodigo);
  campo(t, "ContasCaixa", qwTexto, 40);
  campo(t, "NivelAtivo", qwCodigoChar);
  campo(t, "NivelPassivo", qwCodigoChar);
  campo(t, "NivelPL", qwCodigoChar);
  campo(t, "NivelGrifar", qwCodigoChar);
  campo(t, "InterEFQW", qwCaractere).setOpcoes(simNao());
  campo(t, "FolhaOLD", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "NomeAssinaDemonstracoes", qwTexto, 71);
  campo(t, "IdentAssinaDemonstracoes", qwTexto, 71);
  campo(t, "TipoAssinaDemonstracoes", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "ComplementoEndereco", qwTexto, 51);
  campo(t, "ContasAtivo", qwTexto, 40);
  campo(t, "ContasPassivo", qwTexto, 40);
  campo(t, "ContasPatLiq", qwTexto, 40);
  campo(t, "ContasDiarioAuxiliar", qwTexto, 40);
  campo(t, "CodigoMunicipioIBGE", qwTexto, 11);
  // A bare qwCodigoChar with no options attached, though the matching field in camposEmpresasDPQW
  // lists its three values.
  campo(t, "TipoInscFed", qwCodigoChar);
  campo(t, "FuncaoRepresentante", qwTexto, 31);
  campo(t, "ContasAtivoCirculante", qwTexto, 40);
  campo(t, "ContasRealizavelLongoPrazo", qwTexto, 40);
  campo(t, "ContasEstoques", qwTexto, 40);
  campo(t, "ContasDespesasExercicioSeguinte", qwTexto, 40);
  campo(t, "ContasAtivoPermanente", qwTexto, 40);
  campo(t, "ContasPassivoCirculante", qwTexto, 40);
  campo(t, "ContasPassivoNaoCirculante", qwTexto, 40);
  campo(t, "ContasPatrimonioLiquido", qwTexto, 40);
  campo(t, "ContasReceitaBruta", qwTexto, 40);
  campo(t, "ContasLucroBruto", qwTexto, 40);
  campo(t, "ContasReceitaOperacionalLiquida", qwTexto, 40);
  campo(t, "ContasLucroOperacional", qwTexto, 40);
  campo(t, "ContasLucroLiquido", qwTexto, 40);
  campo(t, "ContasAtivoCompensado", qwTexto, 40);
  campo(t, "ContasPassivoCompensado", qwTexto, 40);
  campo(t, "ContasDisponibilidades", qwTexto, 40);
  campo(t, "Telefone", qwTelefone);
  campo(t, "TipoOrgaoRegistro", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "ContaTransferenciaReFinalLucro", qwCodigoLong);
  campo(t, "ContaTransferenciaReFinalPrejuizo", qwCodigoLong);
  campo(t, "EntidadeEspecifica", qwCaractere).setOpcoes(codigos({0, 1, 2, 3}));
  campo(t, "GeraDMPL", qwCaractere).setOpcoes(simNao());
  campo(t, "ContasCapital", qwTexto, 40);
  campo(t, "ContasReservasCapital", qwTexto, 40);
  campo(t, "ContasReservasReavaliacao", qwTexto, 40);
  campo(t, "ContasReservasLucros", qwTexto, 40);
  campo(t, "AddEndereco", qwTexto, 30);
  // Bounded to 2000 to 2500, other limits than AnoInicial has in camposEmpresasEFQW.
  // AnoInicioLCDPR below has the same type and no limits.
  campo(t, "AnoInicioECD", qwDataAno).setMaxVal(2500).setMinVal(2000);
  campo(t, "AplicarTermos", qwCaractere).setOpcoes(simNao());
  campo(t, "PassivoDescoberto", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "CRCCompleto", qwCaractere).setOpcoes(simNao());
  campo(t, "FiltroPlano", qwTexto, 140);
  campo(t, "SistemaERP", qwTexto, 40);
  // Code 8 comes second, right after 0, and 99 closes the list, so the position does not give the
  // code.
  campo(t, "PlanoReferencialECF", qwCaractere).setOpcoes(codigos({0, 8, 1, 2, 3, 4, 5, 6, 7, 99}));
  campo(t, "CartaRespAdm", qwCaractere).setOpcoes(simNao());
  campo(t, "OutrasInformacoes", qwTexto, 81);
  campo(t, "DataBaixa", qwData);
  campo(t, "MotivoBaixa", qwTexto, 81);
  campo(t, "AnoInicioLCDPR", qwDataAno);
  campo(t, "email", qwTexto, 101);
  campo(t, "emailContador", qwTexto, 51);
  campo(t, "TelefoneContador", qwTelefone);
  campo(t, "ContaDinheiro", qwCodigoLong);
  campo(t, "ContaNumerario", qwCodigoLong);
  campo(t, "NomeFantasia", qwTexto, 71);
  campo(t, "Logradouro", qwTexto, 11);
  campo(t, "Numero", qwTexto, 11);
  campo(t, "CodigoFederal", qwTexto, 6);
  campo(t, "Web", qwTexto, 61);
  if (sincronizacao) {
    // The sizes show how the filler pays for a new field: 40 here plus 960 for Espaco make the
    // 1000 that Espaco has alone in the other layout. Espaco1 after it is the same in both.
    campo(t, "DemaisContasAgruparDMPL", qwTexto, 40).setTitulo("DemaisContas").setRequerido(false);
    campo(t, "Espaco", qwTexto, 960);
  } else {
    campo(t, "Espaco", qwTexto, 1000);
  }
  campo(t, "Espaco1", qwTexto, 1000);
}

// Takes no sincronizacao flag, as this table has a single layout. A null municipios leaves
// CodigoIBGE without its lookup.
void camposEmpresasGEQW(QWTable& t, QWTable* municipios) {
  campo(t, "Codigo", qwCodigo).setMaxVal(999).setMinVal(1);
  campo(t, "Nome", qwTexto, 71);
  campo(t, "InscricaoFederal", qwInscricaoMista);
  campo(t, "Logradouro", qwTexto, 11);
  campo(t, "Endereco", qwTexto, 51);
  campo(t, "Numero", qwTexto, 11);
  campo(t, "Complemento", qwTexto, 51);
  campo(t, "Bairro", qwTexto, 51);
  campo(t, "CEP", qwCEP);
  // Size 5, against 8 in camposEmpresasDPQW and 10 in camposEmpresasEFQW, so a value copied from
  // either of those may not fit.
  campo(t, "CaixaPostal", qwTexto, 5);
  campo(t, "CEPCaixaPostal", qwCEP);
  campo(t, "Estado", qwUF);
  campo(t, "Municipio", qwTexto, 41);
  auto& codigoIbge = campo(t, "CodigoIBGE", qwTexto, 11);
  if (municipios != nullptr) codigoIbge.setLKTabela(municipios).setLKCampo("CodIbge").setLKCamposRetorno("Nome");
  campo(t, "Telefone", qwTelefone);
  campo(t, "Fax", qwTelefone);
  campo(t, "eMail", qwTexto, 101);
  campo(t, "Web", qwTexto, 61);
  // One text of size 65 for each of the other four systems whose tables are defined above.
  campo(t, "LocalATQW", qwTexto, 65);
  campo(t, "LocalDPQW", qwTexto, 65);
  campo(t, "LocalEFQW", qwTexto, 65);
  campo(t, "LocalSCQW", qwTexto, 65);
  campo(t, "DataInicio", qwData);
  campo(t, "Observacoes", qwTexto, 201);
  campo(t, "NumeroNF", qwCodigoLong);
  campo(t, "DataSaldoCx", qwData);
  campo(t, "SaldoCx", qwMoeda);
  campo(t, "StatusSaldoCx", qwCaractere).setOpcoes(codigos({1, 2}));
  campo(t, "MensInadimplencia", qwTexto, 201);
  campo(t, "EmiteNFSe", qwCaractere).setOpcoes(simNao());
  campo(t, "InscricaoMunicipal", qwTexto, 25);
  campo(t, "LoteNfse", qwCodigoLong);
  campo(t, "OptanteSimplesNacional", qwCaractere).setOpcoes(simNao());
  campo(t, "IncentivadorCultural", qwCaractere).setOpcoes(simNao());
  campo(t, "NumeroRPS", qwCodigoLong);
  campo(t, "SerialCertificado", qwTexto, 50);
  campo(t, "AmbienteNFSe", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "EmailTomador", qwCaractere).setOpcoes(simNao());
  campo(t, "IncluirOutros", qwCaractere).setOpcoes(simNao());
  campo(t, "MetodoNFSe", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "DireruziProxy", qwTexto, 25);
  campo(t, "CodigoFederal", qwTexto, 6);
  campo(t, "UsuarioIPM", qwTexto, 20);
  campo(t, "SerieRPS", qwTexto, 30);
  campo(t, "SenhaIPM", qwTexto, 30);
  campo(t, "TipoInscricaoFederal", qwCaractere).setOpcoes(simNao());
  campo(t, "InscricaoEstadual", qwInscricaoEstadual);
  campo(t, "NomeFantasia", qwTexto, 71);
  campo(t, "NomeExtenso", qwTexto, 81);
  campo(t, "DataBaixa", qwData);
  campo(t, "MotivoBaixa", qwTexto, 81);
  campo(t, "Espacos", qwTexto, 1000);
}
