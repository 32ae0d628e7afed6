/*
 * Runs an auxiliary program for the companies of a task and turns its printed text into a status
 * and a user message. Executar sets the main folder and loops; processarEmpresa loads the
 * company's record, calls executarAplicacao and writes the final status. Errors stop at two
 * levels: one from running the program ends with that company, while one from reading the company
 * table reaches Executar and ends the loop.
 */
#include "server/core/cadastro/TTarefaControlerAplicacaoAuxiliar.h"

#include <chrono>
#include <cstring>
#include <optional>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/paths/PlainName.h"
#include "platform/process/ChildProcess.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "server/core/cadastro/PastasCadastro.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/persistence/TDMMensagens.h"

namespace {

constexpr TipoLog kLogDebug = 10999;
constexpr std::size_t kTamanhoLinhaComando = 1023;
constexpr std::size_t kBlocoSaida = 4095;

// Offsets of the company record that the task reads directly.
constexpr std::size_t kOffsetNome = 4, kTamanhoNome = 71;
// These positions hold for the EFQW company record alone; a change to that table's layout must be
// repeated here.
constexpr std::size_t kOffsetInscricao = 227, kTamanhoInscricao = 20;

// The zero-terminated text of a field, never past the field.
std::string textoCampo(const std::vector<uint8_t>& registro, std::size_t offset, std::size_t tamanho) {
  // A record may be shorter than the field's end: with 230 bytes, the field at 227 yields at most
  // 3. A field filled to its last byte has no terminator, which is why strnlen is given the limit.
  if (offset >= registro.size()) return {};
  tamanho = std::min(tamanho, registro.size() - offset);
  const char* p = reinterpret_cast<const char*>(registro.data() + offset);
  return plat::cp1252::toUtf8(std::string(p, strnlen(p, tamanho)));
}

}  // namespace

TTarefaControlerAplicacaoAuxiliar::TTarefaControlerAplicacaoAuxiliar(std::string aplicacao)
    : Aplicacao(std::move(aplicacao)) {}

TTarefaControlerAplicacaoAuxiliar::~TTarefaControlerAplicacaoAuxiliar() = default;

void TTarefaControlerAplicacaoAuxiliar::Executar() {
  const auto& empresas = getListaCodigosEmpresas();
  const int total = static_cast<int>(empresas.size());
  int i = 0;
  std::optional<int> codigo;
  ExecucaoInterrompida = false;
  try {
    // The base comes from the client's task and becomes a path.
    if (!plat::isPlainName(getBase())) throw plat::Exception("Grupo inv\u00e1lido: " + getBase());
    setDiretorioPrincipalDaTarefa(getPastaSistemas() + "EFQW\\" + getBase() + "\\");
    // The stop request is looked at between companies, so one already begun is finished and those
    // after it keep their status.
    for (i = 0; i < total && podeContinuarExecucao(); ++i) {
      codigo = plat::toInt(plat::trim(empresas[static_cast<std::size_t>(i)]));
      if (!codigo)
        throw plat::Exception("'" + empresas[static_cast<std::size_t>(i)] +
                              "' n\u00e3o \u00e9 um valor inteiro v\u00e1lido");
      processarEmpresa(*codigo, i);
      // An empty codigo tells the catch below that no company was in progress.
      codigo.reset();
    }
  } catch (const std::exception& e) {
    ExecucaoInterrompida = true;
    inserirLog(ClassName() + "::Executar - CATCH : " + e.what(), kLogDebug);
    // For an error outside processarEmpresa the code is read again from position i; an invalid
    // base thus marks the first company as failed. Text that is not a number gives no code, and
    // then no status is written.
    if (!codigo && i < total) codigo = plat::toInt(plat::trim(empresas[static_cast<std::size_t>(i)]));
    if (codigo) atualizarStatusTarefaEmpresa(*codigo, tseFinalizadaErro);
    inserirMensagemRetorno("Erro na execu\u00e7\u00e3o da etapa " + std::to_string(i + 1) + " de " +
                               std::to_string(total) + " referente a tarefa '" + std::to_string(getId()) + " - " +
                               getDescricao() + "'.\nMensagem: \n" + e.what(),
                           false);
  }
}

void TTarefaControlerAplicacaoAuxiliar::definirDiretorioTrabalho(int codigo) {
  DiretorioTrabalho = getDiretorioPrincipalDaTarefa() + std::to_string(codigo);
}

// carregarDadosEmpresa stands outside the try on purpose of the flow: its errors must reach
// Executar, as a table that cannot be read would fail for the next company too. sucesso starts
// false, so the closing status is an error unless executarAplicacao answered true.
void TTarefaControlerAplicacaoAuxiliar::processarEmpresa(int codigo, int indice) {
  definirDiretorioTrabalho(codigo);
  atualizarStatusTarefaEmpresa(codigo, tseEmExecucao);
  DMMensagens->inserirLogInicioTarefa(getDescricao(), indice + 1);
  bool sucesso = false;
  if (!carregarDadosEmpresa(codigo)) {
    // Never another company's name and number: this one is passed over.
    inserirMensagemRetorno("Empresa n\u00e3o foi encontrada. Empresa " + std::to_string(codigo) +
                               " Diret\u00f3rio: " + getDiretorioPrincipalDaTarefa(),
                           false);
  } else {
    DMMensagens->inserirLogAviso("Processando Empresa " + std::to_string(codigo));
    try {
      sucesso = executarAplicacao(codigo);
    } catch (const std::exception& e) {
      inserirLog(ClassName() + "::processarEmpresa - CATCH: " + e.what(), kLogDebug);
    }
  }
  atualizarStatusTarefaEmpresa(codigo, sucesso ? tseFinalizadaSucesso : tseFinalizadaErro);
  DMMensagens->inserirLogFimTarefa(getDescricao(), indice + 1);
}

