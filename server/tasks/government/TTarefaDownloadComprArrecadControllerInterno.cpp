/*
 * Gives the download tasks their common ground: mapping Windows folders to local paths, building
 * and storing the JSON requests of the helpers, starting a helper, and reading settings,
 * certificates and result text. A task keeps its folders in Windows form, and the functions here
 * that take such a folder map it at the moment of use. A request goes from a list of key and value
 * pairs through textoRequisicao into a file, which the started helper finds in the work folder it
 * gets as its argument. Helpers run detached, so their outcome is known only from the files they
 * leave.
 */
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/certs/CertStore.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/ini/TextLines.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "server/core/cadastro/TBConfSerpro.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/TJson.h"
#include "server/tasks/government/AplicativoPortal.h"

namespace fs = std::filesystem;

namespace comprovantesArrecadacao {

std::string pastaLocal(const std::string& pastaWindows) {
  const fs::path local = caminhoLocalDesktop(pastaWindows);
  // An empty path is how the mapping reports a folder it cannot reach. Going on with it would turn
  // the result into "/", the root of the file system.
  if (local.empty()) throw plat::Exception("Pasta inacess\u00edvel: " + pastaWindows);
  std::string texto = local.string();
  if (texto.empty() || texto.back() != '/') texto += '/';
  return texto;
}

bool criarPasta(const std::string& pastaWindows) {
  const fs::path local = caminhoLocalDesktop(pastaWindows);
  if (local.empty()) return false;
  std::error_code ec;
  fs::create_directories(local, ec);
  // The answer comes from is_directory because create_directories returns false for a folder that
  // already exists, which counts as success here. The error_code overloads keep a failure from
  // throwing.
  return fs::is_directory(local, ec);
}

fs::path arquivoNaPasta(const fs::path& pasta, const std::string& nome) {
  return plat::resolveFileName((pasta / nome).string());
}

bool arquivoRegular(const fs::path& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::is_regular_file(arquivo, ec);
}

bool existeNaPasta(const fs::path& pasta, const std::string& nome) {
  return arquivoRegular(arquivoNaPasta(pasta, nome));
}

std::string textoRequisicao(const std::vector<std::pair<const char*, std::string>>& membros) {
  TJson raiz("", "", TJson::tjObjeto);
  raiz.setUltimo(true);
  for (const auto& [chave, valor] : membros) raiz.adicionar(std::make_unique<TJson>(chave, valor, TJson::tjTexto));
  // The members are collected as UTF-8 and converted only once the whole text exists, so keys and
  // values go through the same conversion.
  return plat::cp1252::fromUtf8(raiz.gerarTexto()) + "\r\n";
}

// Creates the file readable and writable by the service user only; a file
// left there before is replaced, so no other mode survives.
void gravarSomenteDono(const fs::path& arquivo, const std::string& bytes) {
  // The error number is a parameter because the clean-up calls made before some of these throws
  // can overwrite errno.
  auto falha = [&](int erro) {
    throw plat::Exception("N\u00e3o foi poss\u00edvel gravar o arquivo " + arquivo.string() + ": " +
                          std::strerror(erro));
  };
  std::error_code ec;
  // O_EXCL makes open fail when the name exists, so the old file has to go first. A removal that
  // fails is not reported here but shows up as the error of open.
  fs::remove(arquivo, ec);
  // O_EXCL and O_NOFOLLOW ensure that the bytes go into a newly created file and not through a
  // link left under that name. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) falha(errno);
  if (!plat::io::writeAll(fd, bytes.data(), bytes.size())) {
    const int erro = errno;
    ::close(fd);
    // A half-written file is removed, so a helper cannot read a cut-off request.
    fs::remove(arquivo, ec);
    falha(erro);
  }
  // The umask can take bits away from the mode given to open, while fchmod sets exactly 0600. The
  // result of close counts too, since some file systems report a failed write only there.
  if (::fchmod(fd, 0600) != 0 || ::close(fd) != 0) {
    const int erro = errno;
    fs::remove(arquivo, ec);
    falha(erro);
  }
}

RemoverParametros::~RemoverParametros() {
  const fs::path pasta = caminhoLocalDesktop(W_);
  // With an empty folder the path would be a bare "Parametros.json", and the removal would hit the
  // current directory of the server.
  if (pasta.empty()) return;
  std::error_code ec;
  // The error goes into ec and is dropped: an exception leaving a destructor would end the
  // program.
  fs::remove(arquivoNaPasta(pasta, "Parametros.json"), ec);
}

void iniciarAuxiliarServidor(const std::string& nome, const std::string& W) {
  try {
    plat::SpawnOptions opcoes;
    opcoes.workingDirectory = getPastaProgramaServidor();
    opcoes.output = plat::ChildOutput::Discard;
    const fs::path programa = arquivoNaPasta(getPastaProgramaServidor(), nome);
    // Detached, so the caller goes on at once and must wait for the helper's files. The work
    // folder is passed as the mapped local folder turned into an argument by
    // argumentoPastaTrabalho.
    plat::ProgramLauncher::startWindowsProgram(programa, {argumentoPastaTrabalho(caminhoLocalDesktop(W))}, opcoes)
        .detach();
  } catch (const plat::SpawnError&) {
    // Not looked at: the wait and the result-file check tell.
  }
}

bool certificadoValidoNoDia(const std::string& inscricao, plat::TDateTime agora) {
  // Both dates lose their time of day before they are compared. A certificate that ends on 10
  // March at 08:00 therefore still counts at 18:00 that day, and no longer on 11 March.
  const int hoje = DataNum(plat::formatDateTime("ddmmyyyy", agora));
  for (const auto& c : plat::CertStore::ofProgram(getPastaProgramaServidor()).findByCpfCnpj(inscricao)) {
    if (DataNum(plat::formatDateTime("ddmmyyyy", c.validTo)) >= hoje) return true;
  }
  return false;
}

bool lerConfSerpro(const std::string& pastaDadosGerais, ConfiguracaoSerpro& conf) {
  QWTable tabela("TBConfSerpro");
  definirTBConfSerpro(tabela);
  QWDataSource ds("DSConfSerpro");
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pastaLocal(pastaDadosGerais));
  // Declared after the table and the source, so it is destroyed first and closes the source while
  // both still exist, also on the early return.
  FecharAoSair fechar(ds);
  ds.Open(true);
  ds.First();
  if (ds.Eof()) return false;
  conf.InscricaoContratante = ds.GV("InscricaoContratante").texto();
  conf.SenhaCertificado = ds.GV("SenhaCertificado").texto();
  conf.ConsumerKey = ds.GV("ConsumerKey").texto();
  conf.ConsumerSecret = ds.GV("ConsumerSecret").texto();
  conf.CaminhoCertificado = ds.GV("CaminhoCertificado").texto();
  return true;
}

std::vector<std::pair<const char*, std::string>> membrosComunicador(const std::string& W,
                                                                    const CredenciaisComunicador& c) {
  return {
      {"local_processo", W},
      {"inscricao_contratante", c.inscricaoContratante},
      {"inscricao_autor_pedido", c.inscricaoAutorPedido},
      {"inscricao_contribuinte", c.inscricaoContribuinte},
      {"consumer_key", c.consumerKey},
      {"consumer_secret", c.consumerSecret},
      {"caminho_certificado_pfx", c.caminhoCertificado},
      {"senha_certificado", c.senhaCertificado},
  };
}

std::string lerTexto(const fs::path& arquivo) {
  plat::TextEncoding codificacao{};
  std::string texto;
  // A file that cannot be read is taken as empty content, so the caller cannot tell a missing file
  // from an empty one by the result.
  for (const auto& linha :
       plat::decodeLines(plat::readFileBytes(arquivo, plat::kMaxProfileBytes).value_or(""), codificacao))
    texto += linha + "\r\n";
  return texto;
}

}  // namespace comprovantesArrecadacao
