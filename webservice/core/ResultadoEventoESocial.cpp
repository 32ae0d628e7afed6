// The outcome of each event of a processed eSocial batch, written into the
// event's record of the desktop event log ESOCLOG.

#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoESocial.h"
#include "webservice/core/TRetornoEvento.h"
#include "webservice/core/TTarefaESocialController.h"

namespace {

constexpr const char* kTitulo = "Retorno eSocial";

// The 50-byte fields keep 49 characters and their terminator.
std::string ate49(const std::string& texto) { return plat::utf8::substr(texto, 0, 49); }

// Both fields take the same value; change them together.
void gravarStatus(QWDataSource& ds, int status) {
  ds.SV("Status", status);
  ds.SV("StatusIDX", status);
}

// Empties the shared event object on every way out of processarEvento, so that no data of this
// event reaches the next one.
struct LimpaAoSair {
  TRetornoEvento& evento;
  ~LimpaAoSair() { evento.limpar(); }
};

std::string semMarcas(std::string texto) {
  // Each mark is removed as often as it occurs: "K1(Exclusão)(Excluído)" becomes "K1".
  for (const std::string marca : {"(Exclusão)", "(Excluído)"})
    for (auto p = texto.find(marca); p != std::string::npos; p = texto.find(marca)) texto.erase(p, marca.size());
  return texto;
}

}  // namespace

// registrarErroNoLog calls this itself, so a caller that reports through it must not count the
// same error again.
void TRetornoESocial::contarErroNoLote() {
  ++TotalErrosNoLote;
  // A batch with errors answers the last error's result; an event accepted
  // by eSocial but missing from the log or failing its comparison is one
  // too, not a batch never sent.
  UltimoStatusErroDoEvento = trwsErroNosDados;
}

// Brings one returned event into its log record, found by IDEvento. ConfereFechamentos and
// eSocial's own answer together choose the path: accepted, accepted with differences, or failed.
// Without a log or an event ID nothing happens.
void TRetornoESocial::processarEvento() {
  if (DSLog == nullptr || EventoAtual->getID().empty()) return;
  LimpaAoSair limpar{*EventoAtual};
  const std::string id = EventoAtual->getID();
  if (!DSLog->BuscaKeyBD("IDEvento", id, true, true)) {
    // Code 0 makes registrarErroNoLog insert a new record, as there is none to write to.
    registrarErroNoLog("Evento não encontrado no Log: " + id, 0);
    return;
  }
  // Handled by an earlier answer already.
  if (DSLog->GT("Recibo") != "Aguardando") return;
  DSLog->Edit();
  const int r = ConfereFechamentos();
  const int evento = DSLog->GV("Evento").inteiro();
  const std::string codigo = retornarNomeDoEvento(evento);
  const auto eh = [evento](const char* c) { return evento == getIndiceEventoEsocial(c); };
  const bool sucesso = EventoAtual->isSucesso(true, false);

  // A result of 1 takes the error path even when eSocial accepted the event; 2 stays on this path
  // and is reported as a difference.
  if (r != 1 && sucesso) {
    std::string mensagem = "Lote processado com sucesso.";
    DSLog->SV("ProximoEnvio", 0.0);
    DSLog->SV("Protocolo", ate49(EventoAtual->getProtocolo()));
    DSLog->SV("Recibo", ate49(EventoAtual->getRecibo()));
    DSLog->SV("HoraRecibo", fRelogio.now());
    gravarStatus(*DSLog, 3);
    // This event stops here: no comparison message, no panel update and no change to an excluded
    // record.
    if (eh("1295")) {
      DSLog->SV("Resposta", mensagem);
      DSLog->Post();
      return;
    }
    if (eh("1200")) {
      // Releases the S-1210 of the same origin, which liberado1210 was holding. It stands before
      // the test for differences, so an S-1200 accepted with differences releases its payment too.
      // Under another kind of task the cast gives null and nothing is done.
      if (auto* tarefa = dynamic_cast<TTarefaESocialController*>(fTarefa))
        tarefa->marcar1200ComSucesso(DSLog->GT("IDUnicoOrigem"));
    }
    if (r == 2) {
      mensagem = "Evento " + codigo + " processado com diferença(s).";
      DSLog->SV("Resposta", mensagem);
      // For these five events a difference is only a warning: the record keeps status 3 and is
      // flagged in Fechamento12001210. For the others the status just set to 3 is overwritten with
      // 2 and the difference is reported as an error.
      if (eh("1200") || eh("1210") || eh("1299") || eh("2299") || eh("2399")) {
        DSLog->SV("Fechamento12001210", 1);
        copiarBuscaLog();
        const bool painel = atualizarFechamentoControle(trwsSucesso);
        DSLog->Post();
        if (painel) apoio_ws::depurar("Atualizado painel e log.");
        apoio_ws::avisar(mensagem);
      } else {
        gravarStatus(*DSLog, 2);
        copiarBuscaLog();
        DSLog->Post();
        apoio_ws::erro(mensagem, kTitulo);
        atualizarFechamentoControle(trwsErroNosDados);
      }
      return;
    }
    mensagem = "Evento " + codigo + " processado com sucesso.";
    EventoAtual->ajustarAdvertencia(evento);
    // The code is read after ajustarAdvertencia has run, so a change made there counts. With 202
    // the warnings replace the plain success message.
    if (EventoAtual->getCodigoResposta() == 202)
      mensagem = "Evento " + codigo + " processado com advertências.\r\n" + EventoAtual->getTextoRetorno();
    DSLog->SV("Resposta", mensagem);
    copiarBuscaLog();
    const bool painel = atualizarFechamentoControle(trwsSucesso);
    salvarRetornoDoEnvio(mensagem, trwsSucesso, false);
    if (painel) apoio_ws::depurar("Atualizado painel e log");
    atualizarEventoExcluido(true);
    return;
  }

  std::string mensagem = "Evento " + codigo + " processado com erros.";
  // Both reasons can apply, and the message then carries the closing error followed by eSocial's
  // text.
  if (r == 1) mensagem += mensagemDeErroDeFechamento;
  if (!sucesso) {
    DSLog->SV("Fechamento12001210", 1);
    mensagem += EventoAtual->getTextoRetorno();
  }
  contarErroNoLote();
  DSLog->SV("ProximoEnvio", 0.0);
  copiarBuscaLog();
  const TipoRetornoWS s = salvarRetornoDoEnvio(mensagem, trwsErroNosDados, true);
  // The batch is to be repeated or sent again, so the panel and the excluded record are left alone
  // and the answer is passed on through StatusDoProcessamento.
  if (s == trwsRepetir || s == trwsReenviar) {
    StatusDoProcessamento = s;
    return;
  }
  if (VistaESOCLOG(buscaLogCopia).ler(ESOCLOG::OpcaoOrigem) != "INI") atualizarFechamentoControle(trwsErroNosDados);
  atualizarEventoExcluido(false);
}

