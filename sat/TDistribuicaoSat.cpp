/*
 * Downloads a company's documents and events from the SAT service page by page and files what each
 * page brings. processarConsultas drives the loop: it chooses the NSU to ask from, sends the
 * request, reads the answer, unpacks the batch and goes on only after a full page. ssAuxiliar
 * carries the text between steps: the request, then the answer, later a single event. ultimoNSU is
 * where the next query starts and may go back for a cancelled document, while maiorNSU keeps the
 * highest one reached. criarConexao has to run before processarConsultas, which throws without a
 * connection.
 */
#include "sat/TDistribuicaoSat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/RenameNoReplace.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "sat/LoteCompactado.h"
#include "sat/TTarefaWSSatController.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TQuery.h"

namespace {

const char* const tituloSat = "Distribui\u00e7\u00e3o SAT";
const char* const tituloSatMinusculo = "Distribui\u00e7\u00e3o Sat";
const char* const declaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Events with this tpEvento mark the document's existing row as cancelled; the others get a row of
// their own.
constexpr int32_t cancelamento = 110111;

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

// An empty folder stays empty instead of becoming "/", so "no folder" can still be told apart from
// the root.
std::string comBarra(std::string pasta) {
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  return pasta;
}

// "Nfe\Arquivos_Importar\" as a path below a local folder.
std::string relativoLocal(std::string windows) {
  std::replace(windows.begin(), windows.end(), '\\', '/');
  return windows;
}

// Copies `origem` to `destino` only when `destino` does not exist; a failure
// leaves no part of a file behind.
void copiarSemSubstituir(const std::string& origem, const std::string& destino) {
  // The source is read whole before the destination is created, so an unreadable source leaves no
  // empty file behind.
  const auto bytes = plat::readFileBytes(origem);
  if (!bytes) return;
  // O_EXCL makes the existence test and the creation one step: if the name is already taken the
  // open fails and the existing file is left as it was.
  const int fd = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const bool escrito = plat::io::writeAll(fd, bytes->data(), bytes->size());
  // close stands on the left of && so that it runs even after a failed write, and its own error
  // also counts as an incomplete copy.
  const bool completo = ::close(fd) == 0 && escrito;
  if (!completo) ::unlink(destino.c_str());
}

// The date number of an event's dhEvento; 0 when it has none (or none that
// reads as a date number): such an event has no month to write in.
int32_t dataDoEvento(plat::xml::Node evento) {
  return TDistribuicaoSat::dataNumero(TDistribuicaoSat::lerTextoElemento(evento, "dhEvento"));
}

// Closes the closing table on every way out of a step that opened it.
struct FechamentoAoSair {
  // Holds a reference to the pointer, not the data source itself, because abrirFechamento may put
  // a new source there after this guard was built. Declare it before opening, so that an exception
  // during the open also closes the table.
  std::unique_ptr<QWDataSource>& ds;
  ~FechamentoAoSair() {
    if (ds) ds->Close();
  }
};

}  // namespace

// The order matters: diretorioEmpresa has to be set before definirPastas and the SAT work folder,
// which both build on it.
TDistribuicaoSat::TDistribuicaoSat(TTarefaWSSatController* controlador) : tarefa(controlador) {
  debug("Distribui\u00e7\u00e3o SAT-SC: 2.0 - Ambiente de Produ\u00e7\u00e3o");
  diretorioEmpresaWindows = tarefa->getPastaEmpresa();
  DMMensagens->setDiretorioAtual(diretorioEmpresaWindows);
  diretorioEmpresa = comBarra(VARIAVEISGLOBAIS::DiretorioSecundario);
  definirPastas("Nfe\\Arquivos_Importar\\", "DADOSGERAIS\\EFQW\\NFE\\CACHE\\");
  diretorioTrabalho = plat::resolveFileName(diretorioEmpresa + "SAT") + "/";
  plat::createDirectories(diretorioTrabalho);
  arquivoControleCanceladas = plat::resolveFileName(diretorioTrabalho + "controleCanceladas.txt");
  // NSUs of cancelled documents still to be asked again survive between runs in this file, one per
  // line. A missing file simply means that none are waiting.
  if (const auto bytes = plat::readFileBytes(arquivoControleCanceladas)) {
    for (const std::string& linha : plat::splitLines(*bytes))
      if (!linha.empty()) tsNSUsCancelados.insert(linha);
  }
}

TDistribuicaoSat::~TDistribuicaoSat() = default;

// The two arguments have different bases: importar lies below the company folder, cache below the
// systems folder. Both come in Windows form with backslashes.
void TDistribuicaoSat::definirPastas(const std::string& importar, const std::string& cache) {
  diretorioImportar = plat::resolveFileName(diretorioEmpresa + relativoLocal(importar));
  diretorioImportar = comBarra(diretorioImportar);
  plat::createDirectories(diretorioImportar);
  // The cache lies on the systems folder's drive; an unmapped drive has none.
  const auto local = caminhoLocalDesktop(tarefa->getPastaSistemas() + cache);
  // An empty diretorioDoCache is the sign for "no cache", and the steps that use the folder test
  // for it before building a name.
  diretorioDoCache = local.empty() ? std::string() : comBarra(plat::resolveFileName(local.string()));
  if (!diretorioDoCache.empty()) plat::createDirectories(diretorioDoCache);
}

void TDistribuicaoSat::criarConexao(Plataforma plataforma, const std::filesystem::path& pastaPrograma) {
  Conexao = std::make_unique<TConexaoSAT>(pastaPrograma.empty() ? plat::programFolder() : pastaPrograma,
                                          tarefa->getRelogio());
  Conexao->setConfiguracoesSoap(plataforma);
}

// Before criarConexao there is no configuration to read, so the default limit applies.
std::size_t TDistribuicaoSat::limiteBytes() const {
  return Conexao ? Conexao->getConfiguracao().LimiteBytes : ConfiguracaoSat::LimitePadrao;
}

