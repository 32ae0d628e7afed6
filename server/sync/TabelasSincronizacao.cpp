/*
 * Builds the in-memory definitions of the tables the registry synchronisation works with: five
 * systems' company tables, GEQW's client table, the dated histories of names, addresses and
 * register offices, the eSocial check and the branches. Each function fills the QWTable it
 * receives in the same order: file and structure names, fields, indexes, then a closing concluir
 * or Loaded. The functions share no state. Profiles name fields by the strings given here, so a
 * renamed field still compiles and is noticed only at run time. Text widths matter as well, since
 * writers cut a text to its field's width less one byte.
 */
#include "server/sync/TabelasSincronizacao.h"

#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/CamposEmpresas.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::concluir;
using definicao::indice;
using definicao::indicesEmpresas;
using definicao::orgaoRegistro;
using definicao::simNao;
using definicao::tabelaDaEmpresa;
using definicao::tabelaEmpresas;
using definicao::tiposOrgaoRegistro;

namespace {

// The company, the link to its record in the group table and the date of a
// dated change of a company's registry; the date obeys the lock dates.
void alteracaoDatada(QWTable& t) {
  campo(t, "CodigoEmpresa", qwCodigo, 3).setTitulo("C\u00f3digo Empresa");
  // Holds the company's record number in the group table, not its code. A company of code 45 kept
  // in record 12 has 45 in CodigoEmpresa and 12 here, so the two must not be swapped when a
  // history row is filled.
  campo(t, "LinkEmpresa", qwCodigo, 3).setTitulo("Link Empresa");
  // Tables whose date carries neither limit declare their own Data field instead of calling this
  // helper, as the register-office histories further down do.
  campo(t, "Data", qwData).setDataLimBloqueio(true).setDataLimPeriodo(true);
}

// The street address of an address change as DPQW and EFQW keep it, kept
// for the next change.
void enderecoAlterado(QWTable& t) {
  // setLimpaInsert(false) is what carries a value over to the next row. Logradouro and Complemento
  // are also marked as not required; the other four address fields are not. A table that adds
  // address fields after this helper has to repeat setLimpaInsert(false) on each one that should
  // carry over.
  campo(t, "Logradouro", qwTexto, 11).setRequerido(false).setLimpaInsert(false);
  campo(t, "Endereco", qwTexto, 51).setLimpaInsert(false);
  campo(t, "Numero", qwTexto, 11).setLimpaInsert(false);
  campo(t, "Complemento", qwTexto, 51).setRequerido(false).setLimpaInsert(false);
  campo(t, "Bairro", qwTexto, 51).setLimpaInsert(false);
  campo(t, "Cep", qwCEP).setLimpaInsert(false);
}

}  // namespace

// The field list comes from the shared camposEmpresasATQW, so a new company field belongs there
// and not in this function. concluir is given the name of an index, and "Nome" is not added here:
// it has to come from the shared calls, which therefore run first.
void definirTBEmpresasATQWSincronizacao(QWTable& t) {
  tabelaEmpresas(t, "EMP_ATQW", "stsinc", "Cadastro de Empresas");
  camposEmpresasATQW(t, true);
  indicesEmpresas(t);
  // Index numbers are passed by hand. The indexes added after indicesEmpresas start at 3 in the
  // company tables that have extra ones, so a further index here needs a number not yet taken, 4
  // or above.
  indice(t, "Cnpj", "Cnpj", 3, false);
  concluir(t, "Nome");
}

// Same sequence as the ATQW table, with two indexes of its own. The index "Inscricao" is built on
// the field InscricaoFederal, so code that selects an index and code that reads the field need
// different strings.
void definirTBEmpresasDPQWSincronizacao(QWTable& t) {
  tabelaEmpresas(t, "EMP_DPQW", "stsinc", "Cadastro de Empresas");
  camposEmpresasDPQW(t, true, nullptr);
  indicesEmpresas(t);
  indice(t, "Inscricao", "InscricaoFederal", 3, false);
  indice(t, "CAEPF", "CAEPF", 4);
  concluir(t, "Nome");
}

void definirTBEmpresasEFQWSincronizacao(QWTable& t) {
  tabelaEmpresas(t, "EMP_EFQW", "stsinc", "Cadastro de Empresas");
  camposEmpresasEFQW(t, true, nullptr, nullptr);
  indicesEmpresas(t);
  // Spelled in capitals here, while the ATQW table names both its index and its field "Cnpj". Code
  // serving several systems has to take the name from the system's own profile or table rather
  // than share one constant.
  indice(t, "CNPJ", "CNPJ", 3, false);
  concluir(t, "Nome");
}

