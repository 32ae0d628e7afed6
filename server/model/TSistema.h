#pragma once
// A system of the product family: the desktop programs, the server, its client
// and the pseudo-systems that own tasks or send messages. Setting the acronym
// fills id, name and visibility from the fixed systems table.

#include <memory>
#include <string>
#include <string_view>

#include "server/model/TClasseBase.h"

class TSistema : public TClasseBase {
 public:
  // Starts as the server's own system: VORN, 10007, "VORN-Robô", visible.
  TSistema();

  void fromJSON(const nlohmann::ordered_json& json) override;
  mjson::JsonPtr toJSON() const override;

  int32_t getId() const { return fId; }
  void setId(int32_t id) { fId = id; }
  const std::string& getSigla() const { return fSigla; }
  // Stores the acronym upper-cased (no trimming); an acronym of the table
  // replaces id, name and visibility, any other leaves them as they were.
  void setSigla(std::string_view sigla);
  const std::string& getNome() const { return fNome; }
  bool getVisivel() const { return fVisivel; }

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

 protected:
  int32_t fId = 0;
  std::string fSigla;
  std::string fNome;
  bool fVisivel = false;
};

// A new system with the given acronym; the caller owns it.
std::unique_ptr<TSistema> getNewSistemaPorSigla(std::string_view sigla);
