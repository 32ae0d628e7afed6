/*
 * Finds the code of a text and creates a record when there is none, for two tables. Complementary
 * information is answered from a map keyed by normalised text: carregarDados fills it and
 * selecionar adds to it. Observations have no such map and are searched in the open table.
 * Inserting needs the table opened for writing, so both paths close it and reopen it first, and it
 * is closed again on leaving.
 */
#include "server/tasks/fiscal/TInformacoesComplementares.h"

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "server/tasks/fiscal/AcessoArquivos.h"

namespace {

// The search restarts from the beginning after each removal, so a mark formed by joining the
// remains goes too: "IMPIMPENT_ENT_" ends up empty. parte must not be empty, or the loop would
// never end.
std::string removerTodos(std::string s, const std::string& parte) {
  for (std::size_t p; (p = s.find(parte)) != std::string::npos;) s.erase(p, parte.size());
  return s;
}

std::string normalizar(const std::string& descricao) {
  // The three characters go before the trim, so blanks they leave at the ends are removed too: "/
  // abc" becomes "ABC".
  std::string s;
  for (char c : descricao)
    if (c != '\'' && c != '#' && c != '/') s += c;
  return plat::utf8::upper(plat::trim(s));
}

}  // namespace

std::string TInformacaoComplementar::getCodigo() const {
  return removerTodos(removerTodos(Codigo, "IMPENT_"), "IMPSAI_");
}

TInformacoesComplementares::TInformacoesComplementares(QWTable& tabela) {
  DSInformacoesComplementares.SetTabela(&tabela);
  DSInformacoesComplementares.SetDiretorioTipo(tdsExplicito);
}

int64_t TInformacoesComplementares::idadeArquivo() {
  return ::idadeArquivo(plat::resolveFileName(DSInformacoesComplementares.getPastaExplicita() + "INFCMP.QD"));
}

void TInformacoesComplementares::carregarDados() {
  QWDataSource& ds = DSInformacoesComplementares;
  ds.Close();
  ds.Open(true);
  FecharAoSair fechar{ds};
  // Taken before the rows are read, so a change made later shows as a different age at the next
  // call.
  const int64_t idade = idadeArquivo();
  if (idade == DataAlteracao) return;
  DataAlteracao = idade;
  // It points into the map, so it is reset before the entries are destroyed.
  InformacaoComplementar = nullptr;
  ListaInformacoesComplementares.clear();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    TInformacaoComplementar e;
    e.setCodigo(ds.GT("Codigo"));
    // The first entry of a text in file order stays.
    ListaInformacoesComplementares.try_emplace(normalizar(ds.GT("Descricao")), e);
  }
}

std::string TInformacoesComplementares::selecionar(const std::string& Descricao) {
  const std::string d = normalizar(Descricao);
  if (auto it = ListaInformacoesComplementares.find(d); it != ListaInformacoesComplementares.end()) {
    InformacaoComplementar = &it->second;
    return it->second.getCodigo();
  }
  QWDataSource& ds = DSInformacoesComplementares;
  ds.Close();
  ds.SetValidarCampos(false);
  ds.Open(false);
  FecharAoSair fechar{ds};
  // Deleted records count: their codes may come back with an undelete.
  const int64_t total = ds.CountRegTotal();
  // The search for a free code starts just above the record count: with 5 records it tries 6, then
  // 7 if 6 is taken. An empty table gives 1 without a search.
  int64_t n = total + 1;
  if (total != 0)
    while (ds.BuscaKeyBD("Codigo", std::to_string(n), false, true)) ++n;
  const std::string codigo = std::to_string(n);
  ds.Insert();
  ds.SV("Codigo", codigo);
  ds.SV("Descricao", d);
  ds.Post();
  TInformacaoComplementar e;
  e.setCodigo(codigo);
  // Later insertions into a std::map do not move its entries, so this pointer holds until the map
  // is cleared.
  InformacaoComplementar = &ListaInformacoesComplementares.insert_or_assign(d, e).first->second;
  DataAlteracao = idadeArquivo();
  return codigo;
}

TObservacoes::TObservacoes(QWTable& tabela) {
  DSObservacoes.SetTabela(&tabela);
  DSObservacoes.SetDiretorioTipo(tdsExplicito);
}

std::string TObservacoes::selecionarObservacao(const std::string& descricao, const std::string& pasta) {
  QWDataSource& ds = DSObservacoes;
  // Reopens when the table is closed, open for writing or in another folder.
  if (ds.estado() == qwInactive || !ds.somenteLeitura() || ds.getPastaExplicita() != pasta) {
    if (ds.estado() != qwInactive) ds.Close();
    ds.SetPastaExplicita(pasta);
    ds.Open(true);
  }
  const std::string t = plat::utf8::substr(descricao, 0, 24);
  if (ds.BuscaKeyBD("Descricao", t, true, false)) return ds.GT("Codigo");
  // Written through a hold of its own, let go at once: the next search opens
  // the table again and finds the new record.
  ds.Close();
  ds.Open(false);
  FecharAoSair fechar{ds};
  ds.Insert();
  ds.SV("Descricao", t);
  ds.Post();
  // The code is read before fechar closes the table, as the return value is built first.
  return ds.GT("Codigo");
}

void TObservacoes::fechar() noexcept {
  try {
    if (DSObservacoes.estado() != qwInactive) DSObservacoes.Close();
  } catch (const std::exception&) {
    // Closing only lets the files go.
  }
}
