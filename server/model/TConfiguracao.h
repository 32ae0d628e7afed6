/*
 * Keeps one set of values in memory, with setters that store what they are given without a check.
 * Generic code reaches the fields through the virtual propriedades, and the two JSON methods add
 * what the table cannot carry. Objects cannot be copied, because TClasseBase deletes the copy
 * operations.
 */
#pragma once
// One user's notification settings for the client program.

#include <string>

#include "server/model/TAtributoConfiguracao.h"
#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"

class TConfiguracao : public TClasseBase {
 public:
  TConfiguracao() = default;

  // id, arquivoSom, tempoVerificacaoNotificacao, then notificar, utilizarSom,
  // atualizarSistemasQw (true/false) and sistemasNotificacao (array).
  mjson::JsonPtr toJSON() const override;
  // id, arquivoSom, tempoVerificacaoNotificacao (required), then, each when
  // present, sistemasNotificacao (appended) and the three flags.
  void fromJSON(const nlohmann::ordered_json& json) override;

  // Answers the table of the object's own class even when called through a TClasseBase reference.
  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  bool getNotificar() const { return fNotificar; }
  void setNotificar(bool v) { fNotificar = v; }
  bool getUtilizarSom() const { return fUtilizarSom; }
  void setUtilizarSom(bool v) { fUtilizarSom = v; }
  bool getAtualizarSistemasQw() const { return fAtualizarSistemasQw; }
  void setAtualizarSistemasQw(bool v) { fAtualizarSistemasQw = v; }
  const std::string& getArquivoSom() const { return fArquivoSom; }
  void setArquivoSom(const std::string& v) { fArquivoSom = v; }
  // Lends the list itself, so additions made by a caller change these settings directly.
  TListaGenerica<TAtributoConfiguracao>& getSistemasNotificacao() { return fSistemasNotificacao; }
  const TListaGenerica<TAtributoConfiguracao>& getSistemasNotificacao() const { return fSistemasNotificacao; }
  int32_t getTempoVerificacaoNotificacao() const { return fTempoVerificacaoNotificacao; }
  void setTempoVerificacaoNotificacao(int32_t v) { fTempoVerificacaoNotificacao = v; }

 private:
  int32_t fId = 0;
  // Reading relies on these starting values: a flag whose key is absent stays false on a new
  // object.
  bool fNotificar = false;
  bool fUtilizarSom = false;
  bool fAtualizarSistemasQw = false;
  std::string fArquivoSom;
  TListaGenerica<TAtributoConfiguracao> fSistemasNotificacao;
  int32_t fTempoVerificacaoNotificacao = 0;
};