std::size_t TDistribuicaoSat::limiteBytesLote() const {
  // A page holds at most kItensPorLote documents of kBytesPorDocumento each,
  // plus the batch's own wrapping: a stream that unpacks to more is no page
  // of the service, however small it came.
  constexpr std::size_t pagina = std::size_t{kItensPorLote} * kBytesPorDocumento + (std::size_t{1} << 20);
  // The smaller value rules: a configured limit below one page still holds, and a higher one
  // cannot raise the bound for a batch.
  return std::min(limiteBytes(), pagina);
}

// These are numbers kept as text: possuiTarefa converts them before it queries the tasks.
std::string TDistribuicaoSat::getTipoTarefaImportacao() const { return ProcessandoCTE ? "10023" : "10015"; }

void TDistribuicaoSat::erro(const std::string& texto, const std::string& titulo) {
  DMMensagens->inserirMsgErro(texto, titulo);
}

void TDistribuicaoSat::gravarArquivo(const std::string& arquivo, std::string_view bytes) {
  plat::writeFileAtomic(plat::resolveFileName(arquivo), bytes);
}

// ---- Query cycle --------------------------------------------------------------

void TDistribuicaoSat::processarConsultas(const std::string& requerente, const std::string& empresa,
                                          const std::string& tipoDocumento) {
  // The counters and NSUs start afresh on each call, so one object can run several document kinds
  // in turn. lerUltimoNsu must come before the loop, which starts from the values it leaves.
  contadorLotes = 1;
  contadorDFEs = 0;
  lerUltimoNsu(tipoDocumento);
  tipoDocumentoProcessando = tipoDocumento;
  inscricaoRequerente = requerente;
  inscricaoEmpresa = empresa;
  if (!Conexao) throw plat::Exception("Distribui\u00e7\u00e3o SAT-SC sem conex\u00e3o.");
  Conexao->setInscricaoRequerente(inscricaoRequerente);
  for (;;) {
    carregarProximoCancelado();
    // Taken after carregarProximoCancelado, which may have moved ultimoNSU back. With 500 stored
    // and cancelled NSU 320 waiting, pedido is 319; maiorNSU is still 500, so the progress test
    // below lets the loop go on and the next round returns to 500.
    const int32_t pedido = ultimoNSU;
    gerarConsulta();
    if (!enviarConsulta()) {
      debug("Break enviarConsulta()");
      break;
    }
    debug("Passou o Break enviarConsulta()");
    // False ends the cycle for this kind: the page was not full, nothing was found, or the answer
    // was an error.
    if (!processarRetorno()) break;
    // A full page that moved no NSU would be asked for again and again.
    if (ultimoNSU <= pedido && maiorNSU <= pedido) {
      debug("P\u00e1gina cheia sem NSU novo: fim das consultas");
      break;
    }
  }
  // Counts what was filed, not every item received, so a run that brought only unusable items
  // writes no notice.
  if (contadorDFEs != 0) {
    DMMensagens->inserirLogAviso(cabecalhoLog + " - Baixados " + std::to_string(contadorDFEs) +
                                 " DFEs. - Diret\u00f3rio:" + diretorioEmpresaWindows);
  }
}

// Sends the request that ssAuxiliar holds and leaves the answer in the same buffer for
// processarRetorno. Both texts are also written to the work folder, as consulta.xml and
// retorno.xml. An exception on the way is reported here and becomes false, which ends the loop
// without postponing the next query.
bool TDistribuicaoSat::enviarConsulta() {
  debug("enviarConsulta()");
  try {
    gravarArquivo(diretorioTrabalho + "consulta.xml", ssAuxiliar);
    debug("conectando na sefaz-sc");
    std::string resposta = Conexao ? Conexao->enviarConsulta(ssAuxiliar, diretorioEmpresaWindows) : std::string();
    if (resposta.empty()) {
      debug("consulta erro");
      return false;
    }
    ssAuxiliar.clear();
    debug("consulta ok");
    // Only this exact spelling of the declaration is taken out, and only its first occurrence;
    // with any other spelling the answer stays as it came.
    if (const auto pos = resposta.find(declaracaoUtf8); pos != std::string::npos)
      resposta.erase(pos, std::strlen(declaracaoUtf8));
    tarefa->getRelogio().sleep(std::chrono::milliseconds(100));
    ssAuxiliar = std::move(resposta);
    gravarArquivo(diretorioTrabalho + "retorno.xml", ssAuxiliar);
    debug("retorno ok");
  } catch (const std::exception& e) {
    const std::string mensagem = e.what();
    // The kind of failure is known only from the message text, so the TLS hint depends on this
    // wording staying the same where it is raised.
    if (mensagem.find("Erro no suporte a canais seguros") != std::string::npos) {
      erro("Erro baixando DF-es. Verifique as configura\u00e7\u00f5es de TLS. :" + mensagem, "Erro baixando DF-es");
    } else {
      erro("Erro baixando DF-es:" + mensagem, "Erro baixando DF-es");
    }
    return false;
  }
  return validarXML();
}

