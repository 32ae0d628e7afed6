#pragma once
// A field of a task's form with the values the user chose or typed. Values
// cross JSON with every backslash doubled (the client's convention), and are
// stored in two INI forms: the whole field object in the task's `campos`
// column, and the values alone in the parameter file of a run.

#include <memory>
#include <string>
#include <vector>

#include "server/model/TCampoDef.h"
#include "server/model/TClasseBase.h"

class TCampoFormulario : public TClasseBase {
 public:
  TCampoFormulario();

  // "definicao" (the definition's object), then "valores": the values with
  // every backslash doubled.
  mjson::JsonPtr toJSON() const override;
  // "definicao", when present, is read by this field's definition; each item
  // of "valores", when present, is appended after halving every pair of
  // backslashes. The value list is not emptied first.
  void fromJSON(const nlohmann::ordered_json& json) override;

  // The values as the text of a JSON array of strings: C:\DADOS\ stands in
  // it as "C:\\DADOS\\".
  std::string getValoresComoJSON() const;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TCampoDef& getDefinicao() { return *fDefinicao; }
  const TCampoDef& getDefinicao() const { return *fDefinicao; }
  std::vector<std::string>& getValores() { return fValores; }
  const std::vector<std::string>& getValores() const { return fValores; }

 private:
  std::unique_ptr<TCampoDef> fDefinicao;
  std::vector<std::string> fValores;
};
