/*
 * Reads a GEQW client's latest history entries and posts the task's messages about a company. The
 * four look-ups differ only in the history table and column they hand to
 * sincronizacao::maisRecente, and in whether they keep the text or the date of the entry found.
 * The two fixed messages only compose a text; inserirMensagemSincronizacao fills in the rest and
 * passes it to DMMensagens, which must exist by then.
 */
#include "server/sync/SuporteTarefaSincronizacao.h"

#include <charconv>
#include <optional>

#include "platform/base/DateTime.h"
#include "server/model/TMensagem.h"
#include "server/model/TTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

std::optional<int> numeroCliente(const std::string& identificador) {
  std::string_view t = identificador;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int n = -1;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
  // from_chars must consume the whole text: " 42 " gives 42, while "42a" stops at the letter and
  // gives nothing. "70000" fits an int but not the range, and "-1" parses and is then turned down
  // by n < 0. An inner blank or a leading plus sign fails too.
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size() || n < 0 || n > 65535) return std::nullopt;
  return n;
}

void inserirMensagemSincronizacao(const TTarefa& tarefa, const std::string& texto, const std::string& sigla,
                                  const std::string& nomeEmpresa, const std::string& cnpj) {
  TMensagem m;  // from VORN, operation 10007
  m.setHora(plat::timeOf(plat::now()));
  m.setData(plat::today());
  m.setTipo(10002);
  m.setTitulo("Tarefa: " + std::to_string(tarefa.getId()) + " - " + tarefa.getDescricao());
  m.setMensagem(texto);
  m.setCpfCnpj(cnpj);
  m.setNomeEmpresa(nomeEmpresa);
  m.getSistemaDestino().setSigla(sigla);
  m.getSistemaOrigem().setSigla("VORN");
  m.setOperacao(tovnOutros);
  DMMensagens->inserirMensagem(m);
}

std::string getChancelaOrgaoRegistroGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador) {
  const HistoricosOrigem& h = historicosClienteGEQW;
  return sincronizacao::maisRecente(modulo, h, h.orgaoRegistro, identificador, "Chancela").texto;
}

std::string getProtocoloOrgaoRegistroGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador) {
  const HistoricosOrigem& h = historicosClienteGEQW;
  return sincronizacao::maisRecente(modulo, h, h.orgaoRegistro, identificador, "Protocolo").texto;
}

uint32_t getDataAlteracaoNomeGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador) {
  const HistoricosOrigem& h = historicosClienteGEQW;
  // A null column asks for no text: only the entry's date is used.
  return static_cast<uint32_t>(sincronizacao::maisRecente(modulo, h, h.nome, identificador, nullptr).data);
}

uint32_t getDataAlteracaoEnderecoGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador) {
  const HistoricosOrigem& h = historicosClienteGEQW;
  return static_cast<uint32_t>(sincronizacao::maisRecente(modulo, h, h.endereco, identificador, nullptr).data);
}

void inserirMsgErroSincronizacao(const TTarefa& tarefa, const std::string& sigla, const std::string& nomeEmpresa,
                                 const std::string& cnpj) {
  // For the sigla EFQW the text ends in "Sincronização do EFQW."; the same sigla also becomes the
  // message's destination system.
  inserirMensagemSincronizacao(tarefa, "Ocorreu um erro durante o processo de Sincronização do " + sigla + ".", sigla,
                               nomeEmpresa, cnpj);
}

void inserirMsgArquivoNaoEncontrado(const TTarefa& tarefa, const std::string& caminho, const std::string& sigla,
                                    const std::string& nomeEmpresa, const std::string& cnpj) {
  inserirMensagemSincronizacao(tarefa, "Arquivo não encontrado: " + caminho, sigla, nomeEmpresa, cnpj);
}