// Returns true only when processarLote does, and this is what makes processarConsultas ask for
// another page. An answer that does not parse, or has no readable cStat, returns without touching
// the time of the next query; the other false results postpone it by setarProximaConsulta(1).
bool TDistribuicaoSat::processarRetorno() {
  debug("processarRetorno()");
  // The answer is the UTF-8 its declaration says: its texts need no
  // conversion of their own.
  try {
    plat::xml::Limits limites;
    limites.maxBytes = limiteBytes();
    domDocumento = plat::xml::Document::parse(ssAuxiliar, limites);
  } catch (const std::exception& e) {
    erro(cabecalhoLog + " - Erro carregando XML:" + e.what(), tituloSatMinusculo);
    return false;
  }
  // lerInteiro gives -1 for a missing or non-numeric cStat, which is why -1 has a case of its own
  // below.
  const int32_t cStat = lerInteiro(lerTextoElemento(*domDocumento, "cStat"));
  switch (cStat) {
    case -1: erro(cabecalhoLog + " - Erro lendo status de retorno", tituloSatMinusculo); return false;
    case 117:
      setarProximaConsulta(1);
      debug("C\u00f3digo 117. Nenhum DF-e localizado para distribui\u00e7\u00e3o.");
      return false;
    case 110:
      setarProximaConsulta(1);
      erro("C\u00f3digo 110. DF-e em processamento.", tituloSat);
      return false;
    case 118: {
      const std::string textoA = lerTextoElemento(*domDocumento, "ultNuNSU");
      const std::string textoB = lerTextoElemento(*domDocumento, "ultNuNSURet");
      debug("Primeiro NSU retornado:" + textoA + " - \u00daltimo NSU retornado:" + textoB);
      const int32_t primeiro = lerInteiro(textoA);
      const int32_t ultimo = lerInteiro(textoB);
      // Has to be set before the items are processed: registrarNSU refuses any NSU above it. With
      // ultNuNSURet 369, an item numbered 370 does not move the company's position.
      nsuMaximoLote = ultimo;
      // A missing ultNuNSURet reads as -1 and lands here too. Equal values, such as 369 and 369,
      // enter neither branch: there is nothing to unpack, and the query is only postponed.
      if (primeiro > ultimo || ultimo < 0) {
        DMMensagens->inserirLogAviso(cabecalhoLog + "- NSUs inconsistentes no retorno (ultNuNSU " + textoA +
                                     ", ultNuNSURet " + textoB + "). Diret\u00f3rio:" + diretorioEmpresaWindows);
      } else if (primeiro < ultimo) {
        debug("Vai descompactar lote");
        if (descompactarLote()) {
          debug("lote descompactado");
          if (processarLote()) return true;
        } else {
          debug("Erro ao descompactar lote");
        }
      }
      // Reached after inconsistent or equal NSUs, a batch that did not unpack, and a page that was
      // not full.
      setarProximaConsulta(1);
      return false;
    }
    default: {
      setarProximaConsulta(1);
      const std::string xMotivo = lerTextoElemento(*domDocumento, "xMotivo");
      erro(cabecalhoLog + " - C\u00f3digo Erro:" + std::to_string(cStat) + "\nDescri\u00e7\u00e3o: " + xMotivo +
               "\nInscri\u00e7\u00e3o Requerente:" + inscricaoRequerente +
               "\nDiret\u00f3rio:" + diretorioEmpresaWindows,
           tituloSat);
      return false;
    }
  }
}

// Mode 0 waits 61 minutes, mode 1 waits 12 hours and 1 minute, any other 16 minutes: each is one
// minute more than the debug text says. The time is counted from the database's now(), not from
// the task's clock.
void TDistribuicaoSat::setarProximaConsulta(int modo) {
  const char* intervalo = "16 minutes";
  if (modo == 0) {
    intervalo = "1 hour 1 minute";
    debug("setarProximaConsulta em 1 hora");
  } else if (modo == 1) {
    intervalo = "12 hours 1 minute";
    debug("setarProximaConsulta em 12 horas");
  } else {
    debug("setarProximaConsulta em 15 minutos");
  }
  TQuery comando;
  comando.execSQL("UPDATE tb_distribuicao_sc SET ultimo_timestamp = now() + CAST($1 AS interval)"
                  " WHERE grupo = $2 AND tipo_documento = $3 AND codigo_empresa = $4",
                  {intervalo, tarefa->getBase(), getTipoDocumentoProcessando(), tarefa->getCodigoEmpresa()});
}

void TDistribuicaoSat::atualizarUltimoNsu(int32_t nsu, const std::string& tipoDocumento) {
  // A page asked again for a cancelled document ends below the NSU already
  // stored: the row never goes back.
  nsu = std::max(nsu, maiorNSU);
  debug("atualizarUltimoNsu:" + std::to_string(nsu));
  // A row without kind is a legacy NF-e row: the other kinds leave it alone.
  TQuery comando;
  comando.execSQL(
      "UPDATE tb_distribuicao_sc SET ultimo_nsu = $1 WHERE grupo = $2"
      " AND (tipo_documento = $3 OR (CAST($4 AS boolean) AND tipo_documento IS NULL)) AND codigo_empresa = $5",
      {nsu, tarefa->getBase(), tipoDocumento, tipoDocumento == "NFE", tarefa->getCodigoEmpresa()});
}

void TDistribuicaoSat::lerUltimoNsu(const std::string& tipoDocumento) {
  ultimoNSU = 0;
  maiorNSU = 0;
  dataInicio = 0;
  TQuery consulta;
  // false sorts before true in PostgreSQL, so a row with its kind filled in wins over a legacy row
  // without one; among equals the lowest id is taken. Only the first row is used.
  const plat::db::Result linhas = consulta.open(
      "SELECT ultimo_nsu, data_inicio FROM tb_distribuicao_sc WHERE grupo = $1"
      " AND (tipo_documento = $2 OR (CAST($3 AS boolean) AND tipo_documento IS NULL)) AND codigo_empresa = $4"
      " ORDER BY tipo_documento IS NULL, id_distribuicao_sc",
      {tarefa->getBase(), tipoDocumento, tipoDocumento == "NFE", tarefa->getCodigoEmpresa()});
  consulta.close();
  // Without a row the company starts from NSU 0 and has no start date, the values set above.
  if (linhas.empty()) return;
  const auto linha = linhas[0];
  if (!linha["ultimo_nsu"].isNull()) {
    // Read as 64 bits and taken over only if it fits in 32; a value outside that range leaves
    // ultimoNSU at 0 instead of being cut to some other number.
    const int64_t nsu = linha["ultimo_nsu"].asInt64();
    if (nsu >= std::numeric_limits<int32_t>::min() && nsu <= std::numeric_limits<int32_t>::max())
      ultimoNSU = static_cast<int32_t>(nsu);
  }
  maiorNSU = ultimoNSU;
  if (!linha["data_inicio"].isNull()) dataInicio = linha["data_inicio"].asDateTime();
}

