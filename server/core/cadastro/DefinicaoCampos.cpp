/*
 * Fills QWTable definitions through small helpers that a table's definition function calls in
 * turn. The helpers change the table passed in and keep no state of their own. Properties, fields
 * and indexes go in first; `concluir` comes last because it names a browse index and then calls
 * `Loaded()`.
 */
#include "server/core/cadastro/DefinicaoCampos.h"

#include "qwvcl/recordengine/QWTable.h"

namespace definicao {

QWDefineCampos& campo(QWTable& t, const char* nome, QWTiposCampos tipo, int tamanho) {
  QWDefineCampos& c = t.CamposDef.Add().setNome(nome).setTipo(tipo);
  // With width 0 the setter is not called, so the field keeps the Tamanho its type gave it.
  if (tamanho != 0) c.setTamanho(tamanho);
  return c;
}

// Builds the flat option list: the kind first, then code and label in pairs. `codigos({0, 2})`
// gives "Combo", "0", "", "2", "". The empty label after each code keeps the pairs aligned.
std::vector<std::string> codigos(std::initializer_list<int> lista) {
  std::vector<std::string> linhas{"Combo"};
  for (int codigo : lista) {
    linhas.push_back(std::to_string(codigo));
    linhas.emplace_back();
  }
  return linhas;
}

std::vector<std::string> simNao() { return {"Check", "1", "Sim", "0", "N\u00e3o"}; }

std::vector<std::string> tiposOrgaoRegistro() {
  return {"Combo", "0", "Junta Comercial", "1", "Cart\u00f3rio Registro", "2", "OAB"};
}

void orgaoRegistro(QWTable& t) {
  campo(t, "InsJunta", qwTexto, 16).setTitulo("Inscri\u00e7\u00e3o \u00d3rg\u00e3o Registro").setRequerido(false);
  campo(t, "DataJunta", qwData).setTitulo("Data \u00d3rg\u00e3o Registro").setRequerido(false);
  campo(t, "TipoOrgaoRegistro", qwCaractere)
      .setTitulo("Tipo \u00d3rg\u00e3o Registro")
      .setOpcoes(tiposOrgaoRegistro())
      .setRequerido(false);
}

void tabelaEmpresas(QWTable& t, const char* estrutura, const char* arquivoEstrutura, const char* opcao) {
  t.setArquivo("EMPRESAS");
  t.DiretorioTipo = tdPrincipal;
  t.setNomeEstrutura(estrutura);
  t.setNomeArquivoEstrutura(arquivoEstrutura);
  t.NomeOpcao = opcao;
  t.Exclusao = true;
  t.MensDelete = "Aten\u00e7\u00e3o: Todos os dados desta empresa ser\u00e3o permanentemente eliminados.";
}

void tabelaDaEmpresa(QWTable& t, const char* arquivo, const char* estrutura, const char* arquivoEstrutura,
                     const char* opcao) {
  t.setArquivo(arquivo);
  t.setNomeEstrutura(estrutura);
  t.setNomeArquivoEstrutura(arquivoEstrutura);
  t.DiretorioTipo = tdSecundario;
  t.NomeOpcao = opcao;
  t.Exclusao = true;
}

void indice(QWTable& t, const char* nome, const char* campos, int idIndice, bool chave) {
  t.IndicesDef.Add().setNome(nome).setCampos(campos).setChave(chave).setIDIndice(idIndice);
}

// Two companies may share a name, so the second index is not a key.
void indicesEmpresas(QWTable& t) {
  indice(t, "Codigo", "Codigo", 1);
  indice(t, "Nome", "Nome", 2, false);
}

void concluir(QWTable& t, const char* indiceConsulta) {
  // The browse index is set while the table is still loading, hence before `Loaded()`.
  t.setIndiceConsulta(indiceConsulta);
  t.Loaded();
}

}  // namespace definicao
