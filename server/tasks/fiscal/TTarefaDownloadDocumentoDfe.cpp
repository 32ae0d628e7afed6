/*
 * Asks a local HTTP service to synchronise one company's documents and turns its answer into the
 * company's message. For each company carregarDadosEmpresa and lerRegistroEmpresa provide the
 * state code, which executarAplicacao needs before it builds the JSON body and posts it. The
 * service address comes from conf.ini at the first use and is then kept in the object.
 */
#include "server/tasks/fiscal/TTarefaDownloadDocumentoDfe.h"

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/http/HttpClient.h"
#include "platform/ini/IniFile.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "server/tasks/fiscal/TextoJson.h"

namespace {

// The answer's charset is not looked at: bytes that are valid UTF-8 stay as they are, others are
// converted from Windows-1252.
std::string textoDaResposta(const std::string& bytes) {
  return plat::utf8::isValid(bytes) ? bytes : plat::cp1252::toUtf8(bytes);
}

}  // namespace

ConfiguracaoDfe lerConfiguracaoDfe(const std::filesystem::path& pastaPrograma) {
  const plat::IniFile ini(pastaPrograma / "conf.ini", plat::IniFile::Mode::InMemory);
  ConfiguracaoDfe c;
  c.endereco = plat::trim(ini.readString("DFE", "Endereco", c.endereco));
  // Covers an entry that is present but blank; a missing one has already received the default as
  // its fallback.
  if (c.endereco.empty()) c.endereco = "127.0.0.1";
  const int porta = ini.readInteger("DFE", "Porta", c.porta);
  // A port outside 1 to 65535, such as 70000, is ignored and the default stays.
  if (porta > 0 && porta < 65536) c.porta = porta;
  return c;
}

TTarefaDownloadDocumentoDfe::TTarefaDownloadDocumentoDfe(std::string Aplicacao)
    : TTarefaControlerAplicacaoAuxiliar(std::move(Aplicacao)) {
  setTempoMinutosLimite(30);
}

TTarefaDownloadDocumentoDfe::~TTarefaDownloadDocumentoDfe() = default;

const ConfiguracaoDfe& TTarefaDownloadDocumentoDfe::getConfiguracaoDfe() {
  // Read once per object, so a change in conf.ini takes effect with the next task object.
  if (!Configuracao) Configuracao = lerConfiguracaoDfe(getPastaProgramaServidor());
  return *Configuracao;
}

std::string TTarefaDownloadDocumentoDfe::corpoSincronizacao(int idTarefa, int codigoEmpresa,
                                                            const std::string& interessado,
                                                            const std::string& codigoUf) {
  // The texts go through textoJson for quoting and escaping. The state code is written as a bare
  // number, "42" as 42, and as 0 when it cannot be read.
  return "{\"id_tarefa\":" + std::to_string(idTarefa) + ",\"codigo_empresa\":" + std::to_string(codigoEmpresa) +
         ",\"interessado\":" + textoJson(interessado) +
         ",\"cuf_autor\":" + std::to_string(plat::toInt(codigoUf).value_or(0)) +
         ",\"tipo_documento\":\"NFE\",\"ambiente\":\"PRODUCAO\"}";
}

std::string TTarefaDownloadDocumentoDfe::codigoUfDoMunicipio(const std::string& codigoIbge) {
  std::string codigo = codigoIbge;
  std::erase(codigo, '-');
  codigo = codigo.substr(0, 2);
  // substr returns what there is when the code is short, so the size test has to come before the
  // two characters are read. The casts are needed because isdigit is undefined for negative char
  // values.
  if (codigo.size() != 2 || !std::isdigit(static_cast<unsigned char>(codigo[0])) ||
      !std::isdigit(static_cast<unsigned char>(codigo[1])))
    return {};
  return codigo;
}

bool TTarefaDownloadDocumentoDfe::carregarDadosEmpresa(int codigo) {
  // Cleared first, so that executarAplicacao cannot send the state of the company before.
  CodigoUfAutor.clear();
  return TTarefaControlerAplicacaoAuxiliar::carregarDadosEmpresa(codigo);
}

void TTarefaDownloadDocumentoDfe::lerRegistroEmpresa(QWDataSource& ds) {
  CodigoUfAutor = codigoUfDoMunicipio(plat::trim(ds.GT("CodigoIBGE")));
}

bool TTarefaDownloadDocumentoDfe::executarAplicacao(int codigo) {
  // Without a state code the body would be no JSON: nothing is sent.
  if (CodigoUfAutor.empty()) {
    inserirMensagemRetorno("C\u00f3digo IBGE do munic\u00edpio n\u00e3o informado no cadastro da empresa.", false);
    // Returns true although the message is an error; false is kept for a failed call or an error
    // status.
    return true;
  }
  const ConfiguracaoDfe& c = getConfiguracaoDfe();
  plat::http::ClientSettings ajustes;
  ajustes.connectTimeout = c.tempoLimiteConexao;
  // The wait for an answer is far longer than the one for the connection, by default 30 minutes
  // against 2.
  ajustes.idleTimeout = c.tempoLimiteResposta;
  plat::http::HttpClient cliente(ajustes);
  plat::http::ClientRequest pedido;
  pedido.method = "POST";
  pedido.url = "http://" + c.endereco + ":" + std::to_string(c.porta) + "/api/v1/dfe/sync";
  pedido.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  pedido.body = corpoSincronizacao(getId(), codigo, getInscricaoEmpresa(), CodigoUfAutor);
  const plat::http::ClientReply r = cliente.perform(pedido);
  // Without an answer the message is the client's error text. An answer with an error status still
  // has its body posted as the message, marked as an error.
  if (!r.answered) {
    inserirMensagemRetorno("Erro ao chamar servico DF-e: " + r.error, false);
    return false;
  }
  const bool sucesso = r.status >= 200 && r.status <= 299;
  inserirMensagemRetorno(textoDaResposta(r.body), sucesso);
  return sucesso;
}
