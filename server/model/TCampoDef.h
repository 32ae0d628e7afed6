#pragma once
// The definition of a task form field: its kind of input, name (the key its
// values are stored under), caption, limits and, for choice fields, options.

#include <string>

#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TOpcoesCampo.h"

enum tipoCampo : int32_t { tcEdit = 0, tcCombo = 1, tcCheck = 2, tcRadio = 3, tcList = 4 };

class TCampoDef : public TClasseBase {
 public:
  TCampoDef() = default;

  // Texts and numbers by the generic mapping, then "tipo" (number),
  // "requerido" (true/false) and "opcoes" (array).
  mjson::JsonPtr toJSON() const override;
  // "tipo" from the value's text (0 when no number), "requerido" true only for
  // the text "true", "opcoes" replacing the option list; each when present.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  tipoCampo getTipo() const { return fTipo; }
  void setTipo(tipoCampo v) { fTipo = v; }
  const std::string& getNome() const { return fNome; }
  void setNome(const std::string& v) { fNome = v; }
  int32_t getTamanho() const { return fTamanho; }
  void setTamanho(int32_t v) { fTamanho = v; }
  int32_t getTamanhoEntrada() const { return fTamanhoEntrada; }
  void setTamanhoEntrada(int32_t v) { fTamanhoEntrada = v; }
  int32_t getMaxVal() const { return fMaxVal; }
  void setMaxVal(int32_t v) { fMaxVal = v; }
  int32_t getMinVal() const { return fMinVal; }
  void setMinVal(int32_t v) { fMinVal = v; }
  bool getRequerido() const { return fRequerido; }
  void setRequerido(bool v) { fRequerido = v; }
  const std::string& getTitulo() const { return fTitulo; }
  void setTitulo(const std::string& v) { fTitulo = v; }
  TListaGenerica<TOpcoesCampo>& getOpcoes() { return fOpcoes; }
  const TListaGenerica<TOpcoesCampo>& getOpcoes() const { return fOpcoes; }
  const std::string& getTabela() const { return fTabela; }
  void setTabela(const std::string& v) { fTabela = v; }
  const std::string& getEstrutura() const { return fEstrutura; }
  void setEstrutura(const std::string& v) { fEstrutura = v; }

 private:
  tipoCampo fTipo = tcEdit;
  std::string fNome;
  int32_t fTamanho = 0;
  int32_t fTamanhoEntrada = 0;
  int32_t fMaxVal = 0;
  int32_t fMinVal = 0;
  bool fRequerido = false;
  std::string fTitulo;
  TListaGenerica<TOpcoesCampo> fOpcoes;
  std::string fTabela;
  std::string fEstrutura;
};
