/*
 * Keeps a table's index definitions and turns the names in them into positions. Each definition
 * takes its ID and a first file number from the collection, and the setters compare a new name or
 * number with its siblings before storing it. Adding or deleting marks the collection dirty; the
 * next lookup by name goes through atualizarIndices, which rebuilds the sorted name list and
 * resolves the key fields against the owner's CamposDef.
 */
#include "qwvcl/recordengine/QWDefIndices.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/TextoDefinicao.h"

// The counter only grows, so an ID is not reused after a Delete. The first index gets ID 0 and
// file number 1, hence ".Q01"; id_ must stay declared before fIDIndice, which is computed from it.
QWDefineIndices::QWDefineIndices(QWDefIndices& colecao)
    : colecao_(&colecao), id_(colecao.proximoID_++), fIDIndice(id_ + 1) {}

int QWDefineIndices::Index() const {
  const auto& itens = colecao_->itens_;
  for (std::size_t i = 0; i < itens.size(); ++i)
    if (itens[i].get() == this) return static_cast<int>(i);
  return -1;
}

std::string QWDefineIndices::getDisplayName() const { return fNome.empty() ? "Indice" + std::to_string(id_) : fNome; }

std::string QWDefineIndices::GetNamePath() const {
  return colecao_->GetOwner()->Name() + "." + getDisplayName() + "[" + std::to_string(Index()) + "]";
}

std::string QWDefineIndices::getExtensaoIndice() const { return plat::strprintf(".Q%02d", fIDIndice); }

QWDefineIndices& QWDefineIndices::setIDIndice(int v) {
  // The extension has room for two digits, and numbering starts at 1.
  if (v <= 0 || v >= 100) throw plat::Exception("IDIndice no minimo='1' e m\u00e1ximo = '99'");
  for (const auto& item : colecao_->itens_)
    if (item.get() != this && item->fIDIndice == v) throw plat::Exception("IDIndice Duplicado.");
  fIDIndice = v;
  return *this;
}

QWDefineIndices& QWDefineIndices::setDisplayName(const std::string& nome) {
  // Compared by display name, so the default name of an unnamed sibling, such as Indice0, is taken
  // too.
  for (const auto& item : colecao_->itens_)
    if (item.get() != this && item->getDisplayName() == nome)
      throw plat::Exception("Nome de \u00edndice duplicado: '" + nome + "'. Na Tabela " + GetNamePath());
  if (!qwre::apenasAlfanumericos(nome))
    throw plat::Exception("Utilize apenas caracteres normais para nome de \u00edndice.");
  fNome = nome;
  return *this;
}

QWDefineIndices& QWDefIndices::Add() {
  itens_.push_back(std::make_unique<QWDefineIndices>(*this));
  sujo_ = true;
  return *itens_.back();
}

void QWDefIndices::Delete(int i) {
  itens_.erase(itens_.begin() + i);
  sujo_ = true;
}

int QWDefIndices::getPosicaoIndice(const std::string& nome) {
  atualizarIndices();
  std::string chave = qwre::chaveNome(nome);
  auto it = std::lower_bound(ordenados_.begin(), ordenados_.end(), chave,
                             [](const auto& p, const std::string& k) { return p.first < k; });
  return it != ordenados_.end() && it->first == chave ? it->second : -1;
}

void QWDefIndices::atualizarIndices() {
  if (!sujo_) return;
  ordenados_.clear();
  for (int j = 0; j < Count(); ++j) {
    std::string chave = qwre::chaveNome(itens_[static_cast<std::size_t>(j)]->getDisplayName());
    auto it = std::lower_bound(ordenados_.begin(), ordenados_.end(), chave,
                               [](const auto& p, const std::string& k) { return p.first < k; });
    // Two names with the same key share one entry, and the later index wins.
    if (it != ordenados_.end() && it->first == chave)
      it->second = j;
    else
      ordenados_.insert(it, {chave, j});
  }
  QWTable& tabela = *dono_;
  for (auto& item : itens_) {
    auto partes = qwre::partesPontoVirgula(item->getCampos());
    // The key holds at most ten fields; the designer's editor refuses more, so
    // a definition with more is refused here rather than cut short.
    if (partes.size() > static_cast<std::size_t>(QWDefineIndices::MaxCampos))
      throw plat::Exception("QWErroFinalMuitos campos para Indice. No m\u00e1ximo 10 em '" + item->GetNamePath() + "'");
    for (std::size_t k = 0; k < partes.size(); ++k) {
      int pos = tabela.CamposDef.getPosicaoCampo(partes[k]);
      if (pos < 0 && item->getPermanente())
        throw plat::Exception("QWErroFinalCampo '" + partes[k] + "' indicado em indice e n\u00e3o encontrado em '" +
                              tabela.Name() + "'");
      // Only a non-permanent index gets here with -1, for a field the table lacks.
      item->PosicaoCampos[k] = pos;
      item->NomeCampos[k] = partes[k];
    }
    item->QuantidadeCampos = static_cast<int>(partes.size());
  }
  // Reached only when no index threw, so a failed rebuild is tried again on the next call.
  sujo_ = false;
}