// Three inscription indexes follow the shared ones, numbered 3 to 5. Their names are the long
// forms and their fields the short ones: the index InscricaoFederal orders by InscFed,
// InscricaoEstadual by InscEst and InscricaoMunicipal by InscMun.
void definirTBEmpresasSCQWSincronizacao(QWTable& t) {
  tabelaEmpresas(t, "EMP_SCQW", "stsinc", "Cadastro de Empresas");
  camposEmpresasSCQW(t, true);
  indicesEmpresas(t);
  indice(t, "InscricaoFederal", "InscFed", 3, false);
  indice(t, "InscricaoEstadual", "InscEst", 4, false);
  indice(t, "InscricaoMunicipal", "InscMun", 5, false);
  concluir(t, "Nome");
}

// Adds no index beyond the shared ones, so this company table offers no inscription index of its
// own. GEQW's clients, which are found by their federal inscription, live in the separate table of
// definirTBClientesGEQW.
void definirTBEmpresasGEQWSincronizacao(QWTable& t) {
  tabelaEmpresas(t, "EMP_GEQW", "stsinc", "Cadastro de Empresas");
  camposEmpresasGEQW(t, nullptr);
  indicesEmpresas(t);
  concluir(t, "Nome");
}

// The client table plays the part a company table plays in the other systems: a client is matched
// by InscFederal, takes part only when Sincronizar is set, and has its histories in the tables
// that carry CodigoLink. The whole field list is written out here, so a change to it is made in
// this function and in the profiles that name the field.
void definirTBClientesGEQW(QWTable& t) {
  tabelaDaEmpresa(t, "CLI", "CLI", "STDMCLI", "Cadastro de Clientes");
  campo(t, "Identificador", qwTexto, 11).setAlteracao(false).setDigitos(tdDigitos);
  campo(t, "InscFederal", qwInscricaoMista).setTitulo("Inscri\u00e7\u00e3o Federal");
  campo(t, "InscEstadual", qwInscricaoEstadual).setTitulo("Inscri\u00e7\u00e3o Estadual").setRequerido(false);
  campo(t, "Nome", qwTexto, 71);
  campo(t, "Logradouro", qwTexto, 11).setRequerido(false);
  campo(t, "Endereco", qwTexto, 51);
  campo(t, "Numero", qwTexto, 11);
  campo(t, "Complemento", qwTexto, 51).setRequerido(false);
  campo(t, "Bairro", qwTexto, 51);
  campo(t, "CEP", qwCEP);
  campo(t, "CaixaPostal", qwTexto, 11).setTitulo("Caixa Postal").setRequerido(false);
  campo(t, "CEPCaixaPostal", qwCEP).setTitulo("CEP Caixa Postal").setRequerido(false);
  campo(t, "Estado", qwUF).setRequerido(false);
  campo(t, "Municipio", qwTexto, 41).setRequerido(false);
  campo(t, "CodigoIBGE", qwTexto, 11).setTitulo("C\u00f3digo IBGE");
  campo(t, "Telefone", qwTelefone).setRequerido(false);
  campo(t, "FAX", qwTelefone).setRequerido(false);
  campo(t, "Web", qwTexto, 61).setRequerido(false);
  campo(t, "LocalATQW", qwTexto, 65).setTitulo("Local ATQW").setRequerido(false);
  campo(t, "LocalDPQW", qwTexto, 65).setTitulo("Local DPQW").setRequerido(false);
  campo(t, "LocalEFQW", qwTexto, 65).setTitulo("Local EFQW").setRequerido(false);
  campo(t, "LocalSCQW", qwTexto, 65).setTitulo("Local SCQW").setRequerido(false);
  // One field with nine elements. The title lists one caption per element, separated by semicolons
  // and in element order, so the count and the list must change together: element 0 is PIS and
  // element 8 is IRF-NFS. ImpContrDPQW does the same with six.
  campo(t, "ImpContrEFQW", qwCaractere)
      .setElementos(9)
      .setTitulo("PIS;COFINS;IRPJ;CSLL;IPI;ISS;ICMS;SIMPLES;IRF-NFS")
      .setOpcoes(simNao())
      .setRequerido(false);
  campo(t, "ImpContrDPQW", qwCaractere)
      .setElementos(6)
      .setTitulo("PIS S/Folha;IRF-Folha;INSS;FGTS;Contr.Sind.Patronal;GRFC")
      .setOpcoes(simNao())
      .setRequerido(false);
  campo(t, "BancoBoleto", qwTexto, 11).setRequerido(false).setAlteracao(false).setLimpaInsert(false);
  // The limit of 31 applies to the field alone and takes no account of the month, so a day 31 is
  // also accepted for a month of 30 days; code that builds a due date has to allow for that.
  campo(t, "DiaVencimentoFatura", qwCodigoChar, 2)
      .setMaxVal(31)
      .setRequerido(false)
      .setAlteracao(false)
      .setLimpaInsert(false);
  campo(t, "MesAtual", qwCaractere)
      .setOpcoes({"Combo", "0", "N\u00e3o", "1", "Sim"})
      .setRequerido(false)
      .setAlteracao(false)
      .setLimpaInsert(false);
  campo(t, "TabelaAdicionalFunc", qwCodigoLong, 6).setTitulo("Adicionais por funcion\u00e1rios").setRequerido(false);
  campo(t, "AgruparFiliais", qwCaractere)
      .setTitulo("Agrupar Funcion\u00e1rios das Filiais")
      .setOpcoes(simNao())
      .setRequerido(false);
  // After the control kind, the options come in pairs of code and caption. The codes are not one
  // plain scale of days: 15, 20 and 25 are days of the current month, 4, 9 and 14 days of the
  // next, 0 is the last day of the current month and 1 the last day of the next. Comparing two
  // codes by size therefore says nothing about which limit falls first.
  campo(t, "DiaGuias", qwCaractere)
      .setTitulo("Dia Limite Inclus\u00e3o das Guias")
      .setOpcoes({"Combo", "15", "15 M\u00eas Atual", "20", "20 M\u00eas Atual", "25", "25 M\u00eas Atual", "0",
                  "\u00daltimo dia do M\u00eas", "4", "4 Pr\u00f3x. M\u00eas", "9", "9 Pr\u00f3x. M\u00eas", "14",
                  "14 Pr\u00f3x. M\u00eas", "1", "\u00daltimo dia Pr\u00f3x. M\u00eas"})
      .setRequerido(false);
  campo(t, "TabelaPesos", qwCodigo, 5).setTitulo("Tabela de Pesos").setRequerido(false);
  campo(t, "InscNF", qwInscricaoMista).setTitulo("Inscri\u00e7\u00e3o NF").setRequerido(false);
  campo(t, "CNAEFiscal", qwCodigoLong, 7).setTitulo("CNAE Fiscal").setRequerido(false);
  campo(t, "ContaContabil", qwCodigoLong, 6).setTitulo("Conta Cont\u00e1bil").setRequerido(false);
  campo(t, "NomeFantasia", qwTexto, 71).setTitulo("Nome Fantasia").setRequerido(false);
  campo(t, "DataAbertura", qwData).setTitulo("Data Inicial");
  campo(t, "DataEncerramento", qwData).setTitulo("Data Encerramento").setRequerido(false);
  campo(t, "eMail", qwTexto, 101).setTitulo("E-mail").setRequerido(false);
  // Width 5 stores at most 4 bytes, while the CodigoFederal of the address histories has width 6
  // and stores 5. A change test has to compare the text as it will be stored in the field at hand;
  // comparing the uncut text would report a difference on each run whenever the text is too long.
  campo(t, "CodigoFederal", qwTexto, 5).setTitulo("C\u00f3digo Federal").setRequerido(false);
  campo(t, "TipoInscricaoFederal", qwCaractere)
      .setTitulo("Tipo Inscri\u00e7\u00e3o Federal")
      .setOpcoes({"Combo", "0", "CNPJ", "1", "CEI", "2", "CPF"})
      .setRequerido(false);
  campo(t, "NomeExtenso", qwTexto, 81).setTitulo("Nome Extenso");
  campo(t, "MotivoEncerramento", qwTexto, 81).setTitulo("Motivo Encerramento").setRequerido(false);
  campo(t, "InscricaoMunicipal", qwTexto, 25).setTitulo("Inscri\u00e7\u00e3o Municipal").setRequerido(false);
  // Decides whether the client takes part in the synchronisation: clienteSincroniza accepts a
  // value other than 0. A client whose option is off is passed over quietly and is not reported as
  // an error.
  campo(t, "Sincronizar", qwCaractere)
      .setTitulo("Sincronizar Cadastro")
      .setOpcoes({"Check", "0", "N\u00e3o", "1", "Sim"})
      .setRequerido(false);
  campo(t, "TipoDesconto", qwCaractere)
      .setTitulo("Tipo Desconto")
      .setOpcoes({"Combo", "0", "Sem Desconto", "1", "Valor Fixo at\u00e9 a data informada", "2",
                  "Percentual at\u00e9 a data informada"})
      .setRequerido(false);
  campo(t, "DiasLimiteDesconto", qwCodigo, 3).setTitulo("Dias Limite").setRequerido(false);
  campo(t, "ValorDesconto", qwMoeda, 13).setTitulo("Valor Desconto").setRequerido(false);
  campo(t, "EnviarCNDsParaCofreDOC", qwCaractere)
      .setTitulo("Enviar CNDs para CofreDOC")
      .setOpcoes(simNao())
      .setRequerido(false);
  orgaoRegistro(t);
  campo(t, "NaturezaOperacao", qwCaractere)
      .setOpcoes({"Combo", "1", "Tributa\u00e7\u00e3o no munic\u00edpio", "2",
                  "Tributa\u00e7\u00e3o fora do munic\u00edpio", "3", "Isen\u00e7\u00e3o", "4", "Imune", "5",
                  "Exig. susp. descis\u00e3o jud.", "6", "Exig. susp. proc. adm.", "7", "N\u00e3o Incid\u00eancia", "8",
                  "Substitui\u00e7\u00e3o Tribut\u00e1ria"})
      .setRequerido(false)
      .setAlteracao(false)
      .setLimpaInsert(false);
  campo(t, "Grupo", qwCodigo, 2);
  campo(t, "GerarInterligacaoMIQW", qwCaractere)
      .setTitulo("Gerar Interliga\u00e7\u00e3o MIQW")
      .setOpcoes(simNao())
      .setRequerido(false);
  campo(t, "ComplementoInstrucoes", qwTexto, 201).setTitulo("Complemento Instru\u00e7\u00f5es").setRequerido(false);
  campo(t, "Observacoes", qwTexto, 301).setRequerido(false);
  campo(t, "Espacos", qwTexto, 999).setRequerido(false);
  indice(t, "Identificador", "Identificador", 1);
  // The synchronisation's client search does not rely on this index. abrirCliente goes through the
  // clients in the file's order and stops at the first whose whole inscription matches without
  // regard to letter case, so with duplicates the file's order decides, not this one.
  indice(t, "InscFederal", "InscFederal", 2);
  indice(t, "InscEstadual", "InscEstadual", 3, false);
  indice(t, "Nome", "Nome", 4, false);
  indice(t, "TabelaAdicionalFunc", "TabelaAdicionalFunc", 5, false);
  indice(t, "BancoBoleto", "BancoBoleto", 6, false);
  indice(t, "TabelaPesos", "TabelaPesos", 7, false);
  concluir(t, "Nome");
}

