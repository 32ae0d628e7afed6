/*
 * Keeps the configuration of one archive operation and the pieces its copy and restore steps
 * share: exclusion filters, the archive's name, folder locking, progress and registry layouts.
 * Setters fill protected fields that the later steps read, so the system, origin and groups must
 * be set before names are built or folders locked. Locking works out its folder list from those
 * fields and hands each folder to the access control. Operations that depend on the host raise an
 * error naming the concrete class until a subclass overrides them.
 */
#include "server/tasks/maintenance/TQWBBase.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iterator>
#include <typeinfo>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "server/core/tarefas/TTarefaController.h"

namespace {

bool contem(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

// Adds the backslash only when it is missing; an empty folder becomes a lone backslash.
std::string comBarraFinal(std::string pasta) {
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta;
}

}  // namespace

// The progress object exists from the start, so the progress methods call it without a null check.
// The clock is only pointed to, never owned.
TQWBBase::TQWBBase()
    : progresso(std::make_unique<TProgressoSilencioso>()),
      controleAcesso(std::make_unique<TControleAcesso>()),
      fRelogio(&plat::Clock::system()) {}

TQWBBase::~TQWBBase() = default;

void TQWBBase::setSistema(const std::string& s) {
  sigla = plat::utf8::upper(s);
  arquivoCadastroEmpresas = "EMPRESAS.QD";
}

void TQWBBase::setVersaoSistema(const std::string& versao) { versaoSistema = plat::replaceAll(versao, ".", "_"); }

// The companies are emptied only here: a later setEmpresas is kept whatever the number of groups.
void TQWBBase::setGrupos(const std::vector<std::string>& grupos) {
  listaGrupos = grupos;
  if (listaGrupos.size() > 1) listaEmpresas.clear();
}

// A null argument brings back the silent progress, so the pointer is never left null.
void TQWBBase::setProgresso(std::unique_ptr<TProgressoQWB> novo) {
  progresso = novo ? std::move(novo) : std::make_unique<TProgressoSilencioso>();
}

void TQWBBase::setFiltros(const std::string& filtros) {
  const std::string texto = plat::replaceAll(plat::utf8::upper(filtros), "||", "|");
  // One filter per line, as a list given the text with "|" read as a line
  // break: an empty text gives no filter, a final "|" no empty one.
  listaFiltros = plat::splitLines(plat::replaceAll(texto, "|", "\r\n"));
  // The list is already stored when the checks run. "NOTA.X*" passes; "A.B.C" fails on its second
  // dot and "AB*C" on the text after its asterisk, while blanks after it are tolerated.
  for (const auto& filtro : listaFiltros) {
    const auto ponto = filtro.find('.');
    if (ponto != std::string::npos && filtro.find('.', ponto + 1) != std::string::npos)
      throw plat::Exception("Exceções podem conter apenas um '.'");
    const auto asterisco = filtro.find('*');
    if (asterisco == std::string::npos) continue;
    if (filtro.find('*', asterisco + 1) != std::string::npos)
      throw plat::Exception("Exceções podem conter apenas um '*'");
    if (!plat::trim(filtro.substr(asterisco + 1)).empty())
      throw plat::Exception("'*' deve ser sempre o último caractere da exceção'.");
  }
}

bool TQWBBase::excluirPorFiltro(const std::string& nome, const std::string& extensao,
                                const std::string& diretorio) const {
  if (extensao == ".XML") {
    // Folder names are compared in capitals: the desktop programs name the
    // folder in any case ("eSocial", "ESOCIAL").
    const std::string pasta = plat::utf8::upper(diretorio);
    // Decided before any filter is read, so even a ".XML" filter cannot drop these files.
    if ((manterXmlEsocial && contem(pasta, "ESOCIAL")) || (manterXmlReinf && contem(pasta, "REINF"))) return false;
  }
  // The base name stops at the first dot: "A.B.C" gives "A", and a name without a dot is taken
  // whole.
  const std::string base = nome.substr(0, nome.find('.'));
  for (std::string filtro : listaFiltros) {
    const bool prefixo = contem(filtro, "*");
    if (prefixo) filtro = plat::replaceAll(filtro, "*", "");
    // The filter's shape picks what it is compared with: a leading dot means the extension, a dot
    // elsewhere the full name, no dot the base name. So ".TMP" meets every file of that extension,
    // and "CLI*" meets "CLIENTES.QD" through "CLIENTES".
    const std::string& alvo = !filtro.empty() && filtro[0] == '.' ? extensao : contem(filtro, ".") ? nome : base;
    // With an asterisk only the beginning must match, otherwise the whole text. A lone "*" leaves
    // an empty prefix, which matches every file.
    if (prefixo ? alvo.compare(0, filtro.size(), filtro) == 0 : alvo == filtro) return true;
  }
  return false;
}

std::string TQWBBase::getNomeArquivoCopia() {
  if (!nomeArquivoCopia.empty()) return nomeArquivoCopia;
  std::string nome = comBarraFinal(diretorioDestino) + sigla;
  // The origin is joined as it stands, so it must already end with its backslash.
  if (contem(nome, "@")) nome = diretorioDoSistemaOrigem + sigla;
  if (nomeComposto) {
    nome += "_";
    if (!versaoSistema.empty()) nome += versaoSistema + "_";
    if (!versaoDados.empty()) nome += versaoDados + "_";
    const plat::DateTimeParts agora = plat::decode(fRelogio->now());
    auto n = [](int v) { return std::to_string(v); };
    // Numbers are not zero-padded. System "EFQW", version "8_1", no data version, on 5 March 2024
    // at 14:07:09 gives "EFQW_8_1_5.3.2024_14.7.9".
    nome += n(agora.day) + "." + n(agora.month) + "." + n(agora.year) + "_" + n(agora.hour) + "." + n(agora.minute) +
            "." + n(agora.second);
  }
  // Stored so that the time is read once; setters called afterwards no longer change the name.
  nomeArquivoCopia = nome + ".QWB";
  return nomeArquivoCopia;
}

std::string TQWBBase::nomeClasse() const {
  int estado = 0;
  // typeid on the object gives the derived class. The demangled text is allocated with malloc and
  // must be freed here; when demangling fails, the raw name is used.
  char* nome = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &estado);
  std::string texto = estado == 0 && nome ? nome : typeid(*this).name();
  std::free(nome);
  return texto;
}

