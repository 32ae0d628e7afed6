#pragma once
// Index definitions of a desktop table: one QWDefineIndices per index in the
// collection QWDefIndices of a QWTable. IDIndice numbers the index file
// (".Q01" to ".Q99") beside the data file.
//
// Not thread-safe (see QWTable.h); the rebuild (atualizarIndices) runs when
// the cursor prepares a table.
#include <array>
#include <memory>
#include <string>
#include <vector>

class QWTable;
class QWDefIndices;

class QWDefineIndices {
 public:
  static constexpr int MaxCampos = 10;

  explicit QWDefineIndices(QWDefIndices& colecao);

  QWDefIndices& Collection() const { return *colecao_; }
  int ID() const { return id_; }
  int Index() const;

  std::string getDisplayName() const;  // Nome, or "Indice" + ID
  const std::string& getNome() const { return fNome; }
  QWDefineIndices& setDisplayName(const std::string& nome);
  QWDefineIndices& setNome(const std::string& nome) { return setDisplayName(nome); }
  // Key fields, names separated by ";"; stored unchecked.
  const std::string& getCampos() const { return fCampos; }
  QWDefineIndices& setCampos(const std::string& v) {
    fCampos = v;
    return *this;
  }
  bool getChave() const { return fChave; }
  QWDefineIndices& setChave(bool v) {
    fChave = v;
    return *this;
  }
  int getIDIndice() const { return fIDIndice; }
  QWDefineIndices& setIDIndice(int v);
  bool getPermanente() const { return permanente_; }
  QWDefineIndices& setPermanente(bool v) {
    permanente_ = v;
    return *this;
  }

  std::string getExtensaoIndice() const;  // ".Q" + "%02d"
  std::string GetNamePath() const;

  // Filled by QWDefIndices::atualizarIndices.
  std::array<int, MaxCampos> PosicaoCampos{};
  std::array<std::string, MaxCampos> NomeCampos;
  int QuantidadeCampos = 0;

 private:
  QWDefIndices* colecao_;
  int id_;
  std::string fNome;
  std::string fCampos;
  bool fChave = true;
  int fIDIndice;
  bool permanente_ = true;
};

class QWDefIndices {
 public:
  explicit QWDefIndices(QWTable& dono) : dono_(&dono) {}
  QWDefIndices(const QWDefIndices&) = delete;
  QWDefIndices& operator=(const QWDefIndices&) = delete;

  QWDefineIndices& Add();
  int Count() const { return static_cast<int>(itens_.size()); }
  QWDefineIndices& operator[](int i) const { return *itens_[static_cast<std::size_t>(i)]; }
  QWDefineIndices& Items(int i) const { return (*this)[i]; }
  void Delete(int i);

  bool indiceExiste(const std::string& nome) { return getPosicaoIndice(nome) >= 0; }
  int getPosicaoIndice(const std::string& nome);
  // Resolves every index's field names to field positions; throws
  // "QWErroFinalCampo '...' indicado em indice e não encontrado em '...'" for a
  // permanent index naming a missing field (the collection stays dirty).
  void atualizarIndices();
  void setAtualizarIndices(bool v) { sujo_ = v; }
  QWTable* GetOwner() const { return dono_; }

 private:
  friend class QWDefineIndices;
  QWTable* dono_;
  std::vector<std::unique_ptr<QWDefineIndices>> itens_;
  int proximoID_ = 0;
  bool sujo_ = true;
  std::vector<std::pair<std::string, int>> ordenados_;
};
