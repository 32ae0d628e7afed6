/*
 * Defines the closing table's layout for the record engine: file naming, fields, three indexes.
 * The constructor works on the one public table member, naming it first, then adding fields and
 * indexes, and calls Loaded last, once the definition is complete. Every field goes through campo,
 * directly or by way of reserva.
 */
#include "sat/TDMFecha.h"

#include "server/core/cadastro/DefinicaoCampos.h"

namespace {

// The desktop closing reads what the distribution found, so no field refuses
// an empty value.
QWDefineCampos& campo(QWTable& t, const char* nome, QWTiposCampos tipo, const char* titulo, int tamanho = 0) {
  // Returns the field itself, so a caller can chain further settings, as Codigo does to refuse
  // changes.
  return definicao::campo(t, nome, tipo, tamanho).setRequerido(false).setTitulo(titulo);
}

// A spare field that no query, report or user sees.
void reserva(QWTable& t, const char* nome, int tamanho) {
  campo(t, nome, qwTexto, nome, tamanho)
      .setConsulta(false)
      .setConsultaPermite(false)
      .setRelatorio(false)
      .setRelatorioPermite(false);
}

}  // namespace

TDMFecha::TDMFecha() {
  QWTable& t = TBDistribuicaoSat;
  t.setArquivo("DIST");
  // The name takes in month and year: March 2024 is looked for as DIST0324.QD.
  t.setCompNomeArq(tcnaMesAno);
  t.setNomeEstrutura("DIST");
  t.setNomeArquivoEstrutura("stdmfech");
  t.NomeOpcao = "Distribui\u00e7\u00e3o Sat";
  campo(t, "Codigo", qwCodigoAutoIncLong, "C\u00f3digo").setAlteracao(false);
  campo(t, "Tipo", qwTexto, "Tipo", 2);
  campo(t, "Chave", qwTexto, "Chave", 45);
  campo(t, "NSU", qwCodigoLong, "NSU");
  campo(t, "Numero", qwTexto, "N\u00famero", 15);
  campo(t, "Serie", qwTexto, "S\u00e9rie", 5);
  campo(t, "StatusMenor", qwTexto, "Status", 15);
  campo(t, "DataEmissao", qwData, "Data");
  reserva(t, "Vazio1", 9);
  campo(t, "Valor", qwMoeda, "Valor");
  campo(t, "Inscricao", qwInscricaoMista, "Inscri\u00e7\u00e3o");
  campo(t, "Nome", qwTexto, "Nome", 101);
  campo(t, "TipoEvento", qwCodigoLong, "TipoEvento");
  campo(t, "Modelo", qwTexto, "Modelo", 11);
  campo(t, "Status", qwTexto, "Status", 35);
  campo(t, "Icms", qwMoeda, "ICMS");
  reserva(t, "Espacos", 946);
  // Event rows keep their document key in Nome, so a search here meets only rows that filled
  // Chave.
  definicao::indice(t, "Chave", "Chave", 1, false);
  definicao::indice(t, "NSU", "NSU", 2, false);
  definicao::indice(t, "Nome", "Nome", 3, false);
  t.Loaded();
}
