#pragma once
// A field of a task's form with the values the user chose or typed. Values
// cross JSON with every backslash doubled (the client's convention), and are
// stored in two INI forms: the whole field object in the task's `campos`
// column, and the values alone in the parameter file of a run.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/model/TCampoDef.h"
#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"

namespace plat {
class IniFile;
}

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

  // Run form, for the parameter file of a run: in section CAMPOS, under the
  // definition's name, the values as getValoresComoJSON gives them.
  void toIniExecucao(plat::IniFile& ini) const;
  // Stored form: in section CAMPOS, under the definition's name, the text of
  // the whole field object (toJSON).
  void toIniFile(plat::IniFile& ini) const;
  // Reads the stored form: the definition is replaced by the stored one and the
  // stored values are appended. An absent or empty key stands for this field's
  // own JSON; a text that is not JSON leaves the field unchanged.
  void fromIniFile(const plat::IniFile& ini);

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

// The `campos` column of a stored task: "[CAMPOS]" and one
// "<nome>=<field JSON>" line per field in list order, every line ended by
// CR LF, Windows-1252 without a byte-order mark. Characters Windows-1252 lacks
// travel as JSON \u escapes, so nothing is lost.
std::string camposParaColuna(const TListaGenerica<TCampoFormulario>& campos);
// Reads a `campos` column into the fields the task has, each by its own name
// (fromIniFile). The bytes may come from either writer of the column: a
// byte-order mark chooses the encoding, else text that is valid UTF-8 and
// holds non-ASCII bytes is UTF-8, else Windows-1252.
void camposDaColuna(std::string_view bytes, TListaGenerica<TCampoFormulario>& campos);
