#pragma once
// The company's complementary information (INFCMP) held in memory by
// normalised text, so records 0450 of the import carry codes that exist in
// the fiscal-books program's data: an existing entry's code is reused, a new
// text gets an entry. Belongs to one task run and its thread.
#include <cstdint>
#include <map>
#include <string>

#include "qwvcl/recordengine/QWDataSource.h"

class QWTable;

class TInformacaoComplementar {
 public:
  // The stored code without every "IMPENT_" and "IMPSAI_" (the import's own
  // marks of entries and exits).
  std::string getCodigo() const;
  void setCodigo(const std::string& v) { Codigo = v; }

 private:
  std::string Codigo;
};

class TInformacoesComplementares {
 public:
  // tabela: the INFCMP definition; it must outlive the object.
  explicit TInformacoesComplementares(QWTable& tabela);

  // The company folder (local, with its trailing '/') the entries are read
  // from and written to.
  void setPasta(const std::string& pastaLocal) { DSInformacoesComplementares.SetPastaExplicita(pastaLocal); }
  // Reloads the entries when the data file changed since the last load (or
  // the last insertion made here).
  void carregarDados();
  // The code of the description; a new entry when no entry's normalised
  // description matches ("'", "#" and "/" removed, trimmed, upper-cased).
  std::string selecionar(const std::string& Descricao);

  const TInformacaoComplementar* getInformacaoComplementar() const { return InformacaoComplementar; }

 private:
  int64_t idadeArquivo();

  int64_t DataAlteracao = 0;  // milliseconds; -1: no file
  QWDataSource DSInformacoesComplementares{"DSInformacoesComplementares"};
  std::map<std::string, TInformacaoComplementar> ListaInformacoesComplementares;
  const TInformacaoComplementar* InformacaoComplementar = nullptr;
};

// Observations (OBSERV of the work group) looked up in their table by their
// first 24 characters, the part the desktop program lets its users enter.
class TObservacoes {
 public:
  // tabela: the OBSERV definition; it must outlive the object.
  explicit TObservacoes(QWTable& tabela);
  // The observation's code, created when missing; pasta: the work group
  // folder (local, with its trailing '/'). The table stays open for reading
  // between calls in the same folder, until fechar.
  std::string selecionarObservacao(const std::string& descricao, const std::string& pasta);
  // Lets the table go. Never throws.
  void fechar() noexcept;

 private:
  QWDataSource DSObservacoes{"DSObservacoes"};
};
