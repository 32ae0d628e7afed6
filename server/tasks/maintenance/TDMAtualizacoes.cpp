/*
 * Describes the table of downloaded updates and opens it in a given folder. TDMAtualizacoes owns a
 * QWTable and fills in its definition on construction; abrirAtualizacoes then joins that table to
 * a caller's data source. The folder is explicit on both sides, so it has to be supplied before
 * opening.
 */
#include "server/tasks/maintenance/TDMAtualizacoes.h"

#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

namespace {

// After the first entry come value and label pairs: "0" with "Não", "1" with "Sim". The static
// list is built once and shared by the three yes/no fields.
const std::vector<std::string>& simNao() {
  static const std::vector<std::string> opcoes{"Check", "0", "N\u00e3o", "1", "Sim"};
  return opcoes;
}

}  // namespace

void definirTBAtualizacoes(QWTable& tabela) {
  tabela.setArquivo("ATUALIZ");
  tabela.setNomeEstrutura("ATUALIZACAO");
  tabela.setNomeArquivoEstrutura("STDM");
  tabela.NomeOpcao = "Atualiza\u00e7\u00f5es baixadas";
  tabela.setDiretorioTipo(tdExplicito);
  tabela.CamposDef.Add().setNome("Versao").setTipo(qwTexto).setTamanho(10).setTamanhoEntrada(5).setTitulo(
      "Vers\u00e3o");
  tabela.CamposDef.Add().setNome("Revisao").setTipo(qwTexto).setTamanho(10).setTamanhoEntrada(5).setTitulo(
      "Revis\u00e3o");
  tabela.CamposDef.Add()
      .setNome("DataLiberacaoQW")
      .setTipo(qwData)
      .setRequerido(false)
      .setTitulo("Data Libera\u00e7\u00e3o QW");
  tabela.CamposDef.Add()
      .setNome("DataAtualizacao")
      .setTipo(qwData)
      .setRequerido(false)
      .setTitulo("Data Atualiza\u00e7\u00e3o");
  tabela.CamposDef.Add()
      .setNome("TemConversao")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes(simNao())
      .setTitulo("Tem Convers\u00e3o");
  tabela.CamposDef.Add()
      .setNome("Atualizado")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes(simNao())
      .setTitulo("Atualizado");
  tabela.CamposDef.Add()
      .setNome("NaoAtualizar")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes(simNao())
      .setTitulo("NaoAtualizar");
  tabela.CamposDef.Add()
      .setNome("Espaco")
      .setTipo(qwTexto)
      .setTamanho(199)
      .setTamanhoEntrada(198)
      .setRequerido(false)
      .setTitulo("Espaco");
  tabela.IndicesDef.Add().setNome("Versao").setCampos("Versao").setChave(false).setIDIndice(1);
  tabela.IndicesDef.Add().setNome("Revisao").setCampos("Revisao").setChave(false).setIDIndice(2);
  // Comes last, once the fields and indexes have been added to the definition.
  tabela.Loaded();
}

TDMAtualizacoes::TDMAtualizacoes() : fTBAtualizacoes(std::make_unique<QWTable>("TBAtualizacoes", "DMAtualizacoes")) {
  definirTBAtualizacoes(*fTBAtualizacoes);
}

// Defaulted here, where QWTable is a complete type, as unique_ptr needs to delete it.
TDMAtualizacoes::~TDMAtualizacoes() = default;

// The data source receives a pointer to the table dm owns, so dm must stay alive while ds uses it.
// Table, folder type and folder are set before Open, which depends on them.
void abrirAtualizacoes(QWDataSource& ds, TDMAtualizacoes& dm, const std::filesystem::path& pasta, bool somenteLeitura) {
  if (pasta.empty()) throw plat::Exception("Pasta do sistema fora das unidades configuradas.");
  ds.SetTabela(&dm.TBAtualizacoes());
  ds.SetDiretorioTipo(tdsExplicito);
  std::string texto = pasta.string();
  // back() is valid because an empty folder was refused above. "/dados/atq" becomes "/dados/atq/",
  // and a text already ending in a slash is kept.
  if (texto.back() != '/') texto += '/';
  ds.SetPastaExplicita(texto);
  ds.Open(somenteLeitura);
}
