/*
 * Builds the Windows-form paths of an event log record's XML and return files, and holds the
 * control files that keep two programs off one company's log. A path is the calling thread's base
 * folder, the environment folder, the event's code and the padded record code, taken from the
 * record view. The control part keeps two process-wide handles: a take opens the file denying
 * others, then writes or reads its stamp, and the matching release stamps it if asked and closes
 * it. The open handle is the lock, and nothing here guards the handles between threads.
 */
#include "server/webservice/PastasEsocialReinf.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Strings.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/webservice/EventosESocialReinf.h"

namespace {

constexpr std::string_view kMarcaReinf = "*REINF*";
constexpr std::size_t kTamanhoMaximoCarimbo = 29;

// The record code in decimal, zeros on the left to fifteen digits.
std::string codigo15(uint32_t codigo) {
  // The largest uint32_t, 4294967295, has ten digits, so the number fits the buffer and the
  // unsigned subtraction below cannot wrap. Code 123 gives twelve zeros and then 123.
  std::array<char, 16> digitos{};
  auto fim = std::to_chars(digitos.data(), digitos.data() + digitos.size(), codigo).ptr;
  std::string texto(digitos.data(), fim);
  return std::string(15 - texto.size(), '0') + texto;
}

std::string comBarra(std::string pasta) {
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta;
}

// Every file access here goes through this step; the Windows form itself is only joined and
// returned to callers.
std::string caminhoLocal(const std::string& caminhoWindows) {
  return plat::resolveFileName(plat::PathMapper::global().toLocal(caminhoWindows).string());
}

void criarPasta(const std::string& pastaWindows) { plat::createDirectories(caminhoLocal(pastaWindows)); }

// Company 7, environment 1 and event 11 give the main folder followed by "7\ESOCIAL\S-1200\". No
// separator is put after the main folder, so DiretorioPrincipal has to end in a backslash. The
// event code is looked up here, so an index outside the table raises before a folder is created.
std::string pastaEventoEsocial(const VistaESOCLOG& registro) {
  return VARIAVEISGLOBAIS::DiretorioPrincipal + std::to_string(registro.ler(ESOCLOG::Empresa)) + "\\" +
         getPastaEsocial(registro.ler(ESOCLOG::Ambiente)) + getCodigoEventoEsocial(registro.ler(ESOCLOG::Evento)) +
         "\\";
}

// Only environment 2 counts as restricted, whereas eSocial singles out 1 as production. Event 3 in
// environment 2 gives "ReinfRestrita\R-2010\" below the company folder, which must already end in
// a backslash.
std::string pastaEventoReinf(const VistaLOGREINF& registro) {
  return VARIAVEISGLOBAIS::DiretorioSecundario + getPastaReinf(registro.ler(LOGREINF::Ambiente) == 2) +
         getCodigoEventoReinf(registro.ler(LOGREINF::Evento)) + "\\";
}

// The process's two exclusivity handles; empty when nothing is held.
std::unique_ptr<plat::File> controleEsocial;
// Independent of the first handle: holding one does not make the other pair's take return early.
std::unique_ptr<plat::File> controleReinf;

void escreverCarimbo(plat::File& arquivo, plat::Clock& relogio) {
  const std::string texto = plat::cp1252::fromUtf8(plat::dateTimeToStr(relogio.now()));
  arquivo.writeAt(texto.data(), texto.size(), 0);
}

std::string lerCarimbo(plat::File& arquivo) {
  // One byte more than is ever read, and zeroed, so strlen stops inside the buffer even when all
  // 29 bytes come back filled.
  std::array<char, kTamanhoMaximoCarimbo + 1> buffer{};
  const auto lidos = arquivo.readAt(buffer.data(), kTamanhoMaximoCarimbo, 0);
  // An empty file, such as one just created, and a failed read both come back as an empty stamp.
  if (lidos <= 0) return {};
  return plat::cp1252::toUtf8(std::string_view(buffer.data(), std::strlen(buffer.data())));
}

// In write mode `carimbo` is left as the caller set it, which is why both takes clear it first.
void carimbar(plat::File& arquivo, bool escrever, std::string& carimbo, plat::Clock& relogio) {
  if (escrever)
    escreverCarimbo(arquivo, relogio);
  else
    carimbo = lerCarimbo(arquivo);
}

// Creates the file when missing and opens it denying every other opener.
// A folder on a drive that is not mapped cannot exist here: refused like any
// missing folder.
bool abrirControle(std::unique_ptr<plat::File>& controle, const std::string& pasta, std::string_view nome) {
  std::string caminho;
  try {
    // Only the path translation is inside the try, so an exception from creating or opening the
    // file still reaches the caller.
    caminho = caminhoLocal(comBarra(pasta) + std::string(nome));
  } catch (const plat::Exception&) {
    return false;
  }
  // The result of this call is not looked at; the open below decides whether the file could be
  // taken.
  plat::createEmptyFile(caminho);
  auto arquivo = std::make_unique<plat::File>();
  if (arquivo->open(caminho, plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) != plat::OpenStatus::Ok)
    return false;
  // The shared handle is set only after the open succeeded, so a refused take leaves it empty and
  // a later call can try again.
  controle = std::move(arquivo);
  return true;
}

void liberar(std::unique_ptr<plat::File>& controle, bool escrever, plat::Clock& relogio) {
  if (!controle) return;
  // The stamp goes in while the file is still denied to others, so the next holder cannot read it
  // half written. The reset afterwards is what marks the pair as free.
  if (escrever) escreverCarimbo(*controle, relogio);
  controle->close();
  controle.reset();
}

}  // namespace

