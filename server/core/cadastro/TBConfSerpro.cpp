/*
 * Defines the SERPCONF table in one pass: properties, fields, the index on `Indice`, then the end
 * of loading. It calls `Loaded()` directly instead of `concluir`, as no browse index is set.
 */
#include "server/core/cadastro/TBConfSerpro.h"

#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::indice;

void definirTBConfSerpro(QWTable& t) {
  t.setArquivo("SERPCONF");
  t.setNomeEstrutura("SERPCNF");
  t.setNomeArquivoEstrutura("sserpro");
  t.NomeOpcao = "Configura\u00e7\u00f5es Acesso ao Serpro";
  // An explicit folder does not follow the main or company folder, so whoever opens the table has
  // to set it.
  t.DiretorioTipo = tdExplicito;
  t.Exclusao = true;
  t.PermiteConfAcesso = false;
  campo(t, "Indice", qwCodigoAutoIncLong, 2).setTitulo("Indice");
  campo(t, "InscricaoContratante", qwCNPJ).setTitulo("Inscri\u00e7\u00e3o Contratante");
  campo(t, "CaminhoCertificadoOLD", qwTexto, 51).setTamanhoEntrada(30).setTitulo("Caminho Arquivo .pfx do Certificado");
  campo(t, "SenhaCertificado", qwTexto, 31).setTamanhoEntrada(20).setTitulo("Senha do Arquivo .pfx do Certificado");
  campo(t, "ConsumerKey", qwTexto, 51).setTamanhoEntrada(30).setTitulo("Consumer Key");
  campo(t, "ConsumerSecret", qwTexto, 51).setTamanhoEntrada(30).setTitulo("Consumer Secret");
  // A second, wider path field (251 against 51) beside `CaminhoCertificadoOLD`; both stay because
  // they take up room in the record.
  campo(t, "CaminhoCertificado", qwTexto, 251).setTitulo("CaminhoCertificado");
  campo(t, "Espaco", qwTexto, 250).setTitulo("Espaco").setLimpaInsert(false).setAlteracao(false);
  indice(t, "Indice", "Indice", 1);
  t.Loaded();
}