// Chooses where the next query starts. A waiting cancelled NSU goes first, with the position set
// one below it: 320 gives 319, so that 320 itself can come back.
void TDistribuicaoSat::carregarProximoCancelado() {
  if (tsNSUsCancelados.empty()) {
    // Nothing is waiting, so the position returns to the highest NSU reached. After a page asked
    // again from 319 ended at 369, with maiorNSU at 500, the next query starts from 500 and the
    // pages between are not downloaded twice.
    ultimoNSU = std::max(ultimoNSU, maiorNSU);
    return;
  }
  const auto primeiro = tsNSUsCancelados.begin();
  ultimoNSU = lerInteiro(*primeiro) - 1;
  tsNSUsCancelados.erase(primeiro);
  salvarControleCanceladas();
}

// Rewrites the whole file from the set, so an NSU taken out of the set also leaves the file. An
// empty set leaves an empty file, which the constructor reads as no entries.
void TDistribuicaoSat::salvarControleCanceladas() {
  std::string texto;
  for (const std::string& nsu : tsNSUsCancelados) texto += nsu + "\r\n";
  gravarArquivo(arquivoControleCanceladas, texto);
}

// The kind given to processarConsultas wins; the flag decides only while none has been set.
std::string TDistribuicaoSat::getTipoDocumentoProcessando() const {
  if (!tipoDocumentoProcessando.empty()) return tipoDocumentoProcessando;
  return ProcessandoCTE ? "CTE" : "NFE";
}

// A null node and a missing element both give empty text, so callers cannot tell an absent element
// from an empty one.
std::string TDistribuicaoSat::lerTextoElemento(plat::xml::Node no, std::string_view nome) {
  const plat::xml::Node achado = no ? no.findFirst(nome) : plat::xml::Node();
  return achado ? achado.text() : std::string();
}

std::string TDistribuicaoSat::lerTextoElemento(const plat::xml::Document& doc, std::string_view nome) {
  const plat::xml::Node raiz = doc.root();
  if (!raiz) return {};
  // The root is compared by itself first, so a document whose root is the wanted element gives its
  // text too.
  if (raiz.name() == nome) return raiz.text();
  return lerTextoElemento(raiz, nome);
}

// -1 stands for missing or unreadable text throughout this class, so callers must treat it as "no
// value" and not as a number.
int32_t TDistribuicaoSat::lerInteiro(std::string_view texto) { return plat::strToIntDef(plat::trim(texto), -1); }

