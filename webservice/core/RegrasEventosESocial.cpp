// The rules between eSocial events of one company: terminations paired with
// the event before them, S-1210 payments held until the S-1200 of the same
// origin succeeded, and the termination receipts an old-layout S-1210 must
// carry.
//
// Receipts of terminations: each listed termination found with Sucesso and a
// receipt gives, for every "<ideDmDev>X</ideDmDev>" of its own event file,
// that identifier line and the line "<nrRecArq>" + its receipt +
// "</nrRecArq>". The lines of the S-1210 are compared without their leading
// and trailing blanks and tabs. The event file is handled as bytes, never
// transcoded: the payroll program signed nothing yet, but it reads the file
// back as it wrote it.

#include <sys/stat.h>

#include <fstream>
#include <system_error>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TTarefaESocialController.h"

namespace fs = std::filesystem;

namespace {

// Slots of the Codigos2299 field. inserirRecibosRCT reads them from 0 up to the first zero and
// sets every slot to zero once the receipts are in the file.
constexpr int kCodigos2299 = 50;

bool ehEvento(QWDataSource& ds, const char* codigo) {
  return ds.GV("Evento").inteiro() == getIndiceEventoEsocial(codigo);
}

// The lines of a file's bytes, without their CR LF, LF or CR.
std::vector<std::string> linhasDe(const std::string& bytes) {
  std::vector<std::string> linhas;
  std::string linha;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      linhas.push_back(linha);
      linha.clear();
      // A CR LF pair is one break, so its LF is skipped here; otherwise each Windows line would be
      // followed by an empty one. Empty lines of the file itself are kept.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      linha += c;
    }
  }
  if (!linha.empty()) linhas.push_back(linha);
  return linhas;
}

std::string aparado(const std::string& linha) {
  const auto inicio = linha.find_first_not_of(" \t");
  if (inicio == std::string::npos) return {};
  const auto fim = linha.find_last_not_of(" \t");
  return linha.substr(inicio, fim - inicio + 1);
}

// Errors end in `ec` and are not raised; a file that stays unwritable shows up when gravarNoLugar
// fails on it. Granting adds the owner's bit only, while removing takes the bit from owner, group
// and others.
void mudarEscrita(const fs::path& arquivo, bool permitir) {
  std::error_code ec;
  if (permitir) {
    fs::permissions(arquivo, fs::perms::owner_write, fs::perm_options::add, ec);
  } else {
    fs::permissions(arquivo, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  }
}

// Rewritten in place, as the desktop program's file: same inode, same name.
void gravarNoLugar(const fs::path& arquivo, const std::string& bytes) {
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  saida.close();
  // Tested after close, so that a failure while the last buffered bytes are flushed is reported
  // too.
  if (!saida) throw plat::Exception("Não foi possível gravar o arquivo " + arquivo.string() + ".");
}

}  // namespace

bool TTarefaESocialController::aceitaPar2299(QWDataSource& ds) { return listaEventos2299.contains(ds.GT("CodReg")); }

// Needs the records of one origin side by side in DSLog's current order: a termination is listed
// when the record just before it, whatever its event, has the same first 16 characters of
// IDUnicoOrigem. With the keys K1, K1 (S-2299), K2 (S-2299) only the second record is listed.
bool TTarefaESocialController::selecionarPares2299() {
  listaEventos2299.clear();
  std::string anterior;
  const int64_t total = DSLog->CountReg();
  DSLog->First();
  for (int64_t i = 0; i < total; ++i) {
    const std::string chave = plat::utf8::substr(DSLog->GT("IDUnicoOrigem"), 0, 16);
    if (ehEvento(*DSLog, "S-2299") && chave == anterior) listaEventos2299.insert(DSLog->GT("CodReg"));
    anterior = chave;
    DSLog->Next();
  }
  if (listaEventos2299.empty()) return false;
  // The list must be complete before the filter goes in, because aceitaPar2299 answers from it.
  // With no pair at all the method has already returned false and DSLog stays unfiltered.
  instalarFiltro(&TTarefaESocialController::aceitaPar2299);
  return DSLog->CountReg() > 0;
}

// Starts the hold on payments: the origin of each S-1200 in DSLog is listed here,
// marcar1200ComSucesso takes it out when that event succeeds, and liberado1210 asks whether it is
// still there. The cursor ends on the first record.
void TTarefaESocialController::carregarChaves1200() {
  listaChaves1200.clear();
  const int64_t total = DSLog->CountReg();
  DSLog->First();
  for (int64_t i = 0; i < total; ++i) {
    if (ehEvento(*DSLog, "S-1200")) listaChaves1200.insert(DSLog->GT("IDUnicoOrigem"));
    DSLog->Next();
  }
  DSLog->First();
}

void TTarefaESocialController::marcar1200ComSucesso(const std::string& chave) { listaChaves1200.erase(chave); }

bool TTarefaESocialController::liberado1210() {
  if (!ehEvento(*DSLog, "S-1210")) return true;
  // An S-1210 whose origin had no S-1200 in DSLog was never listed, so it is free from the start.
  return !listaChaves1200.contains(DSLog->GT("IDUnicoOrigem"));
}

// Reads the event file of the record DSLogAuxiliar stands on, so the caller must have positioned
// it. Both lists grow together: the identifier at index j belongs to the receipt at index j. An
// unreadable file adds nothing.
void TTarefaESocialController::lerRecibosDoDesligamento(const std::string& recibo) {
  const auto bytes = plat::readFileBytes(apoio_ws::local(arquivoXmlAtual(*DSLogAuxiliar)));
  if (!bytes) return;
  const std::string abre = "<ideDmDev>";
  const std::string fecha = "</ideDmDev>";
  for (auto p = bytes->find(abre); p != std::string::npos; p = bytes->find(abre, p + 1)) {
    const auto f = bytes->find(fecha, p);
    if (f == std::string::npos) break;
    listaIdes2299.push_back(bytes->substr(p, f + fecha.size() - p));
    listaRecibos2299.push_back("<nrRecArq>" + recibo + "</nrRecArq>");
  }
}