std::string getPastaEsocial(int ambiente) { return ambiente == 1 ? "ESOCIAL\\" : "ESOCIAL-PRE_FICTICIOS\\"; }

std::string getPastaReinf(bool restrita) { return restrita ? "ReinfRestrita\\" : "Reinf\\"; }

std::string getPastaEsocialEmpresa(const std::string& pastaBase, const std::string& empresa, int ambiente) {
  return getDiretorioEsocialEmpresa(pastaBase, empresa, ambiente);
}

// The folder is created before the path is returned, so the caller can write the file straight
// away. Record 123 ends in "eSocial000000000000123.XML".
std::string getArquivoXmlEsocial(const VistaESOCLOG& registro) {
  const std::string pasta = pastaEventoEsocial(registro);
  criarPasta(pasta);
  return pasta + "eSocial" + codigo15(registro.ler(ESOCLOG::CodReg)) + ".XML";
}

std::string getArquivoRetornoEsocial(const VistaESOCLOG& registro) {
  return pastaEventoEsocial(registro) + "Retorno" + codigo15(registro.ler(ESOCLOG::CodReg)) + ".XML";
}

std::string getArquivoXmlReinf(const VistaLOGREINF& registro) {
  const std::string pasta = pastaEventoReinf(registro);
  criarPasta(pasta);
  return pasta + "Reinf" + codigo15(registro.ler(LOGREINF::Codigo)) + ".XML";
}

std::string getArquivoRetornoReinf(const VistaLOGREINF& registro) {
  const std::string pasta = pastaEventoReinf(registro);
  criarPasta(pasta);
  return pasta + "Retorno" + codigo15(registro.ler(LOGREINF::Codigo)) + ".TXT";
}

bool bloquearDiretorioControle(const std::string& pasta, bool escreverCarimbo, std::string& carimbo,
                               plat::Clock& relogio) {
  carimbo.clear();
  // A second take is refused without touching the file already held or its stamp.
  if (controleEsocial) return false;
  std::string pastaControle = pasta;
  std::string_view nome = "ControleEsocial.qd";
  // "*REINF* C:\Emp" becomes the folder "C:\Emp" with the Reinf file name. The file still goes
  // into the eSocial handle, so it must be released with liberarDiretorioControle, and until then
  // an eSocial take in this process is refused.
  if (pasta.starts_with(kMarcaReinf)) {
    pastaControle = plat::trim(std::string_view(pasta).substr(kMarcaReinf.size()));
    nome = "ControleReinf.qd";
  }
  if (!abrirControle(controleEsocial, pastaControle, nome)) return false;
  carimbar(*controleEsocial, escreverCarimbo, carimbo, relogio);
  return true;
}

void liberarDiretorioControle(bool escreverCarimbo, plat::Clock& relogio) {
  liberar(controleEsocial, escreverCarimbo, relogio);
}

bool bloquearDiretorioControleReinf(const std::string& pasta, bool escreverCarimbo, std::string& carimbo,
                                    plat::Clock& relogio) {
  carimbo.clear();
  // The folder is used only when nothing is held. With the handle taken, the stamp goes to or
  // comes from the file already open, whatever folder is named, and one release ends the hold
  // however many takes came before.
  if (!controleReinf && !abrirControle(controleReinf, pasta, "ControleReinf.qd")) return false;
  carimbar(*controleReinf, escreverCarimbo, carimbo, relogio);
  return true;
}

void liberarDiretorioControleReinf(bool escreverCarimbo, plat::Clock& relogio) {
  liberar(controleReinf, escreverCarimbo, relogio);
}
