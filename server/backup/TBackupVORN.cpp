/*
 * Dumps the database with pg_dump into a temporary file and renames it to the destination once the
 * program ends with status 0. The constructor reads the connection settings and the port from
 * conf.ini, so an object that exists has a port. executarBackup prepares the paths, gerarBatBackup
 * builds the command and executarBat runs it, fills saida and sets backupConcluido. saida and
 * backupConcluido describe the latest run only.
 */
#include "server/backup/TBackupVORN.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/IoFaults.h"
#include "platform/ini/IniFile.h"
#include "server/backup/ExecucaoPostgres.h"
#include "server/persistence/TBancoDados.h"

namespace {

// A new empty file beside `destino` whose name no other run uses; pg_dump
// writes there first.
std::string criarTemporario(const std::string& destino) {
  // mkstemp replaces the six X in place and creates the file, so the name is reserved from then
  // on. Being in the destination's folder, it can later be renamed without copying data. An empty
  // result means that no file could be created there.
  std::string modelo = destino + ".parcial-XXXXXX";
  const int fd = ::mkstemp(modelo.data());
  if (fd < 0) return {};
  ::close(fd);
  return modelo;
}

}  // namespace

std::string processarEspacos(const std::string& texto) {
  return texto.find(' ') == std::string::npos ? texto : "\"" + texto + "\"";
}

TBackupVORN::TBackupVORN(std::filesystem::path pastaExecutavel)
    : pasta(pastaExecutavel.empty() ? plat::programFolder() : std::move(pastaExecutavel)),
      bancoDados(std::make_unique<TBancoDados>()) {
  // carregarPorta uses both pasta and bancoDados, so it runs after the initialisers; when it
  // throws, no object comes into being.
  carregarPorta();
}

TBackupVORN::~TBackupVORN() = default;

void TBackupVORN::carregarPorta() {
  const auto conf = pasta / "conf.ini";
  std::error_code ec;
  if (!std::filesystem::exists(conf, ec)) {
    throw plat::Exception(
        "Arquivos necessários para o funcionamento deste aplicativo estão faltando.\nCertifique-se de que este "
        "executável está na mesma pasta do Voduzedo VORN.\nCaso o problema persista por favor reinstale o Voduzedo "
        "VORN.");
  }
  // Server, database and user may be changed there too (as for the server).
  bancoDados->carregarConfiguracao(conf);
  plat::IniFile ini(conf);
  porta = plat::trim(ini.readString("POSTGRES", "Port", ""));
  if (porta.empty()) throw plat::Exception("Porta do banco de dados não informadas no arquivo de configuração.");
}

bool TBackupVORN::verificarPathPostgres() const {
  return !localizarProgramaPostgres("pg_dump", pastaClientePostgres(pasta / "conf.ini")).empty();
}

std::vector<std::string> TBackupVORN::gerarBatBackup(const std::string& destino) const {
  // When pg_dump is not found its bare name takes the first place, so the vector keeps its shape.
  // -v matters to executarBat, which builds the success report from the progress lines; -F c
  // selects the custom archive format.
  auto programa = localizarProgramaPostgres("pg_dump", pastaClientePostgres(pasta / "conf.ini"));
  // -w: nobody can answer a password prompt of a program started out of sight.
  return {programa.empty() ? std::string("pg_dump") : programa.string(),
          "-h",
          bancoDados->getDireruzi(),
          "-d",
          bancoDados->getBanco(),
          "-p",
          porta,
          "-U",
          bancoDados->getUsuario(),
          "-w",
          "-b",
          "-v",
          "-F",
          "c",
          "-f",
          destino};
}

std::string TBackupVORN::executarBackup(const std::string& arquivo) {
  // Both are reset first, so a run that fails early cannot show an earlier run's report or
  // success.
  saida.clear();
  backupConcluido = false;
  // Takes off the quotes processarEspacos may have added: with an argument vector they would
  // become part of the file name.
  const std::string destino = semAspas(arquivo);
  const std::string temporario = criarTemporario(destino);
  if (temporario.empty()) {
    saida.push_back(
        "Impossível criar arquivo de destino. Verifique as permissões de gravação.\nErro executando backup.");
  } else {
    executarBat(gerarBatBackup(temporario), temporario, destino);
  }
  std::string texto;
  for (const auto& linha : saida) texto += linha + "\r\n";
  return texto;
}

void TBackupVORN::executarBat(const std::vector<std::string>& comando, const std::string& temporario,
                              const std::string& destino) {
  const auto resultado = executarProgramaPostgres(comando, bancoDados->getSenha(), processarMensagens);
  std::error_code ec;
  if (!resultado.iniciou) {
    // criarTemporario has already created the file, so it must go even though pg_dump never ran.
    std::filesystem::remove(temporario, ec);
    saida.push_back("Erro executando backup. Código:" + std::to_string(resultado.erro));
    return;
  }
  std::string texto = textoComResultado(resultado, "Backup concluído com sucesso.", "Erro executando backup.");
  if (resultado.codigoSaida == 0) {
    // The rename replaces an earlier backup in one step; until here that file has not been
    // touched.
    if (plat::io::rename(temporario.c_str(), destino.c_str()) != 0) {
      // pg_dump went through but the copy is not where it was asked for:
      // the run failed, and the report says only that.
      ResultadoPostgres semCopia = resultado;
      // A non-zero status makes textoComResultado choose the error line, although pg_dump itself
      // ended with 0.
      semCopia.codigoSaida = 1;
      texto = textoComResultado(
          semCopia, "",
          "Impossível criar arquivo de destino. Verifique as permissões de gravação.\nErro executando backup.");
      // Drops the final newline, since executarBackup adds a line end to each entry.
      texto.pop_back();
      std::filesystem::remove(temporario, ec);
      saida.push_back(texto);
      return;
    }
    for (const auto& linha : plat::split(texto, '\n')) {
      std::string l = linha;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      // The prefix "pg_dump: " has 9 characters, so "pg_dump: reading schemas" is reported as
      // "reading schemas", cut at 200 characters. The "." and success lines from textoComResultado
      // lack the prefix and drop out, which is why the closing line is added below.
      if (l.compare(0, 7, "pg_dump") == 0) saida.push_back(plat::utf8::substr(l, 9, 200));
    }
    saida.emplace_back();
    saida.push_back("Backup concluído com sucesso!");
    backupConcluido = true;
    return;
  }
  // On failure the partial dump goes and the destination stays as it was; the report keeps the
  // whole text, unfiltered, for the cause to be found.
  std::filesystem::remove(temporario, ec);
  if (!texto.empty() && texto.back() == '\n') texto.pop_back();
  saida.push_back(texto);
}