// One row per dated change of a company's names. A Nome of width 71 keeps 70 bytes and a
// NomeExtenso of width 81 keeps 80, so the same long name can be cut at different points in the
// two fields.
void definirTBEmpRANomDPQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRANOM", "EMPRANOM", "stdm", "Altera\u00e7\u00e3o do Nome-Cadastro de Empresas");
  alteracaoDatada(t);
  campo(t, "Nome", qwTexto, 71).setLimpaInsert(false);
  campo(t, "NomeExtenso", qwTexto, 81).setTitulo("Nome Extenso ").setRequerido(false);
  campo(t, "NomeFantasia", qwTexto, 71).setTitulo("Nome Fantasia").setRequerido(false);
  campo(t, "Espacos", qwTexto, 100).setRequerido(false);
  // The date is the whole key, without the company. A history profile that sets no indiceChaveData
  // takes the first row of a date whoever's it is, so a second change on the same date meets the
  // row already there instead of getting one of its own.
  indice(t, "Data", "Data", 1);
  concluir(t, "Data");
}

// Takes its street fields from enderecoAlterado and adds the postal box, city, state and
// municipality codes. CaixaPostal is narrower here than in the EFQW history: width 8 keeps 7
// bytes, width 11 keeps 10.
void definirTBEmpRAEndDPQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRAEND", "EMPRAEND", "stdm", "Altera\u00e7\u00f5es de Endere\u00e7o no Cadastro de Empresas");
  alteracaoDatada(t);
  enderecoAlterado(t);
  campo(t, "CaixaPostal", qwTexto, 8).setTitulo("Caixa Postal").setRequerido(false).setLimpaInsert(false);
  campo(t, "Cidade", qwTexto, 41).setRequerido(false).setLimpaInsert(false);
  // A number here, where the EFQW, SCQW and GEQW address histories keep the municipality code as
  // text. It cannot be compared byte for byte with the source text: the text first loses its "-"
  // and is then set against the number written in decimal, so "35503-08" matches 3550308.
  campo(t, "CodigoIbge", qwCodigoLong, 11).setTitulo("C\u00f3digo IBGE").setLimpaInsert(false);
  campo(t, "Estado", qwUF).setRequerido(false).setLimpaInsert(false);
  campo(t, "CodigoFederal", qwTexto, 6).setTitulo("C\u00f3digo Federal").setRequerido(false).setLimpaInsert(false);
  campo(t, "Espacos", qwTexto, 100).setRequerido(false);
  indice(t, "Data", "Data", 1);
  concluir(t, "Data");
}

void definirTBEmpRANomSCQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRANOM", "EMPRANOM", "stdm", "Altera\u00e7\u00e3o do Nome-Cadastro de Empresas");
  alteracaoDatada(t);
  campo(t, "Nome", qwTexto, 71).setLimpaInsert(false);
  // Named Extenso in this system and NomeExtenso in the DPQW and EFQW name histories, so a profile
  // copied from either of those must have this field's name changed.
  campo(t, "Extenso", qwTexto, 81).setTitulo("Nome Por Extenso");
  campo(t, "NomeFantasia", qwTexto, 71).setTitulo("Nome Fantasia").setRequerido(false);
  campo(t, "Espacos", qwTexto, 100).setRequerido(false);
  indice(t, "Data", "Data", 1);
  concluir(t, "Data");
}

// Does not use enderecoAlterado: the complement is called ComplementoEndereco here, the whole
// address is optional, and no field carries its value over to the next row.
void definirTBEmpRAEndSCQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRAEND", "EMPRAEND", "stdm", "Altera\u00e7\u00e3o do Endere\u00e7o-Cadastro de Empresas");
  alteracaoDatada(t);
  campo(t, "Endereco", qwTexto, 51).setRequerido(false);
  campo(t, "ComplementoEndereco", qwTexto, 51).setTitulo("Complemento").setRequerido(false);
  campo(t, "Bairro", qwTexto, 51).setRequerido(false);
  campo(t, "Cep", qwCEP).setRequerido(false);
  campo(t, "Cidade", qwTexto, 41).setRequerido(false);
  campo(t, "Estado", qwUF).setRequerido(false);
  campo(t, "CodigoMunicipioIBGE", qwTexto, 11)
      .setTitulo("C\u00f3digo Munic\u00edpio IBGE")
      .setRequerido(false)
      .setDigitos(tdDigitos);
  campo(t, "AddEndereco", qwTexto, 30).setTitulo("...").setRequerido(false);
  campo(t, "Logradouro", qwTexto, 11).setRequerido(false);
  campo(t, "Numero", qwTexto, 11).setRequerido(false);
  campo(t, "CodigoFederal", qwTexto, 6).setTitulo("C\u00f3digo Federal").setRequerido(false);
  campo(t, "Espaco1", qwTexto, 150).setTitulo("Espacos").setRequerido(false);
  indice(t, "Data", "Data", 1);
  // Closes the definition without naming an index, unlike the tables that end in concluir. Code
  // that depends on date order should select the index Data itself when it prepares its data
  // source.
  t.Loaded();
}

void definirTBEmpRANomEFQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRANOM", "EMPRANOM", "STDM", "Altera\u00e7\u00e3o do Nome-Cadastro de Empresas");
  alteracaoDatada(t);
  campo(t, "Nome", qwTexto, 71).setLimpaInsert(false);
  campo(t, "NomeExtenso", qwTexto, 81).setTitulo("Nome Extenso").setLimpaInsert(false);
  // Called Fantasia here and NomeFantasia in the DPQW and SCQW name histories. All three name
  // fields of this table carry over to the next row, while in those two systems only Nome does.
  campo(t, "Fantasia", qwTexto, 71).setTitulo("Nome Fantasia").setRequerido(false).setLimpaInsert(false);
  campo(t, "Espacos", qwTexto, 100).setRequerido(false);
  indice(t, "Data", "Data", 1);
  concluir(t, "Data");
}

void definirTBEmpRAEndEFQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRAEND", "EMPRAEND", "STDM", "Altera\u00e7\u00f5es de Endere\u00e7o no Cadastro de Empresas");
  alteracaoDatada(t);
  enderecoAlterado(t);
  campo(t, "CaixaPostal", qwTexto, 11).setTitulo("Caixa Postal").setRequerido(false).setLimpaInsert(false);
  campo(t, "UFCaixaPostal", qwUF).setTitulo("UF Caixa Postal").setRequerido(false).setLimpaInsert(false);
  campo(t, "CEPCaixaPostal", qwCEP).setTitulo("CEP Caixa Postal").setRequerido(false).setLimpaInsert(false);
  campo(t, "UF", qwUF).setLimpaInsert(false);
  // This table has two text fields for municipality codes: CodigoMunicipio, which is not marked
  // optional, and CodigoIBGE further down, which is. They are separate fields, so filling one
  // leaves the other as it was.
  campo(t, "CodigoMunicipio", qwTexto, 11).setTitulo("C\u00f3digo Munic\u00edpio").setLimpaInsert(false);
  // The codes run from 0 to 44 without a gap and then jump to 99 for "Outro", so the highest code
  // is not the number of entries and a code cannot serve as a position in the list beyond 44.
  // "Rua" is 33 and, like "Via", has no abbreviation before its caption.
  campo(t, "TipoLogradouro", qwCaractere)
      .setTitulo("Tipo Logradouro")
      .setOpcoes({"Combo",
                  "0",
                  "N\u00e3o Informado",
                  "1",
                  "Aer-Aeroporto",
                  "2",
                  "Alm-Alameda",
                  "3",
                  "\u00c1re-\u00c1rea",
                  "4",
                  "Ave-Avenida",
                  "5",
                  "Cmp-Campo",
                  "6",
                  "Chc-Ch\u00e1cara",
                  "7",
                  "Col-Col\u00f4nia",
                  "8",
                  "Cnd-Condom\u00ednio",
                  "9",
                  "Cnj-Conjunto",
                  "10",
                  "Dst-Distrito",
                  "11",
                  "Esp-Esplanada",
                  "12",
                  "Etc-Esta\u00e7\u00e3o",
                  "13",
                  "Est-Estrada",
                  "14",
                  "Fvl-Favela",
                  "15",
                  "Fzd-Fazenda",
                  "16",
                  "Fra-Feira",
                  "17",
                  "Jrd-Jardim",
                  "18",
                  "Lad-Ladeira",
                  "19",
                  "Lgo-Lago",
                  "20",
                  "Lga-Lagoa",
                  "21",
                  "Lrg-Largo",
                  "22",
                  "Lot-Loteamento",
                  "23",
                  "Mor-Morro",
                  "24",
                  "N\u00fac-N\u00facleo",
                  "25",
                  "Prq-Parque",
                  "26",
                  "Pas-Passarela",
                  "27",
                  "P\u00e1t-P\u00e1tio",
                  "28",
                  "Prc-Pra\u00e7a",
                  "29",
                  "Qdr-Quadra",
                  "30",
                  "Rec-Recanto",
                  "31",
                  "Res-Residencial",
                  "32",
                  "Rod-Rodovia",
                  "33",
                  "Rua",
                  "34",
                  "Set-Setor",
                  "35",
                  "S\u00edt-S\u00edtio",
                  "36",
                  "Trv-Travessa",
                  "37",
                  "Trc-Trecho",
                  "38",
                  "Tre-Trevo",
                  "39",
                  "Val-Vale",
                  "40",
                  "Ver-Vereda",
                  "41",
                  "Via",
                  "42",
                  "Vdt-Viaduto",
                  "43",
                  "Vie-Viela",
                  "44",
                  "Vil-Vila",
                  "99",
                  "Out-Outro"})
      .setRequerido(false)
      .setLimpaInsert(false);
  campo(t, "CodigoIBGE", qwTexto, 11).setTitulo("C\u00f3digo IBGE").setRequerido(false).setLimpaInsert(false);
  campo(t, "CodigoFederal", qwTexto, 6).setTitulo("C\u00f3digo Federal").setRequerido(false).setLimpaInsert(false);
  campo(t, "Municipio", qwTexto, 41).setRequerido(false);
  campo(t, "Espacos", qwTexto, 100).setRequerido(false);
  indice(t, "Data", "Data", 1);
  concluir(t, "Data");
}

