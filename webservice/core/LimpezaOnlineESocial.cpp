// The clean-up of the restricted-production base: the payroll program asks
// for it with "ExcluirDoeSocial.txt" in the work group's folder, one line
// per employer ("<employer>|<transmitter>"). Each employer gets an S-1000
// inclusion named as the removal instruction, sent alone to the restricted
// environment, and its processing result is read.
//
// The software house that operates the system (its CNPJ, name, contact,
// telephone and e-mails) comes from conf.ini [WEBSERVICE]; every key is
// empty by default.

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/EnderecosWebService.h"
#include "webservice/core/TLoteESocial.h"
#include "webservice/core/TTarefaESocialController.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct SoftwareHouse {
  std::string CNPJ, Nome, Contato, Telefone, Email, EmailContato;
};

// The values are returned by position, so their order must stay that of the fields of
// SoftwareHouse.
SoftwareHouse lerSoftwareHouse(const fs::path& pastaPrograma) {
  const plat::IniFile conf(pastaPrograma / "conf.ini");
  auto texto = [&conf](const char* chave) { return plat::trim(conf.readString("WEBSERVICE", chave, "")); };
  return {texto("SoftwareHouseCNPJ"),     texto("SoftwareHouseNome"),  texto("SoftwareHouseContato"),
          texto("SoftwareHouseTelefone"), texto("SoftwareHouseEmail"), texto("SoftwareHouseEmailContato")};
}

// Setting values inside elements.
std::string escapar(const std::string& texto) {
  std::string s;
  for (const char c : texto) {
    if (c == '&')
      s += "&amp;";
    else if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else
      s += c;
  }
  return s;
}

// Writes valor as it comes. The caller must pass configured values through escapar first, as
// montarXmlLimpezaOnline does.
std::string elemento(const std::string& nome, const std::string& valor) {
  return "<" + nome + ">" + valor + "</" + nome + ">";
}

// Pads with zeros on the left: 7 with width 2 gives "07". The buffer holds seven characters and
// the terminator, enough for the widths of 2, 4 and 5 used here.
std::string digitos(int n, int largura) {
  char b[8];
  std::snprintf(b, sizeof b, "%0*d", largura, n);
  return b;
}

}  // namespace

// Builds 36 characters: "ID", the type digit, 14 for the inscription, 14 for date and time, and 5
// for the sequence. The root is filled with zeros on the right, so "12345678" becomes
// "12345678000000". The sequence is fixed at 1, so two ids of one employer differ only by the
// clock's second.
std::string TTarefaESocialController::gerarIdEventoLimpeza(const std::string& inscricao) {
  std::string raiz = retornarRaizInscricao(inscricao);
  while (raiz.size() < 14) raiz += '0';
  const plat::DateTimeParts agora = plat::decode(getRelogio().now());
  return "ID" + std::string(inscricao.size() == 11 ? "2" : "1") + raiz + digitos(agora.year, 4) +
         digitos(agora.month, 2) + digitos(agora.day, 2) + digitos(agora.hour, 2) + digitos(agora.minute, 2) +
         digitos(agora.second, 2) + digitos(1, 5);
}

// tpAmb is fixed at 2, which has to agree with setAmbienteDeTeste(true) in executarLimpezaOnline.
// An inscription of 11 characters is sent as type 2 and any other length as type 1, the same rule
// as in the event's id.
std::string TTarefaESocialController::montarXmlLimpezaOnline(const std::string& inscricao) {
  const SoftwareHouse sh = lerSoftwareHouse(fPastaPrograma);
  const std::string raiz = EnderecosWebService::ler(fPastaPrograma).RaizESocial;
  // Escaped once here because the same telephone fills three elements: both contact numbers and
  // the software house's.
  const std::string telefone = escapar(sh.Telefone);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<eSocial xmlns=\"" +
         raiz + "/schema/evt/evtInfoEmpregador/v02_05_00\"><evtInfoEmpregador Id=\"" + gerarIdEventoLimpeza(inscricao) +
         "\">" + "<ideEvento>" + elemento("tpAmb", "2") + elemento("procEmi", "1") + elemento("verProc", "3137") +
         "</ideEvento><ideEmpregador>" + elemento("tpInsc", inscricao.size() == 11 ? "2" : "1") +
         elemento("nrInsc", escapar(retornarRaizInscricao(inscricao))) +
         "</ideEmpregador><infoEmpregador><inclusao><idePeriodo>" + elemento("iniValid", "2017-07") +
         "</idePeriodo><infoCadastro>" + elemento("nmRazao", "RemoverEmpregadorDaBaseDeDadosDaProducaoRestrita") +
         elemento("classTrib", "00") + elemento("natJurid", "2062") + elemento("indCoop", "0") +
         elemento("indConstr", "0") + elemento("indDesFolha", "0") + elemento("indOptRegEletron", "0") +
         elemento("indEntEd", "N") + elemento("indEtt", "N") + "<contato>" + elemento("nmCtt", "RESPONSAVEL") +
         elemento("cpfCtt", "11111111111") + elemento("foneFixo", telefone) + elemento("foneCel", telefone) +
         elemento("email", escapar(sh.EmailContato)) + "</contato><softwareHouse>" +
         elemento("cnpjSoftHouse", escapar(sh.CNPJ)) + elemento("nmRazao", escapar(sh.Nome)) +
         elemento("nmCont", escapar(sh.Contato)) + elemento("telefone", telefone) +
         elemento("email", escapar(sh.Email)) + "</softwareHouse><infoComplementares><situacaoPJ>" +
         elemento("indSitPJ", "0") +
         "</situacaoPJ></infoComplementares></infoCadastro></inclusao></infoEmpregador></evtInfoEmpregador>"
         "</eSocial>";
}

