// The online cleanup of the restricted-production base of EFD-Reinf
// (TTarefaReinfController): the fiscal-books program leaves the inscriptions
// whose test data are to be wiped in the work group's cleanup list; each goes
// as an R-1000 inclusion of tax classification "00".

#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Utf8.h"
#include "server/tasks/government/CanalWS.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/EnderecosWebService.h"
#include "webservice/core/TLoteReinfRest.h"
#include "webservice/core/TTarefaReinfController.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr int kR1000 = 1;
constexpr int kAmbienteRestrito = 2;

std::string comZeros(int valor, std::size_t largura) {
  std::string texto = std::to_string(valor);
  return texto.size() < largura ? std::string(largura - texto.size(), '0') + texto : texto;
}

std::string elemento(const std::string& nome, const std::string& valor) {
  return "<" + nome + ">" + valor + "</" + nome + ">";
}

}  // namespace

std::string TTarefaReinfController::retornarTipoInscricao(const std::string& inscricao) {
  const std::size_t n = plat::utf8::length(inscricao);
  if (n == 14) return "1";
  if (n == 11) return "2";
  return "0";
}

std::string TTarefaReinfController::gerarIdEventoLimpeza(const std::string& inscricao) {
  std::string numero = plat::utf8::length(inscricao) == 14 ? inscricao.substr(0, 8) : inscricao;
  while (plat::utf8::length(numero) < 14) numero += '0';
  const plat::DateTimeParts agora = plat::decode(getRelogio().now());
  return "ID" + retornarTipoInscricao(inscricao) + numero + comZeros(agora.year, 4) + comZeros(agora.month, 2) +
         comZeros(agora.day, 2) + comZeros(agora.hour, 2) + comZeros(agora.minute, 2) + comZeros(agora.second, 2) +
         comZeros(1, 5);
}

std::string TTarefaReinfController::montarXmlLimpezaOnline(const std::string& inscricao) {
  const std::string raiz = EnderecosWebService::ler(fPastaPrograma).RaizReinf;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Reinf xmlns=\"" +
         raiz + "/schemas/evtInfoContribuinte/v" + getVersaoLayoutReinf(kAmbienteRestrito) + "\"><evtInfoContri id=\"" +
         gerarIdEventoLimpeza(inscricao) + "\">" + "<ideEvento>" + elemento("tpAmb", "2") + elemento("procEmi", "1") +
         elemento("verProc", "RemoverContribuinte") + "</ideEvento><ideContri>" +
         elemento("tpInsc", retornarTipoInscricao(inscricao)) + elemento("nrInsc", retornarRaizInscricao(inscricao)) +
         "</ideContri><infoContri><inclusao><idePeriodo>" + elemento("iniValid", "2017-02") +
         "</idePeriodo><infoCadastro>" + elemento("classTrib", "00") + elemento("indEscrituracao", "1") +
         elemento("indDesoneracao", "1") + elemento("indAcordoIsenMulta", "0") + elemento("indSitPJ", "1") +
         "<contato>" + elemento("nmCtt", "RESPONSAVEL") + elemento("cpfCtt", "99999999999") +
         elemento("foneCel", "99999999999") +
         "</contato></infoCadastro></inclusao></infoContri></evtInfoContri></Reinf>";
}

void TTarefaReinfController::executarLimpezaOnline(const std::string& arquivo) {
  const fs::path lista = apoio_ws::local(arquivo);
  std::error_code ec;
  if (!fs::is_regular_file(lista, ec)) return;

  TListaTextoWS inscricoes;
  auto lote = criarLote();
  lote->setTarefa(this);
  lote->setDSLog(nullptr);
  // The cleanup exists only in restricted production, whatever the
  // company's own environment.
  lote->setAmbienteDeTeste(true);
  lote->setInscricoes();

  inscricoes.loadFromFile(lista);
  // Asked once: a failure below does not bring the list back.
  fs::remove(lista);
  fs::create_directories(fPastaPrograma / "Reinf");
  apoio_ws::avisar("Executando limpeza online da Reinf");

  for (const std::string& linha : inscricoes.linhas()) {
    pump();
    lote->setInscricaoAssinante(linha);
    lote->setInscricaoContribuinte(linha);
    lote->iniciar(0, "");
    // An event that cannot be signed ends the cleanup; the rest of the list
    // is dropped with the file.
    if (!lote->inserirXML(montarXmlLimpezaOnline(linha), kR1000, true)) return;
    const TipoRetornoWS v = lote->enviar(0, true);
    if (v == trwsSucesso || v == trwsEnviado) {
      esperar(milliseconds(2000));
      apoio_ws::avisar("Limpeza executada com sucesso.");
    } else {
      apoio_ws::erro("Erro enviando limpeza Online: " + lote->getErros(), getDescricao());
    }
  }
  apoio_ws::avisar("Aguardando 2 segundos.");
  esperar(milliseconds(2000));
}