// Sets up the table by hand, without tabelaDaEmpresa, and so names the file, the structure and the
// structure file itself and places the table in the secondary folder. Writers of profiles with
// atualizarCheck bring this table up to date after each file they rewrite, so it describes files
// and not companies.
void definirTBCheck(QWTable& t) {
  t.setArquivo("CHECK");
  t.setNomeEstrutura("CHECK");
  t.setNomeArquivoEstrutura("stesoc");
  t.DiretorioTipo = tdSecundario;
  t.setCampoChave("CodReg");
  t.NomeOpcao = "Check de Integridade de Arquivos - eSocial";
  t.Exclusao = true;
  campo(t, "CodReg", qwCodigoAutoIncLong, 7).setTitulo("C\u00f3digo Registro").setAlteracao(false);
  campo(t, "Empresa", qwCodigo, 4).setRequerido(false);
  campo(t, "Estabelecimento", qwTexto, 6).setRequerido(false);
  campo(t, "Arquivo", qwTexto, 20);
  campo(t, "Idade", qwCodigoLong, 8).setRequerido(false);
  // Ten values in one field, the latest generation first by its captions and then those numbered 2
  // to 10. OLDEventosUltimaGeracaoeSocial has ten elements too; changing the size of either means
  // changing its caption list as well.
  campo(t, "OLDIdadeUltimaGeracaoeSocial", qwCodigoLong, 8)
      .setElementos(10)
      .setTitulo("Idade \u00daltima Gera\u00e7\u00e3o "
                 "e-Social;Idade-2;Idade-3;Idade-4;Idade-5;Idade-6;Idade-7;Idade-8;Idade-9;Idade-10")
      .setRequerido(false);
  campo(t, "OLDEventosUltimaGeracaoeSocial", qwCodigoChar, 3)
      .setElementos(10)
      .setTitulo("Eventos \u00daltima Gera\u00e7\u00e3o e-Social;Ev-2;Ev-3;Ev-4;Ev-5;Ev-6;Ev-7;Ev-8;Ev-9;Ev-10")
      .setRequerido(false);
  campo(t, "Tamanho", qwCodigoLong, 10).setRequerido(false);
  campo(t, "Espacos", qwTexto, 21).setRequerido(false);
  // Estabelecimento leads the key, so a search by file name alone cannot use this index and needs
  // the second one, Arquivo. The key field CodReg has no index here, and this index is the one
  // handed to concluir.
  indice(t, "EstabelecimentoArquivo", "Estabelecimento;Arquivo", 1);
  indice(t, "Arquivo", "Arquivo", 2, false);
  concluir(t, "EstabelecimentoArquivo");
}

