/*
 * Downloads fiscal documents company by company from a web service and files them for later
 * import. For each ticked document kind, Executar asks for the list of access keys of a date
 * range, and baixarDocumentos takes each key from the shared cache or fetches it, stores it
 * through gravarDocumento and has Registros record it. Folders, credentials and the failure flag
 * are members that belong to the current company, so processarEmpresa must run before the
 * searches. Most failures inside a company become messages and a final error status, and the loop
 * goes on.
 */
#include "server/tasks/fiscal/TTarefaDownloadDocumentosCofre.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/HttpClient.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/model/TCampoFormulario.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TQuery.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/TextoJson.h"

namespace fs = std::filesystem;

namespace {

constexpr TipoLog kLogAviso = 10002;
// Bounds the length of a key that is about to become a file name.
constexpr std::size_t kTamanhoMaximoChave = 100;

// A query value: unreserved characters as they are, every other byte
// percent-encoded.
std::string valorConsulta(std::string_view v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  for (const char c : v) {
    const auto b = static_cast<unsigned char>(c);
    // isalnum needs the unsigned value, as a negative char would be undefined.
    if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~') {
      r += c;
    } else {
      r += '%';
      // High half first: '/' is 0x2F and becomes %2F.
      r += kHex[b >> 4];
      r += kHex[b & 0xF];
    }
  }
  return r;
}

std::string decodificarBase64(std::string_view texto) {
  std::string r;
  uint32_t acumulado = 0;
  int bits = 0;
  for (const char c : texto) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else
      continue;  // line breaks and blanks inside the text
    // Six bits come in per character and a byte goes out as soon as eight are held. "TWFu" starts
    // with 19 and 22, which makes 1238; shifted right by 4 that is 77, the letter M, with four
    // bits left over. Older bits need no clearing, since the mask drops them on output.
    acumulado = (acumulado << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r += static_cast<char>((acumulado >> bits) & 0xFF);
    }
  }
  return r;
}

void substituirTodos(std::string& texto, std::string_view de, std::string_view para) {
  texto = plat::replaceAll(std::move(texto), de, para);
}

