/*
 * Stores the registry values as plain texts and integers and offers them to the base class's JSON
 * conversion. The setters take values unchecked, and the text getters lend references to the
 * fields rather than copies. The table in listaPropriedades decides which fields take part, so a
 * new field also needs an entry there, or handwritten lines in both JSON methods when it is a
 * boolean.
 */
#pragma once
// A company of the office as one work group's company registry describes it.

#include <string>

#include "server/model/TClasseBase.h"

class TEmpresa : public TClasseBase {
 public:
  TEmpresa() = default;

  // The texts and integers, then geraSPED (true/false).
  mjson::JsonPtr toJSON() const override;
  // The texts and integers (required), then geraSPED when present: true only
  // for the text "true".
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  // Static so that a subclass can join this table to its own, as this class does with the table of
  // TClasseBase.
  static const TListaPropriedades& listaPropriedades();

  int32_t getCodigo() const { return fCodigo; }
  void setCodigo(int32_t v) { fCodigo = v; }
  const std::string& getNome() const { return fNome; }
  void setNome(const std::string& v) { fNome = v; }
  // Kept as text, so leading zeros and punctuation survive.
  const std::string& getInscricaoFederal() const { return fInscricaoFederal; }
  void setInscricaoFederal(const std::string& v) { fInscricaoFederal = v; }
  // The client's spelling of the state registration.
  const std::string& getInscricaoEstatual() const { return fInscricaoEstatual; }
  void setInscricaoEstatual(const std::string& v) { fInscricaoEstatual = v; }
  int32_t getInicioAtividades() const { return fInicioAtividades; }
  void setInicioAtividades(int32_t v) { fInicioAtividades = v; }
  const std::string& getCidade() const { return fCidade; }
  void setCidade(const std::string& v) { fCidade = v; }
  const std::string& getUf() const { return fUf; }
  void setUf(const std::string& v) { fUf = v; }
  bool getGeraSPED() const { return fGeraSPED; }
  void setGeraSPED(bool v) { fGeraSPED = v; }
  int32_t getInicioESocial() const { return fInicioESocial; }
  void setInicioESocial(int32_t v) { fInicioESocial = v; }
  int32_t getAmbienteESocial() const { return fAmbienteESocial; }
  void setAmbienteESocial(int32_t v) { fAmbienteESocial = v; }
  int32_t getInicioReinf() const { return fInicioReinf; }
  void setInicioReinf(int32_t v) { fInicioReinf = v; }
  int32_t getAmbienteReinf() const { return fAmbienteReinf; }
  void setAmbienteReinf(int32_t v) { fAmbienteReinf = v; }
  int32_t getDataBaixa() const { return fDataBaixa; }
  void setDataBaixa(int32_t v) { fDataBaixa = v; }

 private:
  // State of a new object before anything is read or set. A zero in an integer does not tell a
  // value never given from one set to zero.
  int32_t fCodigo = 0;
  std::string fNome;
  std::string fInscricaoFederal;
  std::string fInscricaoEstatual;
  int32_t fInicioAtividades = 0;
  std::string fCidade;
  std::string fUf;
  bool fGeraSPED = false;
  int32_t fInicioESocial = 0;
  int32_t fAmbienteESocial = 0;
  int32_t fInicioReinf = 0;
  int32_t fAmbienteReinf = 0;
  int32_t fDataBaixa = 0;
};