void definirTBFiliais(QWTable& t) {
  tabelaDaEmpresa(t, "FILIAIS", "FILIAIS", "stdm", "Filiais das Empresas");
  // The lookup strings must exist in the table being consulted. "Inscricao" is the name of an
  // index, and InscricaoFederal and CAEPF are fields, all three as
  // definirTBEmpresasDPQWSincronizacao uses them; a rename there has to be repeated here.
  campo(t, "CodigoFilial", qwCodigo, 3)
      .setTitulo("C\u00f3digo Filial")
      .setLKCampo("Codigo")
      .setLKIndiceConsulta("Inscricao")
      .setLKCamposRetorno("Cidade;Estado;InscricaoFederal;CAEPF;DataBaixa");
  campo(t, "CodigoEmpresa", qwCodigo, 3).setTitulo("C\u00f3digo Empresa").setLKCampo("Codigo");
  campo(t, "LinkEmpresa", qwCodigo, 3).setTitulo("Link Empresa");
  campo(t, "Espacos", qwTexto, 1000).setRequerido(false).setAlteracao(false).setLimpaInsert(false);
  indice(t, "CodigoFilial", "CodigoFilial", 1);
  t.Loaded();
}

// Name changes of GEQW's clients. Rows carry CodigoLink, the client's number, in place of
// CodigoEmpresa and LinkEmpresa, so a reader must be told that the key is a client's and not a
// company's.
void definirTBAltrContrSocNome(QWTable& t) {
  tabelaDaEmpresa(t, "ALTCSNOM", "ALTCSNOM", "STDMCLI", "Altera\u00e7\u00e3o de Nomes do Contrato Social");
  campo(t, "NomeFantasia", qwTexto, 71).setTitulo("Nome Fantasia").setRequerido(false);
  campo(t, "Nome", qwTexto, 71).setRequerido(false).setLimpaInsert(false);
  campo(t, "Data", qwData);
  campo(t, "Observacoes", qwHiperTexto).setRequerido(false).setLimpaInsert(false);
  campo(t, "CodigoLink", qwCodigo, 4);
  campo(t, "NomeExtenso", qwTexto, 81).setTitulo("Nome Extenso").setRequerido(false);
  campo(t, "Espacos", qwTexto, 251).setRequerido(false).setAlteracao(false).setLimpaInsert(false);
  indice(t, "Data", "Data", 1, false);
  indice(t, "CodigoLink", "CodigoLink", 2, false);
  // Client first, then date: this finds the row of one client on one date, so two clients may
  // change on the same day and keep separate rows. The index Data alone could not tell them apart.
  indice(t, "CodigoLinkData", "CodigoLink;Data", 3);
  t.Loaded();
}

// Address changes of GEQW's clients. The address fields are optional, so a row may hold only part
// of an address, and the state is called UF here but Estado in the client table.
void definirTBEnderecosCtrSoc(QWTable& t) {
  tabelaDaEmpresa(t, "ENDCSC", "ENDCSC", "stCtrSoc", "Altera\u00e7\u00f5es de Endere\u00e7os dos Contratos Sociais");
  campo(t, "Logradouro", qwTexto, 11).setRequerido(false).setLimpaInsert(false);
  campo(t, "Numero", qwTexto, 11).setRequerido(false).setLimpaInsert(false);
  campo(t, "Complemento", qwTexto, 51).setRequerido(false).setLimpaInsert(false);
  campo(t, "Bairro", qwTexto, 51).setRequerido(false).setLimpaInsert(false);
  campo(t, "Municipio", qwTexto, 41).setRequerido(false).setLimpaInsert(false);
  campo(t, "UF", qwUF).setRequerido(false).setLimpaInsert(false);
  campo(t, "CEP", qwCEP).setRequerido(false).setLimpaInsert(false);
  campo(t, "Endereco", qwTexto, 51).setRequerido(false).setLimpaInsert(false);
  campo(t, "CodigoLink", qwCodigo, 4);
  campo(t, "Data", qwData);
  campo(t, "CodigoIBGE", qwTexto, 11).setTitulo("C\u00f3digo IBGE").setRequerido(false);
  campo(t, "CodigoFederal", qwTexto, 6).setTitulo("C\u00f3digo Federal").setRequerido(false);
  campo(t, "Espacos", qwTexto, 201).setRequerido(false);
  indice(t, "CodigoLink", "CodigoLink", 2, false);
  // Numbered 4 here and 3 in the other two client histories, and the calls are not in number
  // order. Code that works on all three histories should refer to this index by its name.
  indice(t, "CodigoLinkData", "CodigoLink;Data", 4);
  indice(t, "Data", "Data", 3, false);
  t.Loaded();
}