bool TQWBBase::validarData(int32_t) {
  throw plat::Exception("Implemente o método validarData() na Classe:" + nomeClasse());
}

int32_t TQWBBase::diferencaEmDias(int32_t, int32_t) {
  throw plat::Exception("Implemente o método diferencaEmDias() na Classe:" + nomeClasse());
}

std::string TQWBBase::retornarArquivoTemporario() {
  throw plat::Exception("Implemente o método retornarArquivoTemporario() na Classe:" + nomeClasse());
}

void TQWBBase::mostrarMensagem(const std::string&) {
  throw plat::Exception("Implemente o método mostrarMensagem() na Classe:" + nomeClasse());
}

int32_t TQWBBase::mostrarMensagemBox(const std::string&, const std::string&, uint32_t) {
  throw plat::Exception("Implemente o método mostrarMensagemBox() na Classe:" + nomeClasse());
}

plat::File TQWBBase::abrirArquivoOrigem(const std::string&) { return plat::File(); }

bool TQWBBase::setDiretorioDoSistemaOrigem(const std::string& pasta) {
  const auto local = caminhoLocalDesktop(pasta);
  if (local.empty() || !plat::directoryExists(local.string())) throw plat::Exception("Diretório de Origem é inválido.");
  diretorioDoSistemaOrigem = pasta;
  return true;
}

// A copy concerns each listed group's folder under the origin, a restore only the receiving group
// folder.
std::vector<std::string> TQWBBase::diretoriosDaOperacao(bool copia) const {
  if (!copia) return {diretorioDestinoGrupo};
  std::vector<std::string> pastas;
  for (const auto& grupo : listaGrupos) pastas.push_back(diretorioDoSistemaOrigem + grupo + "\\");
  return pastas;
}

