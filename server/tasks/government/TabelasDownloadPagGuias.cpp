/*
 * Builds the record layouts of the company registries, guide-control files and DCTFWeb return
 * table used by the guide downloads. Each public function follows the same order: table
 * properties, fields, indexes and finally concluir, which ends the loading state. Field order and
 * sizes decide where each value sits in files shared with the desktop programs, so a field may not
 * be moved or resized on its own. The registries reuse the registry module's fields and replace
 * their spare tail, while the two guide files share their opening fields and indexes 2 to 8
 * through the helpers.
 */
#include "server/tasks/government/TabelasDownloadPagGuias.h"

#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/CamposEmpresas.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::concluir;
using definicao::indice;
using definicao::simNao;

namespace {

// The registry module's company fields end in spare fields; the download
// tasks' definition names bytes at their start. Drops the trailing spare
// fields named, checking they are the ones expected.
void removerEspacosFinais(QWTable& t, std::initializer_list<const char*> nomes) {
  // The names are given in record order and removed from the back: {"Espacos1", "Espacos2"} takes
  // away Espacos2 first, then Espacos1.
  for (auto nome = std::rbegin(nomes); nome != std::rend(nomes); ++nome) {
    const int ultimo = t.CamposDef.Count() - 1;
    // Stops if the shared definition has gained or lost a last field. Deleting blindly would shift
    // the fields added afterwards and misread existing records. An empty table gives -1 and raises
    // as well.
    if (ultimo < 0 || t.CamposDef[ultimo].getNome() != *nome) {
      throw plat::Exception(std::string("Defini\u00e7\u00e3o de empresas sem o campo final ") + *nome + ".");
    }
    t.CamposDef.Delete(ultimo);
  }
}

// The fields both guide-control files start with (offsets 2 to 80).
void camposIniciaisGuias(QWTable& t, std::vector<std::string> impostos, int digitosValor) {
  campo(t, "CodEmpresa", qwCodigo, 3);
  // The option list starts with the control kind and continues in pairs of stored code and shown
  // label, such as "1" and "PIS".
  campo(t, "Imposto", qwCaractere).setOpcoes(impostos);
  campo(t, "IdxImposto", qwCodigoChar, 3);
  campo(t, "Referencia", qwData);
  campo(t, "CodRecolhimento", qwCodigo, 4);
  campo(t, "Vencimento", qwData);
  // Each part adds its value and two codes side by side: ValorPrincipal, CDPrincipal, CCPrincipal,
  // then ValorMulta and so on, twelve fields in all. Separate loops for values and codes would
  // change the layout.
  for (const char* parte : {"Principal", "Multa", "Juros", "AcFin"}) {
    campo(t, (std::string("Valor") + parte).c_str(), qwMoeda, digitosValor);
    campo(t, (std::string("CD") + parte).c_str(), qwCodigoLong, 6);
    campo(t, (std::string("CC") + parte).c_str(), qwCodigoLong, 6);
  }
  campo(t, "Pagamento", qwData);
}

void tabelaGuias(QWTable& t, const char* arquivo) {
  t.setArquivo(arquivo);
  t.setNomeEstrutura(arquivo);
  t.DiretorioTipo = tdPrincipal;
  t.setCompNomeArq(tcnaAno2);
  t.setCampoChave("CodReg");
  t.NomeOpcao = "Controle de Guias";
}

// Number 1 is left to the caller, whose main key differs between the two systems. Call this after
// the fields are defined: the Controle index names a field that camposIniciaisGuias does not add.
void indicesGuias(QWTable& t) {
  indice(t, "EmpresaVencimento", "CodEmpresa;Vencimento", 2, false);
  indice(t, "EmpresaPagamento", "CodEmpresa;Pagamento", 3, false);
  indice(t, "EmpresaImpostoCodigoImposto", "CodEmpresa;IdxImposto;CodRecolhimento", 4, false);
  indice(t, "Controle", "Controle", 5, false);
  indice(t, "EmpresaReferencia", "CodEmpresa;Referencia", 6, false);
  indice(t, "Referencia", "Referencia", 7, false);
  indice(t, "Vencimento", "Vencimento", 8, false);
}

}  // namespace

