/*
 * Describes to QWTable, one function per table, the desktop files behind the company registry:
 * companies, municipalities, states, accountants and the eSocial and Reinf data. A definition sets
 * the file and structure names, then declares its fields, then the indexes that name those fields,
 * and calls concluir last, because that ends the table's loading. Look-ups set the order among
 * tables: states come before the municipality tables that point to them, and municipalities and
 * accountants before the companies that take them. Since the layouts mirror existing records,
 * reordering, retyping or resizing a field, the filler Espacos included, breaks the match with the
 * desktop files.
 */
#include "server/core/cadastro/TabelasCadastroEmpresas.h"

#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/CamposEmpresas.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::codigos;
using definicao::concluir;
using definicao::indice;
using definicao::indicesEmpresas;
using definicao::simNao;
using definicao::tabelaEmpresas;

void definirTBEmpresasATQW(QWTable& t) {
  tabelaEmpresas(t, "EMPRESAS", "", "Manuten\u00e7\u00e3o de Empresas");
  // Set for ATQW, DPQW and SCQW; the EFQW and GEQW definitions do not touch this property.
  t.PermiteDuplicarArquivo = true;
  camposEmpresasATQW(t, false);
  indicesEmpresas(t);
  // The closing false admits equal keys, so two companies with the same Cnpj can both be stored.
  // The number goes on at 3 after the shared indexes of indicesEmpresas.
  indice(t, "Cnpj", "Cnpj", 3, false);
  concluir(t, "Nome");
}

void definirTBEmpresasDPQW(QWTable& t, QWTable& municipios) {
  tabelaEmpresas(t, "EMPRESAS", "stdm", "Cadastro de Empresas");
  t.PermiteDuplicarArquivo = true;
  camposEmpresasDPQW(t, false, &municipios);
  indicesEmpresas(t);
  // The federal registration has a different field name in each layout: InscricaoFederal here,
  // Cnpj in ATQW, CNPJ in EFQW and InscFed in SCQW. Code that works across systems can't reuse one
  // name.
  indice(t, "Inscricao", "InscricaoFederal", 3, false);
  concluir(t, "Nome");
}

void definirTBEmpresasEFQW(QWTable& t, QWTable& municipios, QWTable& contabilistas) {
  tabelaEmpresas(t, "EMPRESASEFQW", "STDM", "Cadastro de Empresas");
  // Both look-up tables are handed over by address, so neither may be moved or destroyed while
  // this table is in use.
  camposEmpresasEFQW(t, false, &municipios, &contabilistas);
  indicesEmpresas(t);
  indice(t, "CNPJ", "CNPJ", 3, false);
  concluir(t, "Nome");
}

void definirTBEmpresasSCQW(QWTable& t) {
  tabelaEmpresas(t, "EMPRESAS", "stdm", "Cadastro de Empresas");
  t.PermiteDuplicarArquivo = true;
  camposEmpresasSCQW(t, false);
  indicesEmpresas(t);
  // Index names and field names differ here: InscricaoFederal is the index and InscFed the field
  // it sorts. All three registration indexes admit equal keys.
  indice(t, "InscricaoFederal", "InscFed", 3, false);
  indice(t, "InscricaoEstadual", "InscEst", 4, false);
  indice(t, "InscricaoMunicipal", "InscMun", 5, false);
  concluir(t, "Nome");
}

void definirTBEmpresasGEQW(QWTable& t, QWTable& municipios) {
  tabelaEmpresas(t, "EMPRESAS", "stdm", "Cadastro de Empresas");
  camposEmpresasGEQW(t, &municipios);
  // GEQW adds no index of its own, so a search by federal registration has no index declared here
  // to use, unlike in the other four company tables.
  indicesEmpresas(t);
  concluir(t, "Nome");
}

void definirTBMunicipDPQW(QWTable& t) {
  t.setArquivo("MUNICIP");
  t.DiretorioTipo = tdPrincipal;
  t.setNomeEstrutura("MUNICIP");
  t.setNomeArquivoEstrutura("stdmtab");
  t.NomeOpcao = "Cadastro de Munic\u00edpios";
  campo(t, "Nome", qwTexto, 41);
  campo(t, "Estado", qwUF);
  // A numeric code here, while the EFQW and GEQW layouts keep CodIbge as text of 10; comparing the
  // two needs a conversion.
  campo(t, "CodigoIBGE", qwCodigoLong);
  campo(t, "Conversao", qwCodigoChar);
  campo(t, "Espacos", qwTexto, 99);
  indice(t, "Nome", "Nome", 1);
  // A semicolon separates the fields of a compound key: rows sort by Estado first and by Nome
  // within one state.
  indice(t, "EstadoNome", "Estado;Nome", 2, false);
  indice(t, "CodigoIBGE", "CodigoIBGE", 3);
  concluir(t, "Nome");
}