void TQWBBase::bloquearDiretorios(bool copia) {
  try {
    std::vector<std::string> mensagem{std::string("Diretório(s) em uso impossibilitando a ") +
                                      (copia ? "cópia." : "restauração.")};
    bool recusado = false;
    for (const auto& pasta : diretoriosDaOperacao(copia)) {
      // A busy folder does not end the loop, so the message can list all of them with their users.
      if (controleAcesso->obterAcessoExclusivo(pasta)) continue;
      recusado = true;
      mensagem.push_back("Diretório: '" + pasta + "'");
      std::string quem;
      for (const auto& linha : controleAcesso->listarUsuarios(pasta)) quem += linha + "\r\n";
      mensagem.push_back(quem);
    }
    if (recusado) {
      std::string texto;
      for (const auto& item : mensagem) texto += item + "\r\n";
      throw plat::Exception(texto);
    }
  } catch (const std::exception& e) {
    // The refusal raised above passes through here as well, so one path releases the folders for
    // every failure.
    liberarDiretorios(copia);
    throw plat::Exception(e.what());
  }
}

// The folders are worked out again rather than remembered, so the groups, the origin and the
// receiving folder must not change between locking and releasing.
void TQWBBase::liberarDiretorios(bool copia) {
  for (const auto& pasta : diretoriosDaOperacao(copia)) controleAcesso->liberarAcessoExclusivo(pasta);
}

void TQWBBase::carregarGrupos() { listaGrupos = qwb::lerGrupos(arquivoEntrada); }

void TQWBBase::carregarIdentificadores(bool somenteVerificar, std::vector<std::string>& codigos,
                                       std::vector<std::string>& cnpjs) {
  // Group -1 asks for checking only; otherwise the chosen group's identifiers are collected.
  qwb::lerIdentificadores(arquivoEntrada, cabecalho, somenteVerificar ? -1 : grupoSelecionado, codigos, cnpjs);
}

void TQWBBase::iniciarProgresso(const std::string& titulo, const std::string& texto, int64_t passos) {
  if (!silencioso) progresso->iniciar(titulo, texto, passos);
}

// Silent mode answers true without touching the progress object.
bool TQWBBase::avancarProgresso(int64_t passos) { return silencioso || progresso->avancar(passos); }

void TQWBBase::fecharProgresso(const std::string& texto) {
  if (!silencioso) progresso->fechar(texto);
}

bool TQWBBase::processoInterrompido() const { return !silencioso && progresso->interrompido(); }

namespace {

struct LinhaLayout {
  const char* sigla;
  TLayoutCadastro versao6;
  TLayoutCadastro versao8;
};

// Where each system's registry keeps the company's name and CNPJ; systems not
// listed share the last row.
constexpr LinhaLayout layouts[] = {
    {"ATQW", {4, 41, 167, 1003}, {4, 71, 241, 1938}}, {"DPQW", {4, 71, 398, 1814}, {4, 71, 507, 2432}},
    {"GEQW", {4, 71, 75, 1013}, {4, 71, 75, 2697}},   {"EFQW", {4, 71, 177, 2203}, {4, 71, 227, 3454}},
    {"", {4, 41, 152, 4000}, {4, 71, 237, 4650}},
};

// Expects the capitals setSistema stores. An unlisted system gets the last row: in version 8 its
// name is at 4 with 71 bytes, its CNPJ at 237 and its record is 4650 long.
const LinhaLayout& linhaDe(const std::string& sigla) {
  for (const auto& linha : layouts)
    if (sigla == linha.sigla) return linha;
  return layouts[std::size(layouts) - 1];
}

}  // namespace

// Needs setSistema first, since the row depends on the system, and calling that again puts the
// registry name back to "EMPRESAS.QD".
void TQWBBase::definirLayoutVersao6() {
  layoutCadastro = linhaDe(sigla).versao6;
  // The fiscal-books program named its registry differently before version 7.
  if (sigla == "EFQW") arquivoCadastroEmpresas = "EMPRESA.QD";
}

// Changes only the layout; the registry file name stays as it was.
void TQWBBase::definirLayoutVersao8() { layoutCadastro = linhaDe(sigla).versao8; }