// Writes the message to the record with this code, or to a new "ERRO" record when the code is
// below 1 or not found. Only a new record gets an XML file made for it.
void TRetornoESocial::registrarErroNoLog(const std::string& Mensagem, int CodReg) {
  contarErroNoLote();
  apoio_ws::erro(Mensagem, kTitulo);
  QWDataSource& ds = *DSLogAuxiliar;
  FecharAoSair fechar{ds};
  ds.Open(false);
  const bool novo = CodReg < 1 || !ds.BuscaKeyBD("CodReg", std::to_string(CodReg), true, true);
  if (novo) {
    ds.Insert();
    ds.SV("IDUnicoOrigem", std::string("ERRO"));
    ds.SV("OpcaoOrigem", std::string("ERRO"));
    ds.SV("IDEvento", EventoAtual->getID());
    ds.SV("Evento", getIndiceEventoEsocial("ERRO"));
  } else {
    ds.Edit();
  }
  ds.SV("Resposta", Mensagem);
  ds.SV("Empresa", static_cast<int>(VARIAVEISGLOBAIS::CodigoEmpresa));
  gravarStatus(ds, 2);
  ds.Post();
  // An existing record keeps its own XML file: for an exclusion that is
  // the signed event eSocial has just accepted.
  if (!novo) return;
  // The file's name is derived from the record, so its bytes are copied after the Post has stored
  // it.
  std::vector<unsigned char> registro(ds.BufferRegistro().begin(), ds.BufferRegistro().end());
  const auto arquivo = apoio_ws::local(getArquivoXmlEsocial(VistaESOCLOG(registro)));
  plat::writeFileAtomic(arquivo, plat::cp1252::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Erro>" +
                                                        Mensagem + "</Erro>\r\n"));
  std::error_code erro;
  const auto tamanho = std::filesystem::file_size(arquivo, erro);
  if (erro) return;
  // A second edit is needed because size and time are known only once the file exists. If the size
  // cannot be read, the record stays as first posted.
  ds.Edit();
  ds.SV("TamanhoXML", static_cast<int64_t>(tamanho));
  ds.SV("IdadeXML", static_cast<int64_t>(plat::fileDosDateTime(arquivo.string())));
  ds.Post();
}

// Works from buscaLogCopia, the copy of the event just handled, and does nothing unless its
// Operacao is 2 and it names an origin record. On success that record is marked as excluded with
// status 5; on failure its marks are removed and its status stays.
void TRetornoESocial::atualizarEventoExcluido(bool sucesso) {
  const VistaESOCLOG copia(buscaLogCopia);
  const uint32_t origem = copia.ler(ESOCLOG::CodRegOrigem);
  if (copia.ler(ESOCLOG::Operacao) != 2 || origem == 0) return;
  QWDataSource& ds = *DSLogAuxiliar;
  {
    // The inner block closes DSLogAuxiliar before registrarErroNoLog below opens the same source
    // again.
    FecharAoSair fechar{ds};
    ds.Open(false);
    if (ds.BuscaKeyBD("CodReg", std::to_string(origem), true, true)) {
      ds.Edit();
      std::string t = semMarcas(copia.ler(ESOCLOG::IDUnicoOrigem));
      if (sucesso) {
        // An origin of 36 characters becomes 46 with the mark, within the 50 kept below.
        t = plat::utf8::substr(t, 0, 49) + "(Excluído)";
        gravarStatus(ds, 5);
      }
      ds.SV("IDUnicoOrigem", plat::utf8::substr(t, 0, 50));
      ds.SV("Observacoes", std::string());
      ds.Post();
      return;
    }
  }
  // The exclusion event's own code is passed, so the message lands on its record when that is
  // found.
  registrarErroNoLog("Registro excluído do e-social não foi encontrado. Código: " + std::to_string(origem) + ".",
                     static_cast<int>(copia.ler(ESOCLOG::CodReg)));
}
