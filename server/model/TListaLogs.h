#pragma once
// An ordered list of log lines: the answer of the log poll.

#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TLog.h"

class TListaLogs : public TClasseBase {
 public:
  TListaLogs() = default;

  // {"mensagens": [the lines' objects, in order]}.
  mjson::JsonPtr toJSON() const override;
  // Replaces the lines by those of the "mensagens" array; absent or not an
  // array leaves the list empty.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TListaGenerica<TLog>& getMensagens() { return fMensagens; }
  const TListaGenerica<TLog>& getMensagens() const { return fMensagens; }

 private:
  TListaGenerica<TLog> fMensagens;
};