// Turns an HTML error page into one line for the error log; an answer without an upper-case <BODY>
// is left alone. "<BODY><h2>Erro 503</h2><p>Tente depois</p></BODY>" becomes "Erro 503 - Tente
// depois - ".
void TDistribuicaoSat::relatarPaginaErro() {
  const std::size_t inicio = ssAuxiliar.find("<BODY>");
  if (inicio == std::string::npos) return;
  std::string texto = ssAuxiliar.substr(inicio);
  auto substituir = [&texto](const std::string& de, const std::string& para) {
    // The search goes on after the inserted text, so a replacement that contained the searched
    // text could not loop forever.
    for (std::size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
      texto.replace(pos, de.size(), para);
  };
  for (const char* de : {"<BODY>", "</BODY>", "<h2>"}) substituir(de, "");
  substituir("</h2>", " - ");
  substituir("<hr>", "");
  substituir("<p>", "");
  substituir("</p>", " - ");
  for (const char* de : {"</HTML>", "\r", "\n", "\t"}) substituir(de, "");
  erro("Retorno da Sefaz:" + texto, tituloSat);
}

bool TDistribuicaoSat::percorrerLote(const std::string& /*nomeItem*/, const std::string& nomeChave,
                                     const std::string& tipoDocumento) {
  debug("salvando DFEs");
  return percorrerItens(tipoDocumento, true, [&](plat::xml::Node item) {
    // The attribute count alone tells the two kinds apart: an item with exactly two attributes is
    // a document, any other count is an event. nomeChave matters only for events.
    if (item.attributeCount() == 2) {
      processarNota(item);
    } else {
      processarEvento(item, nomeChave);
    }
  });
}

// Walks the items of the unpacked batch and hands each one to arquivar. A DFeInvalido costs only
// its own item, which is set aside while the walk goes on; any other exception leaves before the
// NSU is stored. The result says whether the page was full.
bool TDistribuicaoSat::percorrerItens(const std::string& tipoDocumento, bool semJustificativas,
                                      const std::function<void(plat::xml::Node item)>& arquivar) {
  DFesRecebidosNoLote = 0;
  const int32_t nsuAntes = ultimoNSU;
  int32_t itensVistos = 0;
  for (const auto& lido : itensLote) {
    // The count before this item is tested, so exactly kItensPorLote items pass. Items skipped for
    // their size have been counted as well.
    if (!itemCabeNoLote(itensVistos++)) break;
    // One item's tree at a time: a page of trees costs many times its text.
    plat::xml::Document documento = documentoDoItem(lido);
    plat::xml::Node item = documento.root();
    if (!documentoDentroDoLimite(item, lido.oversized)) continue;
    if (semJustificativas) removerJustificativas(item);
    try {
      arquivar(item);
    } catch (const std::exception& e) {
      if (!falhaDoDocumento(e)) throw;
      guardarItemNaoProcessado(item, e.what());
    }
  }
  // Stored once, after the whole page. The second condition covers a page on which the NSU moved
  // although no item was counted.
  if (DFesRecebidosNoLote != 0 || ultimoNSU > nsuAntes) atualizarUltimoNsu(ultimoNSU, tipoDocumento);
  // 50 items or more make a full page and lead to another query; 49 end the cycle. Items that
  // could not be processed count too, so they do not make a full page look like the last one.
  return DFesRecebidosNoLote >= 50;
}

bool TDistribuicaoSat::falhaDoDocumento(const std::exception& e) {
  // Anything else (the disk, the database, the record engine) is the run's
  // failure, not the document's: the run stops before the NSU is stored and
  // the batch is asked again later.
  return dynamic_cast<const DFeInvalido*>(&e) != nullptr;
}

void TDistribuicaoSat::guardarItemNaoProcessado(plat::xml::Node item, const std::string& motivo) {
  // A row left half-written by the failed step is dropped, not posted with
  // the next document's values.
  if (DSDistribuicao) {
    try {
      DSDistribuicao->Cancel();
    } catch (const std::exception&) {
      // Best effort: the item is recorded as not processed below all the same.
    }
  }
  const auto atributo = item.attribute("NSU");
  // A missing or unreadable attribute gives -1: registrarNSU then moves nothing, and no copy is
  // kept, since the file is named after the NSU.
  const int32_t NSU = lerInteiro(atributo ? *atributo : std::string());
  // One document that cannot be read must not hold back the ones after it:
  // its NSU is taken in like any other, and its bytes wait in the cache for
  // whoever looks into it.
  registrarNSU(NSU);
  ++DFesRecebidosNoLote;
  std::string guardado;
  if (!diretorioDoCache.empty() && NSU >= 0) {
    // NSU 812 is kept as Erro_812.xml; the same item failing again replaces its earlier copy.
    guardado = diretorioDoCache + "Erro_" + std::to_string(NSU) + ".xml";
    try {
      gravarArquivo(guardado, std::string(declaracaoUtf8) + "\n" + item.toStandaloneString());
    } catch (const std::exception& e) {
      debug("Erro guardando DF-e n\u00e3o processado:" + std::string(e.what()));
      // Cleared so that the message below does not name a file that was not written.
      guardado.clear();
    }
  }
  erro(cabecalhoLog + "- DF-e n\u00e3o processado. Empresa:" + std::to_string(tarefa->getCodigoEmpresa()) +
           " Grupo:" + tarefa->getBase() + " NSU:" + std::to_string(NSU) + " Erro:" + motivo +
           (guardado.empty() ? std::string() : " Arquivo:" + guardado),
       tituloSat);
}

std::string TDistribuicaoSat::inscricaoConsulta(const std::string& prefixo) const {
  // 14 characters mean a company's CNPJ; any other length is sent as a CPF. The prefix goes in
  // front of both the opening and the closing name.
  const std::string elemento = prefixo + (inscricaoEmpresa.size() == 14 ? "CNPJ" : "CPF");
  return "<" + elemento + ">" + inscricaoEmpresa + "</" + elemento + ">";
}

void TDistribuicaoSat::registrarNSU(int32_t nsu) {
  // An item beyond the last NSU the answer itself announced would move the
  // company past documents it never received, for good.
  if (nsu > nsuMaximoLote) {
    DMMensagens->inserirLogAviso(cabecalhoLog + "- NSU " + std::to_string(nsu) +
                                 " acima do \u00faltimo NSU do retorno (" + std::to_string(nsuMaximoLote) +
                                 ") n\u00e3o considerado. Diret\u00f3rio:" + diretorioEmpresaWindows);
    return;
  }
  // On a page asked again from 319 with maiorNSU at 500, item 340 moves ultimoNSU to 340 and
  // leaves maiorNSU at 500. An NSU of -1 changes neither.
  if (nsu > ultimoNSU) ultimoNSU = nsu;
  maiorNSU = std::max(maiorNSU, nsu);
}

void TDistribuicaoSat::removerJustificativas(plat::xml::Node raiz) {
  // One walk over the tree, then the removals: searching from the root again
  // after each removal costs the square of the batch.
  std::vector<plat::xml::Node> achados;
  std::vector<plat::xml::Node> pilha{raiz};
  while (!pilha.empty()) {
    const plat::xml::Node no = pilha.back();
    pilha.pop_back();
    if (no.name() == "xJust") {
      achados.push_back(no);
      // What lies below an xJust goes away with it, so its children need no visit.
      continue;
    }
    for (plat::xml::Node filho = no.firstChild(); filho; filho = filho.nextSibling()) pilha.push_back(filho);
  }
  // Removing only after the walk keeps the sibling links whole while they are being followed.
  for (plat::xml::Node no : achados) no.remove();
}

bool TDistribuicaoSat::itemCabeNoLote(int32_t itensVistos) {
  if (itensVistos >= kItensPorLote) {
    debug("Lote com mais de " + std::to_string(kItensPorLote) +
          " itens: os seguintes ficam para a pr\u00f3xima consulta");
    return false;
  }
  return true;
}

plat::xml::Document TDistribuicaoSat::documentoDoItem(const plat::xml::ItemReader::Item& lido) {
  return plat::xml::Document::parse(lido.xml);
}

bool TDistribuicaoSat::documentoDentroDoLimite(plat::xml::Node item, bool acimaDoLimite) {
  // An item the reader already flagged is not serialised just to be measured. A size of exactly
  // kBytesPorDocumento still passes.
  if (!acimaDoLimite && item.toString().size() <= kBytesPorDocumento) return true;
  const auto atributo = item.attribute("NSU");
  const int32_t NSU = lerInteiro(atributo ? *atributo : std::string());
  // The NSU is taken in although the item is refused; otherwise the same oversized document would
  // hold the company at this position on every query.
  registrarNSU(NSU);
  ++DFesRecebidosNoLote;
  erro(cabecalhoLog + "- DF-e n\u00e3o processado. Empresa:" + std::to_string(tarefa->getCodigoEmpresa()) +
           " Grupo:" + tarefa->getBase() + " NSU:" + std::to_string(NSU) + " Erro:DF-e acima de " +
           std::to_string(kBytesPorDocumento) + " bytes",
       tituloSat);
  return false;
}

// ---- Batch and events ------------------------------------------------------------

bool TDistribuicaoSat::descompactarLote() {
  const plat::xml::Node raiz = domDocumento ? domDocumento->root() : plat::xml::Node();
  // The batch element may be the root of the answer or lie somewhere below it.
  plat::xml::Node lote = raiz && raiz.name() == "loteDistComp" ? raiz : plat::xml::Node();
  if (!lote && raiz) lote = raiz.findFirst("loteDistComp");
  if (!lote) {
    debug("Lote compactado n\u00e3o encontrado");
    erro(cabecalhoLog + "Lote compactado n\u00e3o encontrado.", tituloSat);
    return false;
  }
  // The answer has already been parsed into domDocumento, so its text can go before the batch is
  // unpacked. The items of the previous page go too, so a failure here leaves none of them to be
  // filed again.
  ssAuxiliar.clear();
  itensLote.clear();
  const std::string compactado = decodificarBase64(lote.text());
  const std::string nomeLote = getNomeLote();
  // The batch is read as it unpacks and only one page of items is kept: the
  // whole tree of a batch of tiny elements costs many times its bytes. The
  // stream is still unpacked to its end, for its check and for the copy.
  plat::xml::ItemReader leitor(getNomeItemLote(), nomeLote, kItensPorLote, kBytesPorDocumento);
  const std::string arquivoLote = diretorioTrabalho + "loteDescompactado.xml";
  const std::string caminhoLote = plat::resolveFileName(arquivoLote);
  // Unpacked next to the final name and renamed only when complete, so a stream that breaks
  // halfway leaves the previous copy in place.
  const std::string temporario = caminhoLote + ".tmp";
  try {
    std::ofstream copia(temporario, std::ios::binary | std::ios::trunc);
    if (!copia) throw plat::Exception("N\u00e3o foi poss\u00edvel gravar o arquivo " + arquivoLote + ".");
    // Each piece goes both to the copy on disk and to the item reader, so the unpacked batch is
    // never held whole in memory here. The limit applies to the unpacked size.
    descompactarGzip(compactado, limiteBytesLote(), [&](std::string_view pedaco) {
      copia.write(pedaco.data(), static_cast<std::streamsize>(pedaco.size()));
      leitor.feed(pedaco);
    });
    // Closed before the test, because buffered bytes may fail to reach the disk only at this
    // point.
    copia.close();
    if (!copia) throw plat::Exception("N\u00e3o foi poss\u00edvel gravar o arquivo " + arquivoLote + ".");
    std::filesystem::rename(temporario, caminhoLote);
  } catch (const std::exception& e) {
    std::error_code ignorado;
    std::filesystem::remove(temporario, ignorado);
    debug("Erro descompactando Stream");
    erro(cabecalhoLog + "Erro descompactando Stream: " + e.what(), tituloSat);
    return false;
  }
  ++contadorLotes;
  debug("Identificador Lote:" + nomeLote);
  leitor.finish();
  itensLote = leitor.items();
  if (leitor.more()) {
    debug("Lote com mais de " + std::to_string(kItensPorLote) +
          " itens: os seguintes ficam para a pr\u00f3xima consulta");
  }
  // An empty batch name cannot identify anything, so it counts as not found whatever the reader
  // saw.
  const bool achou = !nomeLote.empty() && leitor.sawMark();
  if (achou) {
    debug("Lote Distribui\u00e7\u00e3o processado com sucesso");
    return true;
  }
  debug("Lote Distribui\u00e7\u00e3o n\u00e3o encontrado");
  erro(cabecalhoLog + "Lote Distribui\u00e7\u00e3o n\u00e3o encontrado.", tituloSat);
  return false;
}

// Files one event: a row or a cancellation mark in the closing table and, for cancellations inside
// the import period, a file for the import. The original document is then renamed, copied from the
// cache or put on the list to be downloaded again, in that order of preference.
void TDistribuicaoSat::processarEvento(plat::xml::Node item, const std::string& nomeChave) {
  const auto atributo = item.attribute("NSU");
  const int32_t NSU = lerInteiro(atributo ? *atributo : std::string());
  // Taken in before anything can fail, so an event that does not parse or has no valid key is
  // still passed by and not received again.
  registrarNSU(NSU);
  ++DFesRecebidosNoLote;
  // The event stands alone in UTF-8, with the namespaces it uses, so the
  // import reads it and its signature still verifies.
  ssAuxiliar = std::string(declaracaoUtf8) + "\n" + item.toStandaloneString();
  try {
    domEvento = plat::xml::Document::parse(ssAuxiliar);
  } catch (const std::exception& e) {
    erro(cabecalhoLog + "Erro carregando Evento. NSU:" + std::to_string(NSU) + " Erro:" + e.what(), tituloSat);
    return;
  }
  const plat::xml::Node evento = domEvento->root();
  const std::string chave = lerTextoElemento(*domEvento, nomeChave);
  // Only what is filed counts as received.
  if (!chaveValida(chave)) return;
  ++contadorDFEs;
  const int32_t tpEvento = lerInteiro(lerTextoElemento(*domEvento, "tpEvento"));
  // This call and marcarCanceladaFechamento share the work by event type: this one ignores
  // cancellations, the other runs only for them.
  registrarEventoFechamento(chave, evento, tpEvento, NSU);
  if (tpEvento != cancelamento) return;

  marcarCanceladaFechamento(chave, evento);
  ListaCancelados.insert(chave);
  // The event may itself be the infEvento element or contain it.
  const plat::xml::Node infEvento = evento.name() == "infEvento" ? evento : evento.findFirst("infEvento");
  if (!infEvento) return;
  if (!dentroDoPeriodoImportacao(infEvento)) return;
  // Without an import task nobody would pick the files up, so the folder gets nothing; the closing
  // table has been updated by then all the same.
  if (!possuiTarefa(getTipoTarefaImportacao())) return;

  const std::string arquivoEvento = diretorioImportar + "Evento_" + std::to_string(NSU) + ".xml.txt";
  gravarArquivo(arquivoEvento, ssAuxiliar);
  debug("Salvo evento: " + arquivoEvento);

  // The document step wrote key + ".xml"; names differ only in case here.
  const std::string origem = plat::resolveFileName(diretorioImportar + chave + ".XML");
  const std::string destino = plat::resolveFileName(diretorioImportar + chave + "_CANCELADA.XML");
  // Both names are tested first, so an earlier cancelled copy is never replaced and a document
  // that was never saved causes no attempt.
  if (plat::fileExists(origem) && !plat::fileExists(destino)) {
    try {
      plat::renameNoReplace(origem, destino);
    } catch (const std::exception&) {
      // A move that fails leaves both names as they were.
    }
  }
  // True after the rename above and also when an earlier run left the cancelled copy; in both
  // cases nothing more is needed.
  if (plat::fileExists(plat::resolveFileName(destino))) return;

  const std::string noCache =
      diretorioDoCache.empty() ? std::string() : plat::resolveFileName(diretorioDoCache + chave + ".xml");
  if (!noCache.empty() && plat::fileExists(noCache)) {
    copiarSemSubstituir(noCache, destino);
    return;
  }
  // Gone from both folders: the document is downloaded again, when the last
  // closing table opened knows its NSU.
  if (!DSDistribuicao || !existeFechamento(anoAnterior * 10000 + mesAnterior * 100 + 1)) return;
  // marcarCanceladaFechamento closed the table on its way out, so it is opened again here, still
  // set to the month that step used last.
  const FechamentoAoSair fechar{DSDistribuicao};
  DSDistribuicao->Open(false);
  DSDistribuicao->SetSemVerificarDatas(true);
  DSDistribuicao->First();
  if (DSDistribuicao->BuscaKeyBD("Chave", chave, true, false)) {
    // Written to disk at once, so the request survives the end of this run. An NSU of 340 makes a
    // later query start from 339.
    tsNSUsCancelados.insert(std::to_string(DSDistribuicao->GV("NSU").inteiro()));
    salvarControleCanceladas();
  }
}

// Accepts dates of the current month and of the last days of the month before. Documents give
// dhEmi, and events fall back to dhEvento; with neither, the answer is no. A text that is not a
// date throws DFeInvalido.
bool TDistribuicaoSat::dentroDoPeriodoImportacao(plat::xml::Node no) {
  std::string texto = lerTextoElemento(no, "dhEmi");
  if (texto.empty()) texto = lerTextoElemento(no, "dhEvento");
  if (texto.empty()) return false;
  const int32_t data = dataDoDocumento(texto);

  const plat::DateTimeParts agora = plat::decode(tarefa->getRelogio().now());
  // Dividing a yyyymmdd number by 100 drops the day: 20240305 becomes 202403 and is compared with
  // year and month alone.
  if (data / 100 == agora.year * 100 + agora.month) return true;
  int anoAnterior = agora.year;
  int mesAnterior = agora.month - 1;
  // In January the month before is December of the previous year.
  if (mesAnterior == 0) {
    mesAnterior = 12;
    --anoAnterior;
  }
  const int ultimoDia = UltimoDiaMes(anoAnterior * 10000 + mesAnterior * 100 + 1);
  // In March 2024 the month before ends on the 29th, so dates from 20240224 on are accepted: the
  // last six days of February.
  return data >= anoAnterior * 10000 + mesAnterior * 100 + (ultimoDia - 5);
}

bool TDistribuicaoSat::possuiTarefa(const std::string& tipo) {
  // The answer is kept per task type for the life of this object, negative answers included, so a
  // task created meanwhile is not noticed.
  if (const auto it = tarefasVerificadas.find(tipo); it != tarefasVerificadas.end()) return it->second;
  bool possui = false;
  if (const auto numero = plat::toInt(tipo)) {
    TQuery consulta;
    // Only the column is put in capitals, so the match needs getBase to give the group in capitals
    // already. A type that is not a number never gets here and counts as no task.
    const plat::db::Result linhas =
        consulta.open("SELECT 1 FROM tb_tarefas t JOIN tb_cod_empresas c ON c.id_tarefa = t.id_tarefa"
                      " WHERE t.id_cad_tarefa = $1 AND upper(t.base) = $2 AND c.cod_empresa = $3 LIMIT 1",
                      {*numero, tarefa->getBase(), tarefa->getCodigoEmpresa()});
    consulta.close();
    possui = !linhas.empty();
  }
  tarefasVerificadas[tipo] = possui;
  return possui;
}

bool TDistribuicaoSat::chaveValida(std::string_view chave) {
  // The key becomes part of file names, so exactly 44 decimal digits are required: no slash, dot
  // or blank can get into a path.
  return chave.size() == 44 && std::all_of(chave.begin(), chave.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int32_t TDistribuicaoSat::dataDoDocumento(std::string_view texto) {
  const auto lida = lerDataIso(texto);
  // Unlike dataNumero, which answers 0, this throws, so percorrerItens sets the single item aside
  // and goes on.
  if (!lida) throw DFeInvalido("'" + std::string(texto.substr(0, 10)) + "' n\u00e3o \u00e9 uma data v\u00e1lida");
  return *lida;
}

// Reads the date at the start of an ISO text as a yyyymmdd number: "2024-03-05T10:00:00-03:00"
// gives 20240305. "2024-02-30" has the right form but is no calendar day and gives nothing.
std::optional<int32_t> TDistribuicaoSat::lerDataIso(std::string_view texto) {
  const std::string_view dez = texto.substr(0, 10);
  auto digitos = [&dez](std::size_t inicio, std::size_t n) {
    int valor = 0;
    for (std::size_t i = inicio; i < inicio + n; ++i) {
      if (dez[i] < '0' || dez[i] > '9') return -1;
      valor = valor * 10 + (dez[i] - '0');
    }
    return valor;
  };
  // The length is tested first, and digitos runs only when the form is right, so it never reads
  // past the end of a short text.
  const bool forma = dez.size() == 10 && dez[4] == '-' && dez[7] == '-';
  const int ano = forma ? digitos(0, 4) : -1;
  const int mes = forma ? digitos(5, 2) : -1;
  const int dia = forma ? digitos(8, 2) : -1;
  if (ano < 1 || mes < 0 || dia < 0 || !plat::isValidDate(ano, mes, dia)) return std::nullopt;
  return ano * 10000 + mes * 100 + dia;
}

int32_t TDistribuicaoSat::dataNumero(std::string_view texto) {
  std::string semTracos(texto);
  // With the hyphens gone the first eight characters are the date: "2024-03-05T10:00" gives
  // 20240305. "05/03/2024" leaves "05/03/20", which is no number, and gives 0.
  std::erase(semTracos, '-');
  const auto numero = plat::toInt(semTracos.substr(0, 8));
  return numero ? *numero : 0;
}

// ---- Closing table -----------------------------------------------------------------

bool TDistribuicaoSat::existeFechamento(int32_t data) const {
  char nome[32];
  // The day plays no part and the year keeps two digits: 20240305 gives month 3 and year 24, so
  // DIST0324.QD.
  std::snprintf(nome, sizeof nome, "DIST%02d%02d.QD", data / 100 % 100, data / 10000 % 100);
  return plat::fileExists(plat::resolveFileName(diretorioEmpresa + nome));
}

// Opens the table of the date's month, creating the data source only when the month changes, and
// leaves it on the first row. The caller must have a FechamentoAoSair in place, because nothing
// here closes the table again.
void TDistribuicaoSat::abrirFechamento(int32_t data) {
  const int mes = data / 100 % 100;
  const int ano = data / 10000;
  if (!DSDistribuicao || mes != mesAnterior || ano != anoAnterior) {
    // The old source goes before the new one is set up, since both work on the same table
    // definition in DMFecha.
    DSDistribuicao.reset();
    auto ds = std::make_unique<QWDataSource>("DSDistribuicao");
    ds->SetTabela(&DMFecha.TBDistribuicaoSat);
    ds->SetDiretorioTipo(tdsSecundario);
    ds->SetMesNomeArq(mes);
    ds->SetAnoNomeArq(ano);
    ds->SetTag(1000);
    // Stored as the service gave them, as every server program writes.
    ds->SetValidarCampos(false);
    DSDistribuicao = std::move(ds);
  }
  DSDistribuicao->SetSemVerificarDatas(true);
  DSDistribuicao->Open(false);
  // Closing the files turns the flag off: it is set again for every open.
  DSDistribuicao->SetSemVerificarDatas(true);
  DSDistribuicao->First();
  // Remembered for the next call, and also read by processarEvento when it looks for the NSU of a
  // document to download again.
  mesAnterior = mes;
  anoAnterior = ano;
}

void TDistribuicaoSat::registrarEventoFechamento(const std::string& chave, plat::xml::Node evento, int32_t tpEvento,
                                                 int32_t NSU) {
  if (tpEvento == cancelamento) return;
  inserirLinhaEvento(chave, evento, tpEvento, NSU, "NFe");
}

void TDistribuicaoSat::inserirLinhaEvento(const std::string& chave, plat::xml::Node evento, int32_t tpEvento,
                                          int32_t NSU, const std::string& modelo) {
  const int32_t data = dataDoEvento(evento);
  // Without a date there is no month and so no table to choose; the event is passed by without a
  // row.
  if (data == 0) return;
  const FechamentoAoSair fechar{DSDistribuicao};
  abrirFechamento(data);
  DSDistribuicao->Insert();
  DSDistribuicao->SV("Tipo", "X");
  DSDistribuicao->SV("Modelo", modelo);
  // The document's key goes into Nome, not Chave, so a later search by Chave finds the document's
  // row and not this event.
  DSDistribuicao->SV("Nome", chave);
  DSDistribuicao->SV("NSU", NSU);
  DSDistribuicao->SV("DataEmissao", DataStr(data));
  DSDistribuicao->SV("TipoEvento", tpEvento);
  DSDistribuicao->Post();
}

void TDistribuicaoSat::marcarCanceladaFechamento(const std::string& chave, plat::xml::Node evento) {
  const int32_t data = dataDoEvento(evento);
  if (data == 0) return;
  // Below, the comma operator opens the table only once its file is known to exist. A missing
  // table and a missing row then share the same fallback.
  const FechamentoAoSair fechar{DSDistribuicao};
  // A month without its table has no row to mark, and looking would leave
  // empty tables behind.
  if (!existeFechamento(data) || (abrirFechamento(data), !DSDistribuicao->BuscaKeyBD("Chave", chave, true, false))) {
    if (DSDistribuicao) DSDistribuicao->Close();
    // A cancellation of the 1st may concern a document of the last days of
    // the month before.
    if (data % 100 != 1) return;
    const int32_t anterior = CalculaDatas(data, 1, 7);
    if (!existeFechamento(anterior)) return;
    // This also makes the earlier month the remembered one, so the search processarEvento may do
    // next looks in the table where the document was found.
    abrirFechamento(anterior);
    if (!DSDistribuicao->BuscaKeyBD("Chave", chave, true, false)) return;
  }
  // The row stays in the table with its key and NSU, so the document can still be found; only its
  // status and value change.
  DSDistribuicao->Edit();
  DSDistribuicao->SV("Status", "Cancelada");
  DSDistribuicao->SV("Valor", 0.0);
  DSDistribuicao->Post();
}
