/*
 * Restores a dump into the server's database while the old data waits under a temporary name.
 * restaurar leads the run: it connects, waits until nobody uses the database, checks the file,
 * renames the old database, creates an empty one and lets pg_restore fill it. All database
 * statements go through conn, which conectar opens and restaurar closes at the end. moveuBase,
 * criouBase and houveErro record how far the run got and decide whether the old database is
 * dropped or put back. iniciarServidor belongs after restaurar, since it depends on
 * servidorEmExecucao.
 */
#include "server/backup/TRestauracaoVORN.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/ini/IniFile.h"
#include "server/backup/ExecucaoPostgres.h"
#include "server/model/InicioDireruziVorn.h"
#include "server/persistence/TBancoDados.h"

namespace {

const std::string kHifens(51, '-');

// Changes ASCII letters only, whatever the locale; other bytes, such as those of a binary
// signature, stay as they are.
std::string maiusculas(std::string texto) {
  for (char& c : texto) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return texto;
}

}  // namespace

TRestauracaoVORN::TRestauracaoVORN(std::vector<std::string> argumentos, std::filesystem::path pastaExecutavel)
    : pasta(pastaExecutavel.empty() ? plat::programFolder() : std::move(pastaExecutavel)),
      bancoDados(std::make_unique<TBancoDados>()),
      pausa([] { std::this_thread::sleep_for(std::chrono::seconds(1)); }) {
  const auto conf = pasta / "conf.ini";
  std::error_code ec;
  if (std::filesystem::exists(conf, ec)) {
    try {
      bancoDados->carregarConfiguracao(conf);
    } catch (...) {
      // conectar reports conf.ini problems in the log.
    }
  }
  // Must follow the loading of conf.ini, which may change the database name: "abc" gives
  // "abc_tmp".
  baseTemporaria = bancoDados->getBanco() + "_tmp";
  // The first argument "VORN", in upper or lower case, selects the unattended mode; a second one
  // is then the dump's path. Without that first word the arguments are ignored.
  modoAutomatico = !argumentos.empty() && maiusculas(argumentos[0]) == "VORN";
  if (modoAutomatico && argumentos.size() > 1) arquivo = argumentos[1];
  if (!verificarPathPostgres()) adicionar("O caminho do PostGres não está informado no Path deste usuário.");
}

TRestauracaoVORN::~TRestauracaoVORN() = default;

void TRestauracaoVORN::adicionar(const std::string& linha) {
  progresso.push_back(linha);
  if (aoAdicionarLinha) aoAdicionarLinha(linha);
}

void TRestauracaoVORN::limpar() {
  progresso.clear();
  if (aoLimparLog) aoLimparLog();
}

bool TRestauracaoVORN::verificarPathPostgres() const {
  return !localizarProgramaPostgres("pg_restore", pastaClientePostgres(pasta / "conf.ini")).empty();
}

// Returns whether the program may close by itself, not whether the restore worked; restaurou tells
// that. Failures derived from std::exception end up in the log and do not leave the method.
bool TRestauracaoVORN::restaurar() {
  bool fecharAutomatico = false;
  restaurou = false;
  servidorEmExecucao = false;
  limpar();
  try {
    adicionar(kHifens);
    adicionar("Iniciando... ");
    adicionar(kHifens);
    adicionar("");
    adicionar("Verificando conexões abertas com o banco de dados.");
    verificarConexoesAbertas();
    adicionar("");
    adicionar("Validando o tipo do arquivo.");
    // The file is checked before any database is touched, so a wrong file costs nothing.
    validarArquivo();
    try {
      moverParaBaseTemporaria();
      const auto comando = gerarBatRestauracao(arquivo);
      adicionar("");
      executarBatRestauracao(comando);
    } catch (const std::exception& e) {
      // The undo needs conn, so it runs here, before the error goes to the outer handler that logs
      // it.
      desfazerRestauracao();
      throw plat::Exception(e.what());
    }
    // A pg_restore that fails or cannot start throws nothing; it sets houveErro, and the databases
    // are put back here.
    if (houveErro) {
      if (moveuBase) {
        substituirBase(bancoDados->getBanco(), baseTemporaria);
      } else if (criouBase && existeBase(bancoDados->getBanco())) {
        // There was no database before: the half-restored one goes.
        excluirBase(bancoDados->getBanco());
      }
      adicionar("Não foi possivel restaurar a base, base não alterada.");
    } else {
      // The old data is dropped only now, with the new database filled; restaurou is set after
      // that drop has gone through.
      if (existeBase(baseTemporaria)) excluirBase(baseTemporaria);
      restaurou = true;
    }
    // Also reached after a failed pg_restore, so an unattended run closes then too; only an
    // exception keeps it open.
    fecharAutomatico = modoAutomatico;
  } catch (const std::exception& e) {
    adicionar(kHifens);
    adicionar(" --- ATENÇÃO --- ");
    adicionar("Erros executando a restauração: ");
    adicionar(e.what());
    adicionar(kHifens);
    fecharAutomatico = false;
  }
  conn.reset();
  podeFechar = true;
  return fecharAutomatico;
}