namespace {

// The EFQW municipality table; the synchronisation module reaches the state
// by its name index and admits equal state codes.
void municipiosEFQW(QWTable& t, QWTable& estados, bool sincronizacao) {
  t.setArquivo("MUNICIP");
  t.DiretorioTipo = tdPrincipal;
  t.setNomeEstrutura("MUNICIP");
  t.setNomeArquivoEstrutura("stestmun");
  t.NomeOpcao = "Cadastro de Munic\u00edpios";
  // The state code is looked up in Sigla and brings back that row's Nome. The reference is kept so
  // that the next line can still adjust this same field.
  auto& estado = campo(t, "Estado", qwUF).setLKTabela(&estados).setLKCampo("Sigla").setLKCamposRetorno("Nome");
  // This is the index "Nome" declared in definirTBEstados; renaming it there means renaming it
  // here.
  if (sincronizacao) estado.setLKIndiceConsulta("Nome");
  campo(t, "EstadoLink", qwCodigoLong);
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "CodigoEstadual", qwTexto, 10);
  campo(t, "CodigoFederal", qwTexto, 10);
  campo(t, "Nome", qwTexto, 61);
  campo(t, "CEP", qwCEP);
  campo(t, "CodIbge", qwTexto, 10);
  campo(t, "CNPJ", qwCNPJ);
  campo(t, "Espacos", qwTexto, 70);
  // Index numbers come from the argument, not from the order of the calls, which runs 2, 3, 4, 1,
  // 5, 6, 7.
  indice(t, "EstadoNome", "Estado;Nome", 2);
  // With sincronizacao true the last argument becomes false, and two municipalities may share a
  // CodigoEstadual; with false it stays true and the key must be unique.
  indice(t, "CodigoEstadual", "CodigoEstadual", 3, !sincronizacao);
  indice(t, "CodigoFederal", "CodigoFederal", 4);
  indice(t, "EstadoLink", "EstadoLink", 1, false);
  indice(t, "Nome", "Nome", 5, false);
  indice(t, "CodIbge", "CodIbge", 6);
  indice(t, "UFCodEstadual", "Estado;CodigoEstadual", 7);
  concluir(t, "EstadoNome");
}

}  // namespace

void definirTBMunicEFQW(QWTable& t, QWTable& estados) { municipiosEFQW(t, estados, false); }

void definirTBMunic(QWTable& t, QWTable& estados) { municipiosEFQW(t, estados, true); }

// Uses the same structure name and structure file as the EFQW layout but has no CNPJ field, and
// its Espacos is 90 instead of 70. The indexes it shares with EFQW keep their numbers 1, 2, 5 and
// 6; 3, 4 and 7 are left out, not reassigned.
void definirTBMunicGEQW(QWTable& t, QWTable& estados) {
  t.setArquivo("MUNICIP");
  t.DiretorioTipo = tdPrincipal;
  t.setNomeEstrutura("MUNICIP");
  t.setNomeArquivoEstrutura("stestmun");
  t.NomeOpcao = "Cadastro de Munic\u00edpios";
  campo(t, "Estado", qwUF).setLKTabela(&estados).setLKCampo("Sigla").setLKCamposRetorno("Nome");
  campo(t, "EstadoLink", qwCodigoLong);
  campo(t, "Codigo", qwCodigoAutoIncLong);
  campo(t, "CodigoEstadual", qwTexto, 10);
  campo(t, "CodigoFederal", qwTexto, 10);
  campo(t, "Nome", qwTexto, 61);
  campo(t, "CEP", qwCEP);
  campo(t, "CodIbge", qwTexto, 10);
  campo(t, "Espacos", qwTexto, 90);
  indice(t, "EstadoNome", "Estado;Nome", 2);
  indice(t, "EstadoLink", "EstadoLink", 1, false);
  indice(t, "Nome", "Nome", 5, false);
  indice(t, "CodIbge", "CodIbge", 6);
  concluir(t, "EstadoNome");
}

void definirTBEstados(QWTable& t) {
  t.setArquivo("ESTADOS");
  t.DiretorioTipo = tdPrincipal;
  t.setNomeEstrutura("ESTAD");
  t.setNomeArquivoEstrutura("stestmun");
  t.NomeOpcao = "Cadastro de Estados";
  campo(t, "Sigla", qwUF);
  campo(t, "Nome", qwTexto, 61);
  campo(t, "CodigoPaisNU", qwTexto, 10);
  campo(t, "Espacos", qwTexto, 90);
  // Sigla is the field the municipality tables search by, so it must keep its name and its qwUF
  // type.
  indice(t, "Sigla", "Sigla", 1);
  indice(t, "Nome", "Nome", 2, false);
  concluir(t, "Nome");
}

