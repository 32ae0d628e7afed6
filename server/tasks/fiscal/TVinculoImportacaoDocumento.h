#pragma once
// The CFOP x history link search of the NF-e import: for the item in hand,
// the entries of the company's link scheme with the item's CFOP (VNHIS.QD of
// the work group) are filtered, weighed against the document parameters, and
// the heaviest one's values are copied back into the parameters.
//
// The entries of one scheme stay loaded between calls and are reloaded when
// the scheme or the file's modification time changes. Belongs to one task run
// and its thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/tasks/fiscal/TEsquemaVinculo.h"

class TParametrosBuscaHistorico;
namespace plat::xml {
class Node;
}

// What the search needs of its task.
struct TTarefaVinculo {
  // The work group folder as a local path with its trailing '/'.
  std::function<std::string()> pastaPrincipal;
  // Posts an error message titled "Importação Documentos", without folder.
  std::function<void(const std::string& mensagem)> postarErro;
};

class TVinculoImportacaoDocumento {
 public:
  // Parametros must outlive the object.
  TVinculoImportacaoDocumento(TTarefaVinculo Tarefa, TParametrosBuscaHistorico& Parametros);

  // The history of the item's link, 0 when none (with an error posted when
  // the scheme is not set, the CFOP has no entries, or an exit meets a CFOP
  // configured for entries only). Reads the document and item fields of the
  // parameters and writes the chosen entry's values back.
  int32_t selecionarHistorico();
  // Loads the scheme's entries unless they are current (the same scheme and
  // file time as the last load, even when that load found no entry of it).
  // A missing file keeps what was loaded before for the same scheme,
  // silently; a file that cannot be opened keeps it too, with an error
  // posted. Either leaves no entry loaded when the scheme differs.
  void carregarEsquemasVinculos(int32_t esquema);
  // The candidates of a CFOP among the loaded entries; their count.
  int selecionarEsquemasVinculos(int32_t cfop);
  int32_t calcularPeso(const TEsquemaVinculo& e) const;
  // For an entry document about to be split by CFOP: items whose links give
  // the same entry CFOP and history take the CFOP text of the first of them,
  // so they fall into one part. Runs the search per item (its CFOP, NCM and
  // ICMS group CST); nothing for an exit.
  void converterCfopsEntrada(const plat::xml::Node& documento);

  const std::vector<const TEsquemaVinculo*>& candidatos() const { return ListaEsquemasVinculosSelecionados; }

 private:
  TParametrosBuscaHistorico& Parametros;
  TTarefaVinculo Tarefa;
  // Keyed by the CFOP's decimal text; a new entry goes before the entries
  // already under its key, so one CFOP's entries stand in reverse file order.
  std::multimap<std::string, TEsquemaVinculo> ListaEsquemasVinculos;
  std::vector<const TEsquemaVinculo*> ListaEsquemasVinculosSelecionados;
  std::string ArquivoEsquemasVinculos;
  int32_t EsquemaVinculoCarregado = 0;
  int64_t DataAlteracaoEsquemasVinculos = 0;  // milliseconds; -1: no file
};