void definirTBEmpresasDPQWGuias(QWTable& t) {
  definicao::tabelaEmpresas(t, "EMPRESAS", "stdm", "Cadastro de Empresas");
  camposEmpresasDPQW(t, false, nullptr);
  // The spare field has to go first so that the new fields begin where it began; appended after
  // it, they would be read from the wrong bytes.
  removerEspacosFinais(t, {"Espacos"});
  for (const char* nome : {"FeriasSuspensaoMP936", "ProvisoesRedMP936", "ReducaoTerceiros062020",
                           "SuspensaoMP936Decimo", "TipoOrgaoRegistro", "IRFAdFerAbono"}) {
    campo(t, nome, qwCaractere);
  }
  campo(t, "DataNascimentoResponsavel", qwData);
  campo(t, "IRF042023", qwCaractere);
  campo(t, "PermiteCobrancaSerpro", qwCaractere).setOpcoes(simNao());
  campo(t, "GuiaFGTSDigitalAutomatica", qwCaractere);
  campo(t, "GuiaDCTFWebAutomaticoVORNSERPRO", qwCaractere)
      .setOpcoes({"Combo", "0", "Configura\u00e7\u00e3o Geral", "1", "Sim", "2", "N\u00e3o"});
  campo(t, "eConsignado", qwCaractere);
  campo(t, "SituacaoeConsignadoPainel", qwCaractere);
  // Closes the record with the spare room that remains. A field added above must take its bytes
  // from this size, or the record no longer measures 2432 bytes.
  campo(t, "Espacos", qwTexto, 984);
  definicao::indicesEmpresas(t);
  indice(t, "Inscricao", "InscricaoFederal", 3, false);
  concluir(t, "Nome");
}

void definirTBEmpresasEFQWGuias(QWTable& t) {
  definicao::tabelaEmpresas(t, "EMPRESASEFQW", "STDM", "Cadastro de Empresas");
  camposEmpresasEFQW(t, false, nullptr, nullptr);
  // Both spare fields are dropped, since fields can only be removed from the end here, and both
  // are put back after the three new ones.
  removerEspacosFinais(t, {"Espacos1", "Espacos2"});
  campo(t, "PCMesDeduzirICMS", qwDataMesAno);
  campo(t, "CNAEFiscalSec", qwCodigoLong, 2);
  campo(t, "PermiteCobrancaSerpro", qwCaractere).setOpcoes(simNao());
  campo(t, "Espacos1", qwTexto, 988);
  campo(t, "Espacos2", qwTexto, 1000);
  definicao::indicesEmpresas(t);
  indice(t, "CNPJ", "CNPJ", 3, false);
  concluir(t, "Nome");
}

void definirTBGuiasEFQW(QWTable& t) {
  tabelaGuias(t, "GUIAS");
  // Codes are specific to this system and not in numeric order: 11 is ICMS-MT here but
  // INSS/e-Social in the DPQW table, so a code means nothing without its table.
  camposIniciaisGuias(
      t, {"Combo",   "1",  "PIS",       "2",  "COFINS",     "3",  "IRPJ",      "4",  "CSLL",      "5",  "IPI",   "6",
          "SIMPLES", "61", "SIMPLES-F", "62", "SIMPLES-EM", "63", "SIMPLES-1", "64", "SIMPLES-2", "7",  "ISS",   "8",
          "ICMS-PR", "9",  "ICMS-SC",   "11", "ICMS-MT",    "10", "IRF",       "90", "RET-UNI",   "91", "RET-PA"},
      14);
  campo(t, "Cota", qwCodigoChar, 2);
  campo(t, "DataEmissao", qwData);
  campo(t, "ValorAcum", qwMoeda, 2);
  campo(t, "RegistroOrigem", qwCodigoLong, 7);
  campo(t, "Controle", qwCodigoLong, 9);
  campo(t, "InscricaoFederal", qwTexto, 15);
  campo(t, "CodReg", qwCodigoAutoIncLong, 7);
  campo(t, "Observacoes", qwHiperTexto);
  campo(t, "ArquivoGuiaEcac", qwHiperTexto);
  campo(t, "CentroCustos", qwCodigo, 4);
  campo(t, "Espaco", qwTexto, 121);
  indice(t, "EmpresaImpostoReferenciaCotaCodigoImpostoRegistroOrigem",
         "CodEmpresa;IdxImposto;Referencia;Cota;CodRecolhimento;RegistroOrigem", 1, false);
  indicesGuias(t);
  // Repeats the key of index 1 and adds InscricaoFederal, which tells apart guides that agree in
  // everything up to RegistroOrigem.
  indice(t, "EmpresaImpostoReferenciaCotaCodigoImpostoRegistroOrigemInscricaoFederal",
         "CodEmpresa;IdxImposto;Referencia;Cota;CodRecolhimento;RegistroOrigem;InscricaoFederal", 9);
  concluir(t, "EmpresaImpostoReferenciaCotaCodigoImpostoRegistroOrigem");
}

