#pragma once
// What the synchronisation task uses beside its data module: the four
// look-ups of a GEQW client's newest history entries (what the task's GEQW
// source reads of a client), and the two user messages it posts about a
// company.
//
// The look-ups read the tables of `modulo` in the company folder the caller
// has set as the thread's secondary folder (VARIAVEISGLOBAIS). A client's
// entries are those whose CodigoLink equals the client's identifier, compared
// as numbers in code (no filter text is built from the identifier); an
// identifier that is no integer from 0 to 65535 has no entries, nor has a
// missing history file, which a look-up never creates. Engine errors
// propagate; the data source is closed on every path.
//
// The messages go through the process's message service (DMMensagens): type
// 10002, operation 10007, from VORN to the system, titled
// "Tarefa: <id> - <description>" of the task.
#include <cstdint>
#include <optional>
#include <string>

class TDMSincronizacaoCadastroEmpresas;
class TTarefa;

// The client's number of an identifier text (blanks around it ignored): an
// integer from 0 to 65535, the values a history row's 16-bit CodigoLink can
// hold; nothing otherwise, so no such client's rows are ever taken for
// another's.
std::optional<int> numeroCliente(const std::string& identificador);

// Chancela (Protocolo) of the client's newest ALTORGR entry: the first entry
// in the table's order among those of the greatest date; empty when no entry
// has a date above 0.
std::string getChancelaOrgaoRegistroGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador);
std::string getProtocoloOrgaoRegistroGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador);
// The greatest date of the client's ALTCSNOM (ENDCSC) entries; 0 without one.
uint32_t getDataAlteracaoNomeGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador);
uint32_t getDataAlteracaoEnderecoGE(TDMSincronizacaoCadastroEmpresas& modulo, const std::string& identificador);

// A message of the task about a company, with this text.
void inserirMensagemSincronizacao(const TTarefa& tarefa, const std::string& texto, const std::string& sigla,
                                  const std::string& nomeEmpresa, const std::string& cnpj);
// "Ocorreu um erro durante o processo de Sincronização do <sigla>."
void inserirMsgErroSincronizacao(const TTarefa& tarefa, const std::string& sigla, const std::string& nomeEmpresa,
                                 const std::string& cnpj);
// "Arquivo não encontrado: <caminho>"
void inserirMsgArquivoNaoEncontrado(const TTarefa& tarefa, const std::string& caminho, const std::string& sigla,
                                    const std::string& nomeEmpresa, const std::string& cnpj);
