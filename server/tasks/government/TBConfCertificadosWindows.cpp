/*
 * Builds the definition of the certificate table CERTWIN in code: its file and structure names,
 * its folder type, its fields and an index on the company code. The call to concluir stays last,
 * since it ends the loading state.
 */
#include "server/tasks/government/TBConfCertificadosWindows.h"

#include "qwvcl/recordengine/QWTable.h"
#include "server/core/cadastro/DefinicaoCampos.h"

using definicao::campo;
using definicao::concluir;
using definicao::indice;

void definirTBConfCertificadosWindows(QWTable& t) {
  t.setArquivo("CERTWIN");
  t.setNomeEstrutura("CERTWIN");
  t.DiretorioTipo = tdPrincipal;
  t.NomeOpcao = "Configura\u00e7\u00e3o Certificados Instalados no Windows";
  campo(t, "CodEmpresa", qwCodigo, 3);
  campo(t, "InscricaoCertificado", qwInscricaoMista);
  campo(t, "EmitidoPara", qwTexto, 101);
  campo(t, "InscricaoEmpresa", qwInscricaoMista);
  campo(t, "Espaco", qwTexto, 879);
  indice(t, "CodEmpresa", "CodEmpresa", 1);
  concluir(t, "CodEmpresa");
}