std::string doisDigitos(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The fixed dd/mm/yyyy layout matters beyond display: chaveNoPeriodo cuts month and year out of it
// by position.
std::string dataTexto(plat::TDateTime d) {
  const plat::DateTimeParts p = plat::decode(d);
  return doisDigitos(p.day) + "/" + doisDigitos(p.month) + "/" + std::to_string(p.year);
}

// A folder that cannot be mapped, or an error while looking, counts as not there; local() throws
// for such a folder instead.
bool existe(const std::string& pastaWindows, const std::string& nome) {
  const fs::path pasta = caminhoLocalDesktop(pastaWindows);
  std::error_code erro;
  return !pasta.empty() && fs::exists(pasta / nome, erro);
}

fs::path local(const std::string& windows) {
  fs::path p = caminhoLocalDesktop(windows);
  if (p.empty()) throw plat::Exception("Pasta n\u00e3o encontrada: " + windows);
  return p;
}

// The bytes of a file written whole, replacing it.
void escrever(const std::string& caminhoWindows, const std::string& bytes) {
  const fs::path p = local(caminhoWindows);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
  // Closed before the test, because buffered bytes may fail to reach the disk only at this point.
  f.close();
  if (!f) throw plat::Exception("N\u00e3o foi poss\u00edvel gravar o arquivo " + caminhoWindows + ".");
}

std::string lerArquivo(const std::string& caminhoWindows) {
  const fs::path p = local(caminhoWindows);
  std::error_code erro;
  std::ifstream f(p, std::ios::binary);
  // A directory can open as a stream on some systems, so the file type is checked as well.
  if (!fs::is_regular_file(p, erro) || !f)
    throw plat::Exception("N\u00e3o foi poss\u00edvel ler o arquivo " + caminhoWindows + ".");
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A document as the files hold it: Windows-1252 without a byte-order mark,
// from text that is UTF-8 when valid, else already Windows-1252.
std::string comoWindows1252(std::string texto) {
  // The mark goes first; otherwise it would take part in the conversion, and the result has to be
  // free of it.
  if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
  return plat::utf8::isValid(texto) ? plat::cp1252::fromUtf8(texto) : texto;
}

// Why a call failed: curl's text when no answer came, the status line of an
// answer outside 2xx; empty when it succeeded.
std::string falhaDaResposta(const plat::http::ClientReply& r) {
  if (!r.answered) return r.error;
  if (r.status < 200 || r.status > 299) return r.statusLine;
  return {};
}

}  // namespace

ConfiguracaoCofre lerConfiguracaoCofre(const std::filesystem::path& pastaPrograma) {
  const plat::IniFile ini(pastaPrograma / "conf.ini", plat::IniFile::Mode::InMemory);
  ConfiguracaoCofre c;
  // Trailing slashes are dropped below because the request paths begin with one; "host/" would
  // otherwise give a double slash.
  c.enderecoBase = plat::trim(ini.readString("COFRE", "EnderecoBase", ""));
  while (!c.enderecoBase.empty() && c.enderecoBase.back() == '/') c.enderecoBase.pop_back();
  const int silencio = ini.readInteger("COFRE", "TempoLimiteSilencio", 300);
  // Zero or a negative number falls back to 300 seconds.
  c.tempoLimiteSilencio = std::chrono::seconds(silencio > 0 ? silencio : 300);
  return c;
}

TTarefaDownloadDocumentosCofre::TTarefaDownloadDocumentosCofre() {
  // The order matters: municipalities take the states table, and companies take both
  // municipalities and accountants.
  definirTBEstados(TBEstados);
  definirTBMunicEFQW(TBMunicEFQW, TBEstados);
  definirTBContabEFQW(TBContabEFQW);
  definirTBEmpresasEFQW(TBEmpresasEFQW, TBMunicEFQW, TBContabEFQW);
  DSEmpresas.SetTabela(&TBEmpresasEFQW);
  // Executar looks these check boxes up by name, so they have to be registered under the names it
  // uses.
  for (const char* nome : {"checkNFE", "checkCTE", "checkNFCE", "checkNFSE"}) {
    auto campo = std::make_unique<TCampoFormulario>();
    campo->getDefinicao().setNome(nome);
    campo->getDefinicao().setTipo(tcCheck);
    getCampos().add(std::move(campo));
  }
}

TTarefaDownloadDocumentosCofre::~TTarefaDownloadDocumentosCofre() { DSEmpresas.Close(); }

const ConfiguracaoCofre& TTarefaDownloadDocumentosCofre::getConfiguracaoCofre() {
  // enderecoDownload reads Configuracao directly, so this has to run before any download; Executar
  // does it when it checks the address.
  if (!Configuracao) Configuracao = lerConfiguracaoCofre(getPastaProgramaServidor());
  return *Configuracao;
}

const std::string& TTarefaDownloadDocumentosCofre::getDataInicial() {
  // Worked out once and kept, so a run that passes midnight at the end of a month keeps its start.
  // On 15 March 2024 the first of the month less one day is 29 February, and four days less is
  // 25/02/2024.
  if (DataInicial.empty()) {
    const plat::DateTimeParts hoje = plat::decode(getRelogio().now());
    // The last day of the month before, less four days.
    DataInicial = dataTexto(plat::encodeDate(hoje.year, hoje.month, 1) - 1 - 4);
  }
  return DataInicial;
}

// Yesterday, computed at each call; dateOf drops the time of day before the subtraction.
std::string TTarefaDownloadDocumentosCofre::getDataFinal() { return dataTexto(plat::dateOf(getRelogio().now()) - 1); }

std::string TTarefaDownloadDocumentosCofre::corpoPesquisa(const std::string& usuario, const std::string& chaveUsuario,
                                                          const std::string& origem, const std::string& tipo,
                                                          const std::string& dataInicial, const std::string& dataFinal,
                                                          const std::string& inscricao) {
  // Every value passed in goes through textoJson, so quotes inside it cannot break the hand-built
  // body. One page of up to 3000 keys is requested.
  return "{\"modo\":\"1\",\"cnpj\":" + textoJson(usuario) + ",\"chaveD\":" + textoJson(chaveUsuario) +
         ",\"origem\":" + textoJson(origem) + ",\"filtros\":{\"tipo\":" + textoJson(tipo) +
         ",\"retornar_apenas_chaves\":\"1\",\"data_recebimento_inicial\":" + textoJson(dataInicial) +
         ",\"data_recebimento_final\":" + textoJson(dataFinal) + ",\"cnpj_conta\":" + textoJson(inscricao) +
         ",\"paginacao\":{\"pagina\":\"1\",\"porpagina\":\"3000\"}}}";
}

std::vector<std::string> TTarefaDownloadDocumentosCofre::extrairChaves(const std::string& resposta,
                                                                       bool& erroParametros) {
  erroParametros = false;
  // Only the text up to the first closing bracket is looked at. Without a bracket the result is an
  // empty list and no parameter error, which is also what an empty answer gives.
  const std::size_t fim = resposta.find(']');
  if (fim == std::string::npos) return {};
  std::string texto = resposta.substr(0, fim + 1);
  if (texto.find("nfe_chave_acesso") == std::string::npos) {
    erroParametros = texto.find("success\":false") != std::string::npos;
    return {};
  }
  // The list is reduced by plain text replacement.
  // [{"nfe_chave_acesso":"A"},{"nfe_chave_acesso":"B"}] ends as A, a line break and B. The ending
  // with a comma must be replaced before the one without, or the commas would stay in the text and
  // no separator would be made.
  substituirTodos(texto, "[", "");
  substituirTodos(texto, "{\"nfe_chave_acesso\":\"", "");
  substituirTodos(texto, "\"},", "\r\n");
  substituirTodos(texto, "\"}", "");
  substituirTodos(texto, "]", "");
  std::vector<std::string> chaves;
  for (std::size_t p = 0; p <= texto.size();) {
    std::size_t q = texto.find("\r\n", p);
    if (q == std::string::npos) q = texto.size();
    // Empty pieces are skipped. For the last piece q is the text size, so p moves past the end and
    // the loop stops.
    if (q > p) chaves.push_back(texto.substr(p, q - p));
    p = q + 2;
  }
  return chaves;
}

bool TTarefaDownloadDocumentosCofre::chaveValida(const std::string& chave) {
  return chave.size() <= kTamanhoMaximoChave && plat::isPlainName(chave);
}

bool TTarefaDownloadDocumentosCofre::isChaveNfse(const std::string& chave) {
  // Service notes are told apart by the key alone, by the prefix SERV in any case or by a length
  // of 50. The answer decides folders, the period check and whether a closing record is made.
  return plat::utf8::upper(chave).rfind("SERV", 0) == 0 || chave.size() == 50;
}

void TTarefaDownloadDocumentosCofre::erro(const std::string& mensagem, bool comTitulo) {
  DMMensagens->inserirMsgErro(mensagem, comTitulo ? getDescricao() : std::string(), "");
}

void TTarefaDownloadDocumentosCofre::definirPastaAtual() { DMMensagens->setDiretorioAtual(DiretorioTrabalho); }

void TTarefaDownloadDocumentosCofre::Executar() {
  std::vector<std::string>& lista = getListaCodigosEmpresas();
  // The work group comes from the client: it must name one folder before
  // any path is built from it.
  if (!plat::isPlainName(getBase())) {
    erro("Grupo inv\u00e1lido: " + getBase());
    // No company is processed in this case, and only the first one in the list has its status set
    // to error.
    if (!lista.empty()) atualizarStatusTarefaEmpresa(plat::toInt(plat::trim(lista[0])).value_or(0), tseFinalizadaErro);
    return;
  }
  // Ends the run with a warning in the log and leaves the status of the companies as it is.
  if (getConfiguracaoCofre().enderecoBase.empty()) {
    inserirLog("Download NF-e Cofre: endere\u00e7o do Cofre n\u00e3o configurado (conf.ini [COFRE] EnderecoBase).",
               kLogAviso);
    return;
  }
  for (std::size_t i = 0; i < lista.size(); ++i) {
    // A stop request takes effect between companies; one already begun is carried through.
    if (!podeContinuarExecucao()) break;
    const std::optional<int> codigo = plat::toInt(plat::trim(lista[i]));
    // A code that is no number is not skipped: the exception ends the whole run.
    if (!codigo) throw plat::Exception("C\u00f3digo de empresa inv\u00e1lido: " + lista[i]);
    setDiretorioPrincipalDaTarefa(getPastaSistemas() + "EFQW\\" + getBase() + "\\");
    DiretorioTrabalho = getDiretorioPrincipalDaTarefa() + std::to_string(*codigo) + "\\";
    // Comes before the status change, so a company missing from its table throws while its status
    // is not yet set to running.
    processarEmpresa(*codigo);
    atualizarStatusTarefaEmpresa(*codigo, tseEmExecucao);
    fIdHistoricoTarefa = getIdHistoricoTarefaEmpresa(*codigo);
    DMMensagens->inserirLogInicioTarefa(getDescricao(), static_cast<int>(i + 1));

    // The search and download methods catch their own errors and raise this flag, so it starts
    // afresh for each company to keep one company's failure from marking the next.
    FalhaChamada = false;
    // A field counts as ticked only if its values, joined and stripped of line breaks, are exactly
    // "TRUE".
    const auto ligado = [this](const char* nome) {
      std::string texto;
      for (const std::string& v : getCampoFormularioPorNome(nome).getValores()) texto += v;
      substituirTodos(texto, "\r\n", "");
      return texto == "TRUE";
    };
    // The cancelled list goes first: a cancelled copy placed in the import folder then makes the
    // authorised passes skip the same key.
    if (ligado("checkNFE")) executarGrupo({{"NFS", "CAN", true}, {"NFS", "AUT", false}, {"NFE", "AUT", false}}, false);
    if (ligado("checkNFCE")) executarGrupo({{"NFC", "CAN", true}, {"NFC", "AUT", false}}, false);
    if (ligado("checkNFSE")) {
      // Service notes are written to their import folder without asking for an import task, so
      // they do not need the state that executarGrupo resets.
      for (const Par& p : {Par{"NSS", "AUT", false}, Par{"NSE", "AUT", false}})
        baixarDocumentos(buscarChavesCofre(p.origem, p.tipo), p.cancelada);
    }
    if (ligado("checkCTE")) executarGrupo({{"CTE", "CAN", true}, {"CTE", "AUT", false}}, true);

    atualizarStatusTarefaEmpresa(*codigo, FalhaChamada ? tseFinalizadaErro : tseFinalizadaSucesso);
    DMMensagens->inserirLogFimTarefa(getDescricao(), static_cast<int>(i + 1));
  }
}

void TTarefaDownloadDocumentosCofre::executarGrupo(const std::vector<Par>& pares, bool cte) {
  // possuiTarefaImportacao remembers a single answer whatever kind it is asked for. Without this
  // reset the CT-e group would reuse the answer found for NF-e, or for the company before.
  VerificouTarefaConversao = false;
  PossuiTarefaConversao = false;
  for (const Par& p : pares) {
    const std::vector<std::string> chaves = buscarChavesCofre(p.origem, p.tipo);
    // The flag selects folders, cache and record type during the download. baixarDocumentos turns
    // standard exceptions into messages, so the line that clears the flag is still reached after
    // such a failure.
    ProcessandoCte = cte;
    baixarDocumentos(chaves, p.cancelada);
    ProcessandoCte = false;
  }
}

void TTarefaDownloadDocumentosCofre::processarEmpresa(int codigo) {
  // Started with an empty CNPJ so that nothing of the previous company remains if the lookup below
  // throws; the real CNPJ follows once the record is found.
  Registros.iniciarEmpresa({}, DiretorioTrabalho);
  DSEmpresas.Close();
  DSEmpresas.SetIndiceNome("Codigo");
  definirPastaAtual();
  std::string pasta = local(DiretorioTrabalho).string();
  if (pasta.back() != '/') pasta += '/';
  // The company table is read from the company's own folder, hence the explicit folder before each
  // opening.
  DSEmpresas.SetDiretorioTipo(tdsExplicito);
  DSEmpresas.SetPastaExplicita(pasta);
  DSEmpresas.Open(true);
  if (!DSEmpresas.BuscaKeyBD("Codigo", std::to_string(codigo), true, false))
    throw plat::Exception("Empresa " + std::to_string(codigo) + " n\u00e3o encontrada.");
  CodigoEmpresa = static_cast<int>(DSEmpresas.GV("Codigo").inteiro());
  CnpjEmpresa = DSEmpresas.GV("CNPJ").texto();
  // A company without a CNPJ is searched by the CPF of its responsible person, while CnpjEmpresa
  // stays empty.
  InscricaoConta = CnpjEmpresa.empty() ? DSEmpresas.GV("CPFResponsavel").texto() : CnpjEmpresa;
  CodigoContabilista = static_cast<int>(DSEmpresas.GV("CodigoContabilista").inteiro());
  Registros.iniciarEmpresa(CnpjEmpresa, DiretorioTrabalho);

  DiretorioNfeArquivosImportar = DiretorioTrabalho + "NFE\\Arquivos_Importar\\";
  DiretorioNfeArquivosProcessados = DiretorioTrabalho + "NFE\\Arquivos_Processados\\";
  DiretorioNfseArquivosImportar = DiretorioTrabalho + "NFSE\\Arquivos_Importar\\";
  DiretorioNfseArquivosProcessados = DiretorioTrabalho + "NFSE\\Arquivos_Processados\\";
  DiretorioCteArquivosImportar = DiretorioTrabalho + "CTE\\Arquivos_Importar\\";
  DiretorioCteArquivosProcessados = DiretorioTrabalho + "CTE\\Arquivos_Processados\\";
  // Unlike the folders above, the caches lie outside the company's folder and are shared, so a
  // document fetched for one company can serve another.
  DiretorioCacheNfe = getPastaSistemas() + "DADOSGERAIS\\EFQW\\NFE\\CACHE\\";
  DiretorioCacheCte = getPastaSistemas() + "DADOSGERAIS\\EFQW\\CTE\\CACHE\\";
}

void TTarefaDownloadDocumentosCofre::lerUsuarioCofre() {
  // The accountants live in the work group's folder, the engine's main
  // folder of this thread.
  std::string grupo = local(getDiretorioPrincipalDaTarefa()).string();
  if (grupo.back() != '/') grupo += '/';
  VARIAVEISGLOBAIS::DiretorioPrincipal = grupo;
  QWDataSource ds("DSContabilistas");
  abrirNaPasta(ds, TBContabEFQW, grupo, true);
  // Closes the table on every way out, including the early return for an unknown accountant.
  FecharAoSair fechar{ds};
  // Cleared before the lookup, so an accountant who is not found leaves empty credentials and not
  // those used for the company before.
  Usuario.clear();
  ChaveUsuario.clear();
  if (!ds.BuscaKeyBD("Codigo", std::to_string(CodigoContabilista), true, false)) return;
  Usuario = ds.GV("CNPJ").texto();
  if (Usuario.empty()) Usuario = ds.GV("CPFUsuarioCofre").texto();
  ChaveUsuario = plat::trim(ds.GV("ChaveUsuarioCofre").texto());
}

std::vector<std::string> TTarefaDownloadDocumentosCofre::buscarChavesCofre(const std::string& origem,
                                                                           const std::string& tipo) {
  // Any standard exception becomes a message and an empty list, which lets the remaining pairs of
  // the group go on.
  try {
    definirPastaAtual();
    lerUsuarioCofre();
    const std::string resposta = pesquisarChavesCofre(
        corpoPesquisa(Usuario, ChaveUsuario, origem, tipo, getDataInicial(), getDataFinal(), InscricaoConta));
    bool erroParametros = false;
    std::vector<std::string> chaves = extrairChaves(resposta, erroParametros);
    if (erroParametros) erro("Par\u00e2metros utilizados para consulta ao Cofre est\u00e3o incorretos");
    return chaves;
  } catch (const std::exception& e) {
    FalhaChamada = true;
    erro(std::string("Erro ao solicitar lista de chaves da base do Cofre.") + e.what());
    return {};
  }
}

std::string TTarefaDownloadDocumentosCofre::pesquisarChavesCofre(const std::string& corpo) {
  const ConfiguracaoInternet internet = configuracaoInternet();
  plat::http::ClientSettings ajustes;
  ajustes.trusted = internet.confianca;
  // Ten minutes to connect; the silence allowed afterwards comes from the configuration.
  ajustes.connectTimeout = std::chrono::milliseconds(600000);
  ajustes.idleTimeout = getConfiguracaoCofre().tempoLimiteSilencio;
  plat::http::HttpClient cliente(ajustes);
  plat::http::ClientRequest pedido;
  pedido.method = "POST";
  pedido.url = getConfiguracaoCofre().enderecoBase + "/nfe/api/pesquisa-notas";
  pedido.headers = {{"User-Agent", "api-explorer-client"}, {"Content-Type", "application/json"}};
  pedido.body = corpo;
  const plat::http::ClientReply r = cliente.perform(pedido);
  std::string falha = falhaDaResposta(r);
  if (!falha.empty()) {
    // The user key is masked before the text becomes a message. When there is no key a control
    // character takes its place, so the replacement is never asked to look for an empty text.
    substituirTodos(falha, ChaveUsuario.empty() ? std::string("\x01") : ChaveUsuario, "***");
    FalhaChamada = true;
    erro("Erro ao buscar chaves do Cofre: " + falha, false);
    // An empty answer makes extrairChaves return no keys and no parameter error, so the failure is
    // reported once.
    return {};
  }
  return r.body;
}

std::string TTarefaDownloadDocumentosCofre::enderecoDownload(const std::string& chave, bool vinculados) const {
  // Each value is percent-encoded, as the key and the credentials travel in the query. vinculados
  // asks for the linked documents, which consultarCancelamentoNfse searches for a cancellation.
  return Configuracao->enderecoBase + "/download-disponibilizacao/?chave=" + valorConsulta(chave) +
         "&cpf_usuario=" + valorConsulta(Usuario) + "&chave_usuario=" + valorConsulta(ChaveUsuario) + "&extensao=xml" +
         (vinculados ? "&vinculados=1" : "");
}

std::string TTarefaDownloadDocumentosCofre::baixarDocumentoCofre(const std::string& endereco,
                                                                 const std::string& chave) {
  const ConfiguracaoInternet internet = configuracaoInternet();
  plat::http::ClientSettings ajustes;
  ajustes.trusted = internet.confianca;
  ajustes.connectTimeout = internet.tempoLimiteConexao;
  ajustes.idleTimeout = internet.tempoLimiteSilencio;
  plat::http::HttpClient cliente(ajustes);
  plat::http::ClientRequest pedido;
  pedido.url = endereco;
  pedido.headers = {{"Accept", "application/xml"}};
  const plat::http::ClientReply r = cliente.perform(pedido);
  std::string falha = falhaDaResposta(r);
  if (!falha.empty()) {
    // The address carries the user key: the message never repeats it.
    substituirTodos(falha, endereco, "");
    if (!ChaveUsuario.empty()) substituirTodos(falha, ChaveUsuario, "***");
    FalhaChamada = true;
    erro("Erro ao baixar nota do Cofre com chave '" + chave + "': " + falha, false);
    // Empty stands for a failed call as well as for an answer without a body; callers see only the
    // text.
    return {};
  }
  return r.body;
}

bool TTarefaDownloadDocumentosCofre::chaveNoPeriodo(const std::string& chave) {
  if (isChaveNfse(chave)) return true;
  // Year and month stand at positions 2 to 5 of the access key: a key starting with 352403 gives
  // "2403".
  const std::string aamm = chave.size() >= 6 ? chave.substr(2, 4) : std::string();
  const std::string inicio = getDataInicial(), fim = getDataFinal();
  // The range is compared by month, not by day. From 25/02/2024 to 14/03/2024 the keys of "2402"
  // and "2403" pass. A key shorter than six characters gives an empty text and is left out.
  return aamm == inicio.substr(8, 2) + inicio.substr(3, 2) || aamm == fim.substr(8, 2) + fim.substr(3, 2);
}

void TTarefaDownloadDocumentosCofre::baixarDocumentos(const std::vector<std::string>& chaves, bool cancelada) {
  if (chaves.empty()) return;
  // Declared outside the try so that the handler can name the key being worked on. An exception
  // there ends the rest of this list, while a single failed download does not.
  std::string chave;
  try {
    for (const std::string* pasta : {&DiretorioNfeArquivosImportar, &DiretorioNfseArquivosImportar,
                                     &DiretorioCteArquivosImportar, &DiretorioCacheNfe, &DiretorioCacheCte})
      fs::create_directories(local(*pasta));
    for (const std::string& lida : chaves) {
      chave = lida;
      // A key becomes a file name: it must be one plain name.
      if (!chaveValida(chave)) {
        erro("Chave de acesso inv\u00e1lida recebida do Cofre: '" + chave + "'.");
        continue;
      }
      if (!chaveNoPeriodo(chave)) continue;
      const bool nfse = isChaveNfse(chave);
      const std::string& processados = nfse             ? DiretorioNfseArquivosProcessados
                                       : ProcessandoCte ? DiretorioCteArquivosProcessados
                                                        : DiretorioNfeArquivosProcessados;
      const std::string& importar = nfse             ? DiretorioNfseArquivosImportar
                                    : ProcessandoCte ? DiretorioCteArquivosImportar
                                                     : DiretorioNfeArquivosImportar;
      // A cancelled document is filed under its own name: it is held too.
      const auto guardado = [&](const std::string& pasta) {
        return existe(pasta, chave + ".xml") || existe(pasta, chave + "_CANCELADA.xml");
      };
      // A document already waiting for import or already imported is neither fetched nor recorded
      // again.
      if (guardado(processados) || guardado(importar)) continue;
      chave = plat::utf8::upper(chave);
      // A document of the cache is filed and recorded without a download.
      const std::string& cache = ProcessandoCte ? DiretorioCacheCte : DiretorioCacheNfe;
      std::string guardadoNoCache;
      // Service notes are not cached. For the others the plain name is preferred and the cancelled
      // one is the fallback.
      if (!nfse)
        for (const std::string& nome : {chave + ".xml", chave + "_CANCELADA.xml"})
          if (guardadoNoCache.empty() && existe(cache, nome)) guardadoNoCache = cache + nome;
      if (!guardadoNoCache.empty()) {
        std::string texto = lerArquivo(guardadoNoCache);
        gravarDocumento(texto, chave, cancelada);
        // Both calls are made on purpose: each checks ProcessandoCte, so exactly one of them
        // writes a record.
        registrarNfe(guardadoNoCache, cancelada);
        registrarCte(guardadoNoCache, cancelada);
        continue;
      }
      std::string texto = baixarDocumentoCofre(enderecoDownload(chave, false), chave);
      definirPastaAtual();
      if (texto.empty()) {
        erro("A nota da chave '" + chave +
             "' foi localizada no CofreNFe, por\u00e9m a empresa emissora da mesma pode n\u00e3o ter "
             "disponibilizado o XML para download");
      } else if (texto.find("Connection timeout") != std::string::npos) {
        erro("Excedeu o tempo limite para download da nota de Chave '" + chave + "'");
      } else {
        const std::string arquivo = gravarDocumento(texto, chave, cancelada);
        // Service notes get no closing record, and an empty path means that nothing was stored.
        if (!nfse && !arquivo.empty()) {
          registrarNfe(arquivo, cancelada);
          registrarCte(arquivo, cancelada);
        }
      }
    }
  } catch (const std::exception& e) {
    FalhaChamada = true;
    definirPastaAtual();
    erro("Erro ao baixar nota com chave '" + chave + "' do Cofre." + e.what());
  }
}

bool TTarefaDownloadDocumentosCofre::consultarCancelamentoNfse(const std::string& chave, std::string& texto,
                                                               bool tomador) {
  const std::string resposta = baixarDocumentoCofre(enderecoDownload(chave, true), chave);
  const std::size_t can = resposta.find("\"CAN\"");
  if (can == std::string::npos) return false;
  // When the company is the taker the text stays untouched, because gravarDocumento drops the note
  // anyway.
  if (!tomador) {
    const std::string resto = resposta.substr(can);
    // The cancellation is the first quoted base64 text in the brackets after "CAN". In
    // "CAN":["QUJD"] the brackets are at 6 and 13, so the text starts at 8, is 13 - 6 - 3 = 4 long
    // and decodes to ABC. An empty or missing list leaves the text empty.
    const std::size_t abre = resto.find('['), fecha = resto.find(']');
    if (abre != std::string::npos && fecha != std::string::npos && fecha > abre + 3)
      texto = decodificarBase64(resto.substr(abre + 2, fecha - abre - 3));
    else
      texto.clear();
  }
  return true;
}

// Returns the path to record from, or an empty one when nothing was written. The text is taken by
// reference because a cancelled service note has it replaced by its cancellation.
std::string TTarefaDownloadDocumentosCofre::gravarDocumento(std::string& texto, const std::string& chave,
                                                            bool cancelada) {
  std::string nome = chave + (cancelada ? "_CANCELADA.xml" : ".xml");
  if (isChaveNfse(chave)) {
    // Breaks and blanks are removed from a copy only, so that the fixed offsets below hold; the
    // stored text keeps its layout.
    std::string compacto = texto;
    substituirTodos(compacto, "\r\n", "");
    substituirTodos(compacto, " ", "");
    const std::size_t abre = compacto.find("<IdentificacaoTomador>");
    const std::size_t fecha = compacto.find("</IdentificacaoTomador>");
    bool tomador = false;
    // The number begins 37 characters after the opening tag's start: 22 for the tag itself and 15
    // for <CpfCnpj><Cnpj>. The two closing tags take 17 more, which makes 54 in all. With a
    // 14-digit CNPJ the outer tags are 68 apart and substr takes 14 characters.
    if (abre != std::string::npos && fecha != std::string::npos && fecha >= abre + 54)
      tomador = compacto.substr(abre + 37, fecha - abre - 54) == CnpjEmpresa;
    const bool cancelamento = consultarCancelamentoNfse(chave, texto, tomador);
    // A cancelled note taken by the company is not filed at all.
    if (tomador && cancelamento) return {};
    // The linked documents decide here, so the name can say cancelled even though the key came
    // from a list of authorised notes.
    if (cancelamento) nome = chave + "_CANCELADA.xml";
    escrever(DiretorioNfseArquivosImportar + nome, comoWindows1252(texto));
    return DiretorioNfseArquivosImportar + nome;
  }
  const std::string bytes = comoWindows1252(texto);
  std::string caminho;
  if (ProcessandoCte) {
    // The import folder gets a copy only if an import task exists for this company. The cache is
    // filled either way, and its path is the one returned for the record.
    if (possuiTarefaImportacao(10023)) escrever(DiretorioCteArquivosImportar + nome, bytes);
    caminho = DiretorioCacheCte + nome;
  } else {
    if (possuiTarefaImportacao(10015)) escrever(DiretorioNfeArquivosImportar + nome, bytes);
    caminho = DiretorioCacheNfe + nome;
  }
  // The cache is never overwritten.
  if (!existe(ProcessandoCte ? DiretorioCacheCte : DiretorioCacheNfe, nome)) escrever(caminho, bytes);
  return caminho;
}

bool TTarefaDownloadDocumentosCofre::possuiTarefaImportacao(int tipo) {
  // Asked of the database once per group; later calls return the stored answer without looking at
  // tipo again.
  if (!VerificouTarefaConversao) {
    TQuery q;
    const auto fechar = q.fecharAoSair();
    const auto& r = q.open("SELECT count(*) FROM tb_tarefas t JOIN tb_cod_empresas c ON c.id_tarefa = t.id_tarefa "
                           "WHERE t.id_cad_tarefa = $1 AND upper(t.base) = $2 AND c.cod_empresa = $3",
                           {tipo, plat::utf8::upper(getBase()), CodigoEmpresa});
    PossuiTarefaConversao = !r.empty() && r[0][0].asInt() > 0;
    VerificouTarefaConversao = true;
  }
  return PossuiTarefaConversao;
}

void TTarefaDownloadDocumentosCofre::registrarNfe(const std::string& arquivo, bool cancelada) {
  // Does nothing while a CT-e group runs, which is why callers can call this and registrarCte one
  // after the other.
  if (!ProcessandoCte) Registros.registrarNfe(arquivo, cancelada);
}

void TTarefaDownloadDocumentosCofre::registrarCte(const std::string& arquivo, bool cancelada) {
  if (ProcessandoCte) Registros.registrarCte(arquivo, cancelada);
}
