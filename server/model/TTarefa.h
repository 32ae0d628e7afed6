#pragma once
// A configured task: its kind, work group, companies and form fields. The base
// of every task controller, which adds the running of it.

#include <memory>
#include <string>
#include <vector>

#include "server/model/TCampoFormulario.h"
#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TSistema.h"

// The task kind: the codes of the task kinds table (10001 to 10031); any
// other value is kept as given.
using TipoTarefa = int32_t;

class TTarefa : public TClasseBase {
 public:
  TTarefa();

  // id, descricao, sistema, tipoTarefa, base, then campos and
  // listaCodigosEmpresas (arrays).
  mjson::JsonPtr toJSON() const override;
  // The generic reading (id, descricao, base, tipoTarefa: required), then, each
  // when present: campos (matched by name when the counts agree, created when
  // the task has none, ignored otherwise), sistema, listaCodigosEmpresas
  // (appended).
  void fromJSON(const nlohmann::ordered_json& json) override;

  // The title of the task's kind; raises plat::Exception for a kind without one.
  std::string getOperacaoTextual() const;
  // The first field whose definition has this name (exact case); raises
  // plat::Exception when none has. The task keeps owning the field.
  TCampoFormulario& getCampoFormularioPorNome(const std::string& nome) const;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getIdHistoricoAgendamento() const { return fIdHistoricoAgendamento; }
  void setIdHistoricoAgendamento(int32_t v) { fIdHistoricoAgendamento = v; }
  TipoTarefa getTipoTarefa() const { return fTipoTarefa; }
  void setTipoTarefa(TipoTarefa v) { fTipoTarefa = v; }
  TSistema& getSistema() { return *fSistema; }
  const TSistema& getSistema() const { return *fSistema; }
  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  const std::string& getDescricao() const { return fDescricao; }
  void setDescricao(const std::string& v) { fDescricao = v; }
  const std::string& getBase() const { return fBase; }
  void setBase(const std::string& v) { fBase = v; }
  TListaGenerica<TCampoFormulario>& getCampos() { return fCampos; }
  const TListaGenerica<TCampoFormulario>& getCampos() const { return fCampos; }
  std::vector<std::string>& getListaCodigosEmpresas() { return fListaCodigosEmpresas; }
  const std::vector<std::string>& getListaCodigosEmpresas() const { return fListaCodigosEmpresas; }

 protected:
  int32_t fIdHistoricoAgendamento = 0;
  TipoTarefa fTipoTarefa = 0;
  std::unique_ptr<TSistema> fSistema;
  int32_t fId = 0;
  std::string fDescricao;
  std::string fBase;
  TListaGenerica<TCampoFormulario> fCampos;
  std::vector<std::string> fListaCodigosEmpresas;
};
