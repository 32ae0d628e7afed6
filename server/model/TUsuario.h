#pragma once
// A user of the client program, with its group and notification settings.

#include <memory>
#include <string>

#include "server/model/TClasseBase.h"
#include "server/model/TConfiguracao.h"
#include "server/model/TGrupo.h"

class TUsuario : public TClasseBase {
 public:
  TUsuario();

  // nome, usuario, senha, id (required), then grupo and configuracao, each
  // read by the user's own object when present.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  const std::string& getNome() const { return fNome; }
  void setNome(const std::string& v) { fNome = v; }
  const std::string& getUsuario() const { return fUsuario; }
  void setUsuario(const std::string& v) { fUsuario = v; }
  const std::string& getSenha() const { return fSenha; }
  void setSenha(const std::string& v) { fSenha = v; }
  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  TGrupo& getGrupo() { return *fGrupo; }
  const TGrupo& getGrupo() const { return *fGrupo; }
  // Replaces (and frees) the group; a null pointer is ignored.
  void setGrupo(std::unique_ptr<TGrupo> grupo) {
    if (grupo) fGrupo = std::move(grupo);
  }
  TConfiguracao& getConfiguracao() { return *fConfiguracao; }
  const TConfiguracao& getConfiguracao() const { return *fConfiguracao; }
  // Replaces (and frees) the settings; a null pointer is ignored.
  void setConfiguracao(std::unique_ptr<TConfiguracao> configuracao) {
    if (configuracao) fConfiguracao = std::move(configuracao);
  }

 private:
  std::string fNome;
  std::string fUsuario;
  std::string fSenha;
  int32_t fId = 0;
  std::unique_ptr<TGrupo> fGrupo;
  std::unique_ptr<TConfiguracao> fConfiguracao;
};