void definirTBGuiasDPQW(QWTable& t) {
  tabelaGuias(t, "CGUIAS");
  // Value fields are narrower than in the EFQW file, 9 against 14, so the two files' opening
  // fields share names and order but not this setting.
  camposIniciaisGuias(t,
                      {"Combo", "1", "PIS S/Folha", "10", "IRF", "11", "INSS/e-Social", "12", "FGTS", "13",
                       "Contr.Sind.Patronal", "14", "Guia Resc.FGTS", "15", "CPRB", "16", "Contr.Sindical"},
                      9);
  campo(t, "TotalizadorINSS", qwCodigo, 5);
  campo(t, "DataEmissao", qwData);
  campo(t, "ValorAcumOuFGTS2", qwMoeda, 2);
  campo(t, "Controle", qwCodigoLong, 7);
  campo(t, "InscricaoFederal", qwTexto, 15);
  campo(t, "Complementar", qwCodigo, 3);
  campo(t, "CodReg", qwCodigoAutoIncLong, 7);
  campo(t, "Observacoes", qwHiperTexto);
  campo(t, "ResumoeSocial", qwHiperTexto);
  campo(t, "ArquivoGuiaEcac", qwHiperTexto);
  // This field and the next are arrays of eight elements each, not single values.
  campo(t, "CodIRRF", qwCodigo, 4).setElementos(8);
  campo(t, "VlrIRRF", qwMoeda, 15).setElementos(8);
  campo(t, "VlrPISFolha", qwMoeda, 15);
  // Value and account code alternate for each tax: VlrPISRetEFQW, CodContPISRetEFQW,
  // VlrCOFINSRetEFQW and so on. The order of the names is therefore part of the record layout.
  for (const char* imposto : {"PIS", "COFINS", "CSLL", "AGREGADOS"}) {
    campo(t, (std::string("Vlr") + imposto + "RetEFQW").c_str(), qwMoeda, 15);
    campo(t, (std::string("CodCont") + imposto + "RetEFQW").c_str(), qwCodigoLong, 7);
  }
  for (const char* nome : {"MultaFGTS", "FGTSMEI", "DedSM", "DedSF", "Funrural"}) campo(t, nome, qwMoeda, 15);
  campo(t, "Espaco", qwTexto, 324);
  // The main key has TotalizadorINSS and Complementar where the EFQW one has Cota and
  // RegistroOrigem.
  indice(t, "EmpresaImpostoReferenciaCodigoImpostoTotalizadorINSSComplementar",
         "CodEmpresa;IdxImposto;Referencia;CodRecolhimento;TotalizadorINSS;Complementar", 1);
  indicesGuias(t);
  concluir(t, "EmpresaImpostoReferenciaCodigoImpostoTotalizadorINSSComplementar");
}

// Unlike the guide files, this table sets no year in its file name, so one file serves all years
// and Competencia tells the periods apart.
void definirTBRetornoGuiasDCTFWeb(QWTable& t) {
  t.setArquivo("GUIADCTF");
  t.setNomeEstrutura("GUIADCTF");
  t.DiretorioTipo = tdPrincipal;
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Arquivos retornos Guias DCTFWeb";
  campo(t, "Codigo", qwCodigoAutoIncLong, 5);
  campo(t, "CodEmpresa", qwCodigoLong, 5);
  campo(t, "Competencia", qwDataMesAno);
  campo(t, "ArquivoGuia", qwTexto, 101);
  campo(t, "ArquivoDemonstrativo", qwTexto, 101);
  campo(t, "ArquivoRecibo", qwTexto, 101);
  campo(t, "Espaco", qwTexto, 501);
  indice(t, "CodEmpresa", "CodEmpresa", 1, false);
  indice(t, "Competencia", "Competencia", 2, false);
  indice(t, "CodEmpresaCompetencia", "CodEmpresa;Competencia", 3, false);
  concluir(t, "CodEmpresa");
}
