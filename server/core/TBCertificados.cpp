#include "server/core/TBCertificados.h"

#include "qwvcl/recordengine/QWTable.h"

void definirTBCertificados(QWTable& tabela) {
  tabela.setArquivo("CERTIFIC");
  tabela.setNomeEstrutura("CERTIFICADO");
  tabela.DiretorioTipo = tdDadosGerais;
  tabela.CamposDef.Add().setNome("Inscricao").setTipo(qwInscricaoMista).setRequerido(false);
  tabela.CamposDef.Add()
      .setNome("Status")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes({"Combo", "1", "V\u00e1lido", "2", "Vencendo", "3", "Vencido"});
  tabela.CamposDef.Add().setNome("Espacos").setTipo(qwTexto).setTamanho(101).setRequerido(false);
  tabela.IndicesDef.Add().setNome("Inscricao").setCampos("Inscricao").setChave(true).setIDIndice(1);
  tabela.Loaded();
}