// Does nothing unless the request file exists. Otherwise one batch object serves the whole request
// and is started again for each line, so each employer is sent and queried before the next one
// begins.
void TTarefaESocialController::executarLimpezaOnline(const std::string& arquivo) {
  const fs::path local = apoio_ws::local(arquivo);
  std::error_code ec;
  if (!fs::is_regular_file(local, ec)) return;

  std::unique_ptr<TLoteESocial> lote = criarLote();
  lote->setTarefa(this);
  // The batch works without a log data source, as these events do not come from a log record.
  lote->setDSLog(nullptr);
  lote->setAmbienteDeTeste(true);

  // The request is consumed even when some lines fail.
  const auto bytes = plat::readFileBytes(local);
  fs::remove(local, ec);
  // The file is read as Windows-1252 and converted first, because the cut by utf8::substr below
  // needs UTF-8 text.
  const std::vector<std::string> linhas = plat::splitLines(plat::cp1252::toUtf8(bytes.value_or(std::string())));

  const fs::path pastaRespostas = fPastaPrograma / "eSocial";
  fs::create_directories(pastaRespostas, ec);
  apoio_ws::avisar("Executando limpeza online do eSocial");

  for (const std::string& linha : linhas) {
    // The text before the bar is the employer, and up to 15 characters after it are the
    // transmitter. Without a bar the whole line counts as the transmitter and the employer stays
    // empty.
    const auto barra = linha.find('|');
    const std::string empregador = barra == std::string::npos ? std::string() : linha.substr(0, barra);
    const std::string resto = barra == std::string::npos ? linha : linha.substr(barra + 1);
    const std::string transmissor = plat::utf8::substr(resto, 0, 15);

    lote->setInscricaoEmpregador(empregador);
    // Choosing the transmitter can fail for lack of a certificate. Only this line is then given
    // up, and the loop goes on to the next employer.
    if (!lote->setInscricaoTransmissor(transmissor)) {
      apoio_ws::erro("Erro selecionando Certificado : " + linha, getDescricao());
      continue;
    }
    // Starts a new batch for each employer, so the event inserted next is the only one added
    // before sending.
    lote->iniciar(1, "");
    // A refused event ends the whole request, without the final pause.
    if (!lote->inserirXML(montarXmlLimpezaOnline(empregador), 0, true)) return;
    if (lote->enviar(0, true) != trwsSucesso) {
      apoio_ws::erro("Erro enviando limpeza Online : " + lote->getErros(), getDescricao());
      continue;
    }
    // The result is asked for only once, so this pause gives the service time to process the
    // batch. Without it the query could come too early and be reported as not confirmed.
    getRelogio().sleep(3s);
    terminando();
    const TipoRetornoWS c =
        lote->consultarRetornoProcessamento(pastaRespostas.string() + "/", lote->getNumeroProtocolo(), true);
    if (c != trwsSucesso) {
      apoio_ws::avisar("Solicitação de limpeza Online NÃO foi confirmada.");
    } else {
      apoio_ws::avisar(lote->getErros());
    }
  }
  // Reached also when lines were skipped by continue; only the return after a refused event
  // bypasses it.
  apoio_ws::avisar("Aguardando 15 segundos.");
  getRelogio().sleep(15s);
  terminando();
}
