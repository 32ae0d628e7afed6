/*
 * Builds fields, option lists and indexes for table definitions, adding each item to the table's
 * own collections.
 */
#include "server/sync/DefinicaoCampos.h"

#include "qwvcl/recordengine/QWTable.h"

namespace definicao {

QWDefineCampos& campo(QWTable& t, const char* nome, QWTiposCampos tipo, int tamanho) {
  QWDefineCampos& c = t.CamposDef.Add().setNome(nome).setTipo(tipo);
  if (tamanho != 0) c.setTamanho(tamanho);
  return c;
}

std::vector<std::string> codigos(std::initializer_list<int> lista) {
  std::vector<std::string> linhas{"Combo"};
  // Each code is followed by its empty label: {3, 1} gives "Combo", "3", "", "1", "".
  for (int codigo : lista) {
    linhas.push_back(std::to_string(codigo));
    linhas.emplace_back();
  }
  return linhas;
}

std::vector<std::string> simNao() { return {"Check", "1", "Sim", "0", "N\u00e3o"}; }

void indice(QWTable& t, const char* nome, const char* campos, int idIndice, bool chave) {
  t.IndicesDef.Add().setNome(nome).setCampos(campos).setChave(chave).setIDIndice(idIndice);
}

}  // namespace definicao