// Register-office changes. CodigoEmpresa is declared here with a lookup on Codigo, and Data
// without the lock and period limits, which is why alteracaoDatada is not called.
void definirTBEmpRAOrg(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRAORG", "EMPRAORG", "stdm",
                  "Altera\u00e7\u00e3o do \u00d3rg\u00e3o de Registro - Cadastro de Empresas");
  campo(t, "CodigoEmpresa", qwCodigo, 3).setTitulo("C\u00f3digo Empresa").setLKCampo("Codigo");
  campo(t, "LinkEmpresa", qwCodigo, 3).setTitulo("Link Empresa");
  campo(t, "Data", qwData);
  campo(t, "Tipo", qwCaractere).setOpcoes(tiposOrgaoRegistro());
  campo(t, "Inscricao", qwTexto, 16);
  campo(t, "Chancela", qwTexto, 21).setRequerido(false);
  campo(t, "Protocolo", qwTexto, 21).setRequerido(false);
  campo(t, "Espacos", qwTexto, 208).setRequerido(false);
  indice(t, "Data", "Data", 1);
  t.Loaded();
}

// The EFQW counterpart of EMPRAORG. Its first two names differ, EMPRAINS and EMPRAINSC; of the
// other tabelaDaEmpresa calls here, only that of definirTBAltOrgRegGEQW does the same, so keep
// both spellings.
void definirTBEmpRAInscEFQW(QWTable& t) {
  tabelaDaEmpresa(t, "EMPRAINS", "EMPRAINSC", "STDM", "Altera\u00e7\u00e3o de Inscri\u00e7\u00f5es");
  campo(t, "CodigoEmpresa", qwCodigo, 3).setLKCampo("Codigo");
  campo(t, "LinkEmpresa", qwCodigo, 3).setTitulo("Link Empresa");
  campo(t, "Data", qwData);
  // Holds what the other register-office histories call Inscricao, and is wider: 21 keeps 20
  // bytes, where their 16 keeps 15. An 18-byte number is stored whole here and loses its last 3
  // bytes there.
  campo(t, "RegistroJunta", qwTexto, 21).setTitulo("Inscri\u00e7\u00e3o na Junta/Cart\u00f3rio");
  campo(t, "Tipo", qwCaractere).setOpcoes(tiposOrgaoRegistro());
  campo(t, "Chancela", qwTexto, 21).setRequerido(false);
  campo(t, "Protocolo", qwTexto, 21).setRequerido(false);
  campo(t, "Espaco", qwTexto, 181).setRequerido(false);
  indice(t, "Data", "Data", 1);
  t.Loaded();
}

void definirTBAltOrgRegGEQW(QWTable& t) {
  tabelaDaEmpresa(t, "ALTORGR", "ALTORGREG", "stdmcli",
                  "Altera\u00e7\u00e3o do \u00d3rg\u00e3o de Registro - Cadastro de Empresas");
  // Declared with 3, against 4 in the name and address histories, but of the same type: the
  // client's number, which readers compare as a number and not as text.
  campo(t, "CodigoLink", qwCodigo, 3);
  campo(t, "Data", qwData);
  campo(t, "Tipo", qwCaractere).setOpcoes(tiposOrgaoRegistro());
  campo(t, "Inscricao", qwTexto, 16);
  // A source reads the seal and the protocol from the client's newest entry. maisRecente keeps the
  // first row that reaches the greatest date: with rows dated 100, 200 and 200 in the table's
  // order, the second supplies the text. The order the table is walked in therefore decides
  // between rows of equal date.
  campo(t, "Chancela", qwTexto, 21).setRequerido(false);
  campo(t, "Protocolo", qwTexto, 21).setRequerido(false);
  campo(t, "Espacos", qwTexto, 208).setRequerido(false);
  indice(t, "Data", "Data", 1, false);
  indice(t, "CodigoLink", "CodigoLink", 2, false);
  indice(t, "CodigoLinkData", "CodigoLink;Data", 3);
  t.Loaded();
}