void definirTBInfeSoc(QWTable& t) {
  t.setArquivo("INFESOC");
  // The eSocial and Reinf tables use tdSecundario, while the municipality, state and accountant
  // tables use tdPrincipal.
  t.DiretorioTipo = tdSecundario;
  t.setNomeEstrutura("INFESOC");
  t.setNomeArquivoEstrutura("stesoc");
  t.NomeOpcao = "Informa\u00e7\u00f5es eSocial";
  t.Exclusao = true;
  campo(t, "Empresa", qwCodigo).setLKCampo("Codigo");
  campo(t, "LinkEmpresa", qwCodigo);
  campo(t, "Data", qwData);
  campo(t, "Responsavel", qwCodigo);
  campo(t, "EntidadeEducativasemFinsLucrativos", qwCaractere).setOpcoes(simNao());
  campo(t, "EmpresaTrabalhoTemporario", qwCaractere).setOpcoes(simNao());
  campo(t, "RegistroMTETT", qwTexto, 60);
  campo(t, "NumeroSIAFI", qwTexto, 10);
  campo(t, "OPEnteUnidade", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "CNPJEnte", qwCNPJ);
  campo(t, "NomeEnte", qwTexto, 130);
  campo(t, "UFEnte", qwUF);
  campo(t, "CodMunEnte", qwTexto, 10);
  campo(t, "RPPSEnte", qwCaractere).setOpcoes(simNao());
  // The codes jump from 3 to 9, so an option's position is not its code: the fifth entry is 9.
  campo(t, "SubtetoEnte", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 9}));
  campo(t, "ValorSubtetoEnte", qwMoeda);
  campo(t, "AcordoIntIsenMulta", qwCaractere).setOpcoes(simNao());
  campo(t, "InscricaoTransmissor", qwInscricaoMista);
  campo(t, "LocalEFQW", qwTexto, 126);
  campo(t, "Espacos", qwTexto, 854);
  indice(t, "Data", "Data", 1);
  concluir(t, "Data");
}

void definirTBContribuinteReinf(QWTable& t) {
  t.setArquivo("CONREINF");
  t.DiretorioTipo = tdSecundario;
  t.setNomeEstrutura("CONTREINF");
  t.setNomeArquivoEstrutura("streinf");
  t.NomeOpcao = "Reinf - Contribuinte";
  t.setCampoChave("Codigo");
  t.Exclusao = true;
  campo(t, "Codigo", qwCodigoAutoInc);
  campo(t, "Empresa", qwCodigo);
  campo(t, "Inutilizado", qwData);
  campo(t, "Responsavel", qwCodigo);
  // The list has gaps, such as 5, 12 and 15 to 20, so a range check from 1 to 99 would admit codes
  // that are not options.
  campo(t, "ClassificacaoTributaria", qwCaractere)
      .setOpcoes(codigos({1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 14, 21, 22, 60, 70, 80, 85, 99}));
  campo(t, "ObrigadaECD", qwCaractere).setOpcoes(simNao());
  campo(t, "DesoneracaoCPRB", qwCaractere).setOpcoes(simNao());
  campo(t, "AcordoInternacionalIsenMulta", qwCaractere).setOpcoes(simNao());
  campo(t, "SituacaoPessoaJuridica", qwCaractere).setOpcoes(codigos({0, 1, 2, 3, 4}));
  campo(t, "EnteFederativoResponsavel", qwCaractere).setOpcoes(codigos({0, 1, 2}));
  campo(t, "CnpjEnte", qwCNPJ);
  campo(t, "InscricaoCertificado", qwInscricaoMista);
  campo(t, "InicioValidade", qwDataMesAno);
  campo(t, "FinalValidade", qwDataMesAno);
  campo(t, "Espacos", qwTexto, 936);
  indice(t, "Codigo", "Codigo", 1);
  // Equal keys are admitted, so several records may start in the same month.
  indice(t, "InicioValidade", "InicioValidade", 2, false);
  concluir(t, "InicioValidade");
}

void definirTBContabEFQW(QWTable& t) {
  t.setArquivo("CONTABI");
  t.DiretorioTipo = tdPrincipal;
  t.setNomeEstrutura("CONTABI");
  t.setNomeArquivoEstrutura("STDM");
  t.NomeOpcao = "Cadastro de Contabilistas";
  campo(t, "Codigo", qwCodigoAutoInc);
  campo(t, "CPF", qwCPF);
  campo(t, "CRC", qwCRC);
  campo(t, "Nome", qwTexto, 41);
  campo(t, "Endereco", qwTexto, 41);
  campo(t, "Numero", qwTexto, 10);
  campo(t, "Bairro", qwTexto, 41);
  campo(t, "UF", qwUF);
  campo(t, "CodigoMunicipio", qwTexto, 8);
  campo(t, "CEP", qwCEP);
  campo(t, "Telefone", qwTelefone);
  campo(t, "Ramal", qwTexto, 6);
  campo(t, "Fax", qwTelefone);
  campo(t, "eMail", qwTexto, 51);
  campo(t, "Tipo", qwCaractere).setOpcoes(codigos({0, 1}));
  campo(t, "CNPJ", qwCNPJ);
  campo(t, "UsuarioSAT", qwTexto, 26);
  campo(t, "Inutilizado", qwTexto, 16);
  campo(t, "CPFUsuarioCofre", qwCPF);
  campo(t, "ChaveUsuarioCofre", qwTexto, 23);
  campo(t, "SenhaSAT", qwTexto, 36);
  campo(t, "Espacos", qwTexto, 61);
  // Reuses the company tables' shared indexes, so this layout must keep the fields that helper
  // names; its own indexes again start at 3.
  indicesEmpresas(t);
  indice(t, "CPF", "CPF", 3, false);
  indice(t, "CPFCRC", "CPF;CRC", 4, false);
  concluir(t, "Nome");
}