bool TTarefaControlerAplicacaoAuxiliar::carregarDadosEmpresa(int codigo) {
  TTabelasCadastroEmpresas tabelas;
  QWDataSource ds("DSEmpresas");
  ds.SetTabela(&tabelas.TBEmpresasEFQW);
  // With an explicit folder the table is found without touching the calling thread's main and
  // secondary folders.
  ds.SetDiretorioTipo(tdsExplicito);
  const std::string pasta = pastasCadastro::pastaEngine(getDiretorioPrincipalDaTarefa());
  if (pasta.empty()) throw plat::Exception("Diret\u00f3rio n\u00e3o encontrado:" + getDiretorioPrincipalDaTarefa());
  ds.SetPastaExplicita(pasta);
  FecharAoSair fechar{ds};
  ds.Open(true, false);
  // Returns before anything is passed on, so the message service and InscricaoEmpresa still hold
  // their earlier values.
  if (!ds.BuscaKeyBD("Codigo", std::to_string(codigo), true, false)) return false;
  const auto& registro = ds.BufferRegistro();
  const std::string nome = textoCampo(registro, kOffsetNome, kTamanhoNome);
  const std::string inscricao = textoCampo(registro, kOffsetInscricao, kTamanhoInscricao);
  DMMensagens->atualizarDadosEmpresa(nome, inscricao);
  setInscricaoEmpresa(inscricao);
  // Runs last, when InscricaoEmpresa is already set, and before fechar closes the source on
  // return.
  lerRegistroEmpresa(ds);
  return true;
}

void TTarefaControlerAplicacaoAuxiliar::lerRegistroEmpresa(QWDataSource&) {}

std::string TTarefaControlerAplicacaoAuxiliar::getParametrosAplicacao(int) { return {}; }

void TTarefaControlerAplicacaoAuxiliar::processarRetornoSucesso(const std::string&) {}

// Passes through a series of exits: no command, no start, time-out, no output, output with an
// error word. What remains is a success. Errors other than SpawnError go up to processarEmpresa,
// which logs them.
bool TTarefaControlerAplicacaoAuxiliar::executarAplicacao(int codigo) {
  std::string comando = getParametrosAplicacao(codigo);
  if (comando.empty()) return true;
  // The cut counts characters, not bytes, so an accented letter is not split.
  comando = plat::utf8::substr(comando, 0, kTamanhoLinhaComando);

  // Declared outside the try so that the process outlives it and can be waited for below.
  std::optional<plat::ChildProcess> processo;
  try {
    processo.emplace(iniciarLinhaComando(comando, plat::ChildOutput::Capture));
  } catch (const plat::SpawnError&) {
    // The output pipe is made by the start too: its failure ends here.
    inserirMensagemRetorno("Erro ao criar o processo auxiliar", false);
    return false;
  }

  const auto limite = std::chrono::minutes(TempoMinutosLimite);
  if (!aguardarProcesso(*processo, std::chrono::duration_cast<std::chrono::milliseconds>(limite))) {
    encerrarAplicacaoPorTempo(*processo);
    return false;
  }
  const std::string saida = lerSaidaAplicacao(processo->output());
  if (saida.empty()) {
    inserirMensagemRetorno("Nenhuma mensagem de retorno encontrada.", false);
    return false;
  }
  // The word counts in any case of letters and anywhere in the text, so "Erros: 0" is taken as a
  // failure too.
  if (plat::utf8::upper(saida).find("ERRO") != std::string::npos) {
    inserirMensagemRetorno(saida, false);
    return false;
  }
  inserirMensagemRetorno(saida, true);
  // The success message is already posted here. If a subclass raises in this call, the company
  // still ends with the error status.
  processarRetornoSucesso(saida);
  return true;
}

std::string TTarefaControlerAplicacaoAuxiliar::lerSaidaAplicacao(const std::string& bytes) {
  std::string texto;
  // 5000 bytes make blocks of 4095 and 905. A zero byte at position 100 drops the rest of the
  // first block, but the second is still read. Windows-1252 has one byte per character, so a block
  // border cannot split one.
  for (std::size_t inicio = 0; inicio < bytes.size(); inicio += kBlocoSaida) {
    std::string bloco = bytes.substr(inicio, kBlocoSaida);
    bloco.resize(strnlen(bloco.data(), bloco.size()));
    texto += plat::cp1252::toUtf8(bloco);
  }
  return texto;
}

void TTarefaControlerAplicacaoAuxiliar::encerrarAplicacaoPorTempo(plat::ChildProcess& processo) {
  inserirMensagemRetorno("Tempo limite de " + std::to_string(TempoMinutosLimite) +
                             " minutos excedido. O processo a aplica\u00e7\u00e3o " + Aplicacao + " sera encerrado",
                         false);
  // Aplicacao must carry no extension, as ".exe" is added here. The last step goes by the child
  // itself rather than by a name, so it reaches the process even if its name differs.
  fecharJanelaPorTitulo(Aplicacao + ".exe");
  matarProcessosPorNome(Aplicacao + ".exe");
  processo.kill();
}

// A message posted before the first company carries whatever DiretorioTrabalho already held.
void TTarefaControlerAplicacaoAuxiliar::inserirMensagemRetorno(const std::string& texto, bool sucesso) {
  if (sucesso)
    DMMensagens->inserirMsgSucesso(texto, getDescricao(), DiretorioTrabalho);
  else
    DMMensagens->inserirMsgErro(texto, getDescricao(), DiretorioTrabalho);
}
