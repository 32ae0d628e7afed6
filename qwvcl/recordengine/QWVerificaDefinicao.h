#pragma once
// What the designer's editors would have refused in a table definition built
// in code. Definitions here are built as the desktop programs read them from
// their stored form, where Arquivo, CampoChave and NomeEstrutura skip their
// checks and the editors' own checks (index field lists, lookup links, the
// structure name the structure editor needs) never run. This runs them all and
// reports each refusal with the editor's message; it changes nothing.
#include <string>
#include <vector>

class QWTable;

struct QWRecusaDefinicao {
  std::string onde;      // "TBDist.Arquivo", "TBDist.Data[0].Campos", ...
  std::string mensagem;  // the editor's or setter's message, exactly
};

std::vector<QWRecusaDefinicao> QWVerificaDefinicao(QWTable& tabela);