void TRestauracaoVORN::conectar() {
  const auto conf = pasta / "conf.ini";
  std::error_code ec;
  std::string falha;
  if (!std::filesystem::exists(conf, ec)) {
    falha = "O arquivo de configuração do VORN não foi encontrado.";
  } else {
    plat::IniFile ini(conf);
    // gerarBatRestauracao uses this port as well, so conectar has to run before it.
    porta = plat::trim(ini.readString("POSTGRES", "Port", ""));
    if (porta.empty()) falha = "Porta faltando no arquivo de configuração.";
  }
  if (!falha.empty()) throw plat::Exception(falha + "\nPor favor reinstale o Voduzedo VORN.");
  // The session is opened on baseManutencao because PostgreSQL neither renames nor drops the
  // database a session is connected to.
  auto parametros = bancoDados->parametros(baseManutencao, porta);
  parametros.applicationName = "VornRestore";
  conn = std::make_unique<plat::db::Connection>(parametros);
}

void TRestauracaoVORN::verificarConexoesAbertas() {
  conectar();
  // Unattended, the server has just been told to end: give it time.
  const int tentativas = modoAutomatico ? 60 : 1;
  for (int tentativa = 1;; ++tentativa) {
    const auto linhas = conn->exec("SELECT pid FROM pg_stat_activity WHERE datname = $1", {bancoDados->getBanco()});
    if (linhas.empty()) return;
    if (tentativa >= tentativas) {
      // Tells iniciarServidor not to start a second server.
      servidorEmExecucao = true;
      throw plat::Exception(
          "Existem conexões abertas com o banco de dados do VORN.\nVerifique se todas as instâncias do VORN estão "
          "fechadas.");
    }
    if (processarMensagens) processarMensagens();
    pausa();
  }
}

void TRestauracaoVORN::validarArquivo() {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw plat::Exception("Não foi possível abrir o arquivo '" + arquivo + "'.");
  char bytes[3] = {};
  in.read(bytes, 3);
  // gcount keeps only the bytes really read, so an empty or shorter file gives a shorter signature
  // and is refused. A file that begins with "PGDMP" gives "PGD" and passes.
  const std::string assinatura(bytes, static_cast<size_t>(in.gcount()));
  const std::string maiuscula = maiusculas(assinatura);
  if (maiuscula != "PGD" && maiuscula != "TOC") {
    throw plat::Exception("Arquivo com formato inválido para este padrão de restauração. \nAssinatura: " +
                          plat::cp1252::toUtf8(assinatura));
  }
}

// Each flag is set only after its step has worked, so desfazerRestauracao undoes just what was
// done. If criarBase fails after the rename, moveuBase alone is set and the old database only gets
// its name back.
void TRestauracaoVORN::moverParaBaseTemporaria() {
  if (existeBase(bancoDados->getBanco())) {
    adicionar("");
    adicionar("Movendo dados para base temporária.");
    renomearBase(bancoDados->getBanco(), baseTemporaria);
    moveuBase = true;
  }
  adicionar("");
  adicionar("Criando nova base de dados.");
  criarBase();
  criouBase = true;
}

bool TRestauracaoVORN::existeBase(const std::string& nome) {
  // The comparison is exact, upper and lower case included, as are the quoted names in the
  // statements below.
  return !conn->exec("SELECT datname FROM pg_database WHERE datname = $1", {nome}).empty();
}

void TRestauracaoVORN::excluirBase(const std::string& nome) {
  try {
    // A database name cannot be a bound parameter in this statement, so it is quoted as an
    // identifier. PostgreSQL refuses the drop while another session is connected to it.
    conn->exec("DROP DATABASE " + plat::db::quoteIdentifier(nome));
  } catch (const std::exception& e) {
    throw plat::Exception("Não é possível excluir base de dados. Detalhes: " + std::string(e.what()) + ".");
  }
}

void TRestauracaoVORN::renomearBase(const std::string& origem, const std::string& destino) {
  try {
    if (!existeBase(origem)) throw plat::Exception("Base de dados '" + origem + "' não existe.");
    // An existing database named baseTemporaria stops the move here and is never overwritten. The
    // handler below catches this exception too and puts its text after "Detalhes:".
    if (existeBase(destino)) throw plat::Exception("Base de dados '" + destino + "' já existe.");
    conn->exec("ALTER DATABASE " + plat::db::quoteIdentifier(origem) + " RENAME TO " +
               plat::db::quoteIdentifier(destino));
  } catch (const std::exception& e) {
    throw plat::Exception("Não é possível renomear base de dados. Detalhes: " + std::string(e.what()) + ".");
  }
}