// True means the event may go on, either because it needs no receipts or because its file was
// rewritten; false means the record was refused and marked with the reason. A file that cannot be
// read or written throws.
bool TTarefaESocialController::inserirRecibosRCT() {
  if (!ehEvento(*DSLog, "S-1210")) return true;
  const std::string arquivo = arquivoXmlAtual(*DSLog);
  const fs::path local = apoio_ws::local(arquivo);
  const auto bytes = plat::readFileBytes(local);
  if (!bytes) throw plat::Exception("Não foi possível abrir o arquivo " + arquivo + ".");
  if (bytes->find("v_S_01_00_00") != std::string::npos) return true;

  std::vector<uint32_t> codigos;
  for (int i = 0; i < kCodigos2299; ++i) {
    const auto codigo = static_cast<uint32_t>(DSLog->GV("Codigos2299", i).inteiro());
    if (codigo == 0) break;
    codigos.push_back(codigo);
  }
  if (codigos.empty()) return true;

  listaIdes2299.clear();
  listaRecibos2299.clear();
  MensagemErroRCT.clear();
  {
    // Declared before Open, so the auxiliary cursor is closed on every way out of this block, an
    // exception included.
    struct Fechar {
      QWDataSource& ds;
      ~Fechar() { ds.Close(); }
    } fechar{*DSLogAuxiliar};
    DSLogAuxiliar->Open(false);
    bool encontrou = false;
    for (const uint32_t codigo : codigos) {
      if (!DSLogAuxiliar->BuscaKeyBD("CodReg", std::to_string(codigo), true, true)) continue;
      encontrou = true;
      const std::string recibo = DSLogAuxiliar->GT("Recibo");
      // 3 is the status processarEvento writes for an accepted event. One termination that fails
      // here refuses the whole S-1210, since a later good one does not clear the message; with
      // several failures the last message stays.
      if (DSLogAuxiliar->GV("Status").inteiro() != 3) {
        MensagemErroRCT = "O evento que possui o recibo de entrega ainda não foi entregue.";
      } else if (recibo.empty()) {
        MensagemErroRCT = "Não foi encontrado número do recibo no evento 2299/2399.";
      } else {
        lerRecibosDoDesligamento(recibo);
      }
    }
    if (!encontrou) MensagemErroRCT = "Não foi encontrado nenhum recibo para o evento 2299/2399.";
  }

  // The refusal comes before the S-1210 file is touched: only the record changes.
  if (!MensagemErroRCT.empty()) {
    apoio_ws::erro(MensagemErroRCT, getDescricao());
    DSLog->Edit();
    DSLog->SV("Status", 2);
    DSLog->SV("StatusIDX", 2);
    DSLog->SV("Resposta", MensagemErroRCT);
    DSLog->Post();
    listaIdes2299.clear();
    listaRecibos2299.clear();
    return false;
  }

  std::vector<std::string> linhas = linhasDe(*bytes);
  std::string identificador;
  bool emPagamento = false;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const std::string linha = aparado(linhas[i]);
    // The whole trimmed line is kept and later compared for equality with the listed element, so
    // it matches only when <ideDmDev> stands alone on its line.
    if (linha.find("<ideDmDev>") != std::string::npos) identificador = linha;
    // Only payment types 2 and 3 take a receipt. The flag holds until </infoPgto>, so the type
    // must come before <vrLiq> within the payment.
    if (linha == "<tpPgto>2</tpPgto>" || linha == "<tpPgto>3</tpPgto>") emPagamento = true;
    if (linha == "</infoPgto>") emPagamento = false;
    if (emPagamento && linha.find("<vrLiq>") != std::string::npos && !identificador.empty()) {
      std::size_t achado = listaIdes2299.size();
      for (std::size_t j = 0; j < listaIdes2299.size(); ++j)
        if (aparado(listaIdes2299[j]) == identificador) {
          achado = j;
          break;
        }
      if (achado < listaIdes2299.size()) {
        // The receipt goes right below <vrLiq>: with that tag at index 12 it lands at 13. The loop
        // visits it next, but it matches none of the tests. Clearing the identifier keeps a second
        // <vrLiq> from getting the same receipt before another <ideDmDev> is read.
        linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(i) + 1, listaRecibos2299[achado]);
        identificador.clear();
      } else {
        MensagemErroRCT = "Não foi encontrado Identificador do recibo no evento 2299/2399.";
      }
    }
  }

  std::string texto;
  for (const auto& l : linhas) texto += l + "\r\n";
  mudarEscrita(local, true);
  gravarNoLugar(local, texto);
  listaIdes2299.clear();
  listaRecibos2299.clear();

  DSLog->Edit();
  // With the codes at zero a later call finds none and returns early, so the receipts are not
  // inserted twice.
  for (int i = 0; i < kCodigos2299; ++i) DSLog->SV("Codigos2299", i, 0);
  // Rewriting changed the file's time, so the one recorded in IdadeXML is put back. The size did
  // change with the new lines and is therefore stored anew below.
  if (!plat::setFileDosDateTime(local.string(), static_cast<uint32_t>(DSLog->GV("IdadeXML").inteiro())))
    apoio_ws::erro("Não foi possível atualizar 'Data/Hora' do arquivo " + arquivo, getDescricao());
  mudarEscrita(local, false);
  DSLog->SV("TamanhoXML", static_cast<int64_t>(texto.size()));
  DSLog->Post();
  return true;
}