void TRestauracaoVORN::substituirBase(const std::string& nome, const std::string& nomeTemporario) {
  try {
    if (!existeBase(nome)) throw plat::Exception("Base de dados '" + nome + "' não existe.");
    // Makes sure the replacement exists before nome is dropped. The drop has to come first because
    // the rename needs the name free, and PostgreSQL does not allow DROP DATABASE inside a
    // transaction that could join the two.
    if (!existeBase(nomeTemporario)) throw plat::Exception("Base de dados '" + nomeTemporario + "' não existe.");
    excluirBase(nome);
    conn->exec("ALTER DATABASE " + plat::db::quoteIdentifier(nomeTemporario) + " RENAME TO " +
               plat::db::quoteIdentifier(nome));
  } catch (const std::exception& e) {
    throw plat::Exception("Não é possível renomear base de dados. Detalhes: " + std::string(e.what()) + ".");
  }
}

void TRestauracaoVORN::criarBase() {
  try {
    // As the server creates its database: from the clean template, in UTF-8.
    conn->exec("CREATE DATABASE " + plat::db::quoteIdentifier(bancoDados->getBanco()) +
               " TEMPLATE template0 ENCODING 'UTF8'");
  } catch (const std::exception& e) {
    throw plat::Exception("Não é possível criar nova base de dados. Detalhes: " + std::string(e.what()) + ".");
  }
}

void TRestauracaoVORN::desfazerRestauracao() {
  try {
    // The new database goes first to free the name for the old one. If this drop fails,
    // renomearBase below finds the name taken and the old data stays under baseTemporaria.
    if (criouBase && existeBase(bancoDados->getBanco())) excluirBase(bancoDados->getBanco());
  } catch (...) {
    // Best effort after a failure already reported: the undo goes on with its next step.
  }
  try {
    if (moveuBase && existeBase(baseTemporaria)) {
      adicionar("");
      adicionar("Devido a erros na restauração os dados não foram alterados.");
      renomearBase(baseTemporaria, bancoDados->getBanco());
    }
  } catch (...) {
    // Best effort after a failure already reported: this was the undo's last step.
  }
}

std::vector<std::string> TRestauracaoVORN::gerarBatRestauracao(const std::string& arquivoDump) const {
  auto programa = localizarProgramaPostgres("pg_restore", pastaClientePostgres(pasta / "conf.ini"));
  // An absolute path: a file name starting with '-' must never read as an option.
  std::error_code ec;
  // pg_restore gets the path without quotes; "dump.bak" in the current folder "/home/a" becomes
  // "/home/a/dump.bak". If the path cannot be resolved, the text is passed as it came.
  auto caminho = std::filesystem::absolute(semAspas(arquivoDump), ec);
  return {programa.empty() ? std::string("pg_restore") : programa.string(),
          "--host",
          bancoDados->getDireruzi(),
          "--port",
          porta,
          "--username",
          bancoDados->getUsuario(),
          "--dbname",
          bancoDados->getBanco(),
          "--no-password",
          "--verbose",
          ec ? arquivoDump : caminho.string()};
}

// Reports failure through houveErro instead of throwing, so restaurar takes its own branch for
// putting the databases back.
void TRestauracaoVORN::executarBatRestauracao(const std::vector<std::string>& comando) {
  const auto resultado = executarProgramaPostgres(comando, bancoDados->getSenha(), processarMensagens);
  if (!resultado.iniciou) {
    adicionar("Erro executando restauração. Código:" + std::to_string(resultado.erro));
    houveErro = true;
    return;
  }
  const std::string texto =
      textoComResultado(resultado, "Restauração concluída com sucesso.", "Erro executando restauração.");
  for (const auto& linha : plat::split(texto, '\n')) {
    // "pg_restore: " has 12 characters, so "pg_restore: creating TABLE" is logged as "creating
    // TABLE", at most 200 characters. Lines without the prefix are left out here.
    if (linha.compare(0, 10, "pg_restore") == 0) adicionar(plat::utf8::substr(linha, 12, 200));
  }
  // pg_restore goes on after a failed statement but then ends with a non-zero status, so even one
  // ignored error counts as a failed restore.
  if (resultado.codigoSaida == 0) {
    adicionar("");
    adicionar("Restauração concluída com sucesso!");
  } else {
    // Here the whole output is logged, including the lines the filter above left out.
    adicionar("Ocorreu um erro durante a Restauração: " + texto);
    houveErro = true;
  }
}

void TRestauracaoVORN::iniciarServidor() {
  if (servidorEmExecucao) {
    // Its connections never closed: it was not stopped for us, and a second
    // one would only be refused by the first.
    plat::ui::log(plat::ui::LogLevel::Info,
                  "O servidor não foi iniciado: as conexões dele com o banco continuavam abertas, ele não parou.");
    return;
  }
  try {
    iniciarDireruziVorn(pasta / "DireruziVorn");
  } catch (const std::exception& e) {
    // A server that does not start is only logged, so the restore's outcome stands.
    plat::ui::log(plat::ui::LogLevel::Error, std::string("Erro iniciando o servidor: ") + e.what());
  }
}
